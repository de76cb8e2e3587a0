// Writes the fuzz targets' seed corpus: small synthetic Jet 3 and Jet 4
// databases covering catalogs, fixed and variable columns, indexes, memo
// values (inline, one row, chains), deleted rows and reference usage maps,
// and damaged copies of each, one per kind of the damage generator.
// Usage: make_fuzz_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/damage.h"
#include "support/jet_page_builder.h"

namespace {

using namespace tessaly::test;

// A table whose memo values live on long-value pages (one row and a chain),
// with a deleted row, read through a reference usage map.
std::vector<std::uint8_t> long_values(bool jet4) {
    JetFileBuilder b(jet4);
    TableSpec t;
    t.columns = {fixed_column("Id", 4, 4, 0, 0), variable_column("Memo", 12, 0, 1, 0),
                 fixed_column("When", 8, 8, 2, 4), fixed_column("Small", 3, 2, 3, 12)};
    // Real index 0 covers column 0, and real index 1 covers columns 2 and 3.
    t.real_indexes = {{{0}}, {{2, 3}}};
    t.indexes = {index_entry("PrimaryKey", 0, 1), index_entry("ByWhen", 1, 0)};
    // The definition page is reserved first so the data page can name it. Its bytes are written
    // last, because they need the usage and free-space map rows made below.
    const int def = b.add_page();
    const int data = b.add_data_page(static_cast<std::uint32_t>(def));
    // The long-value page is added as a data page given 0 where the table's data page is given its
    // definition page. The bytes 'LVAL' are put at offset 4.
    const int lval = b.add_data_page(0);
    b.put_bytes(lval, 4, {'L', 'V', 'A', 'L'});
    // Jet 4 stores text as UTF-16LE and Jet 3 as single bytes, so every text below follows the
    // file's format.
    auto text = [&](const std::string& s) {
        return jet4 ? utf16le(s) : std::vector<std::uint8_t>(s.begin(), s.end());
    };
    const int single = b.add_row(lval, text("one long value row"));
    // Each chain row starts with a four-byte link. The end row's link is all zeros. The head's
    // link holds the end row's number and then its page number, each cut to one byte.
    auto tail = std::vector<std::uint8_t>{0, 0, 0, 0};
    auto tail_text = text(" and its end");
    tail.insert(tail.end(), tail_text.begin(), tail_text.end());
    // The end row is added before the head so that the head's link can name it.
    const int chain_end = b.add_row(lval, tail);
    auto head = std::vector<std::uint8_t>{static_cast<std::uint8_t>(chain_end),
                                          static_cast<std::uint8_t>(lval), 0, 0};
    auto head_text = text("a chain");
    head.insert(head.end(), head_text.begin(), head_text.end());
    const int chain_start = b.add_row(lval, head);
    // The first row's memo header points at the single long-value row, and the second row's at the
    // chain's head. Both point on page lval.
    b.add_row(data,
              b.make_row(t, {i32_value(1), bytes_value(memo_header(0x40000000u | 36, single, lval)),
                             f64_value(40000.25), i16_value(-1)}));
    b.add_row(data, b.make_row(t, {i32_value(2), bytes_value(memo_header(38, chain_start, lval)),
                                   f64_value(-1.5), i16_value(7)}));
    // Only this row is given the extra flag 0x8000, and all its columns but Id are null; it is the
    // file's deleted row.
    b.add_row(data, b.make_row(t, {i32_value(3), null_value(), null_value(), null_value()}),
              0x8000);
    const int map = b.add_page();
    // The map page sets one bit per data page: bit page % 8 of byte 4 + page / 8. For example,
    // page 10 sets bit 2 of byte 5.
    b.put_u8(map, 4 + data / 8, static_cast<std::uint8_t>(1 << (data % 8)));
    // The usage map is a raw map row pointing at the map page. The free-space map is an empty map
    // row.
    const std::uint32_t usage = b.add_raw_map_row({1, static_cast<std::uint8_t>(map), 0, 0, 0});
    const std::uint32_t free_map = b.add_map_row({});
    b.write_definition(b.definition_bytes(t, usage, free_map), def);
    b.add_catalog({{def, "Notes", 1}});
    return b.bytes();
}

// A table with enough columns for its definition to span several pages.
std::vector<std::uint8_t> wide_table(bool jet4) {
    JetFileBuilder b(jet4);
    TableSpec t;
    // Jet 4 gets 120 columns against Jet 3's 60, so that the definition spans several pages in
    // each format.
    const int columns = jet4 ? 120 : 60;
    std::vector<CellValue> row;
    for (int i = 0; i < columns; ++i) {
        const auto n = static_cast<std::uint16_t>(i);
        // Even positions are four-byte fixed columns and odd positions are variable texts. The
        // last argument goes 0, 4, 8, … for fixed columns (2 * i) and 0, 1, 2, … for variable ones
        // (i / 2).
        if (i % 2 == 0) {
            t.columns.push_back(fixed_column("Number" + std::to_string(i), 4, 4, n,
                                             static_cast<std::uint16_t>(2 * i)));
            row.push_back(i32_value(i));
        } else {
            t.columns.push_back(variable_column("Text" + std::to_string(i), 10, 20, n,
                                                static_cast<std::uint16_t>(i / 2)));
            // i % 3 is zero for i = 3, 9, 15, …, so those text columns hold an empty text and the
            // others hold "t".
            row.push_back(text_value(i % 3 ? "t" : "", jet4));
        }
    }
    t.real_indexes = {{{0, 2, 4}}};
    t.indexes = {index_entry("PrimaryKey", 0, 1)};
    const int def = b.add_table(t, {row});
    b.add_catalog({{def, "Wide", 1}});
    return b.bytes();
}

// Returns false when the file cannot be opened, when fewer bytes than given are written, or when
// closing fails.
bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs before ok is read, so an opened file is always closed, even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (bool jet4 : {false, true}) {
        const std::string v = jet4 ? "jet4" : "jet3";
        // The write comes before "&& ok", so every file is still attempted after an earlier
        // failure.
        ok = write(dir / ("sample_" + v + ".mdb"), sample_database(jet4)) && ok;
        ok = write(dir / ("long_values_" + v + ".mdb"), long_values(jet4)) && ok;
        ok = write(dir / ("wide_" + v + ".mdb"), wide_table(jet4)) && ok;
        // Only the sample and long-value images get damaged copies; the wide table is written
        // sound only.
        const std::pair<const char*, std::vector<std::uint8_t>> sound[] = {
            {"sample_", sample_database(jet4)}, {"long_values_", long_values(jet4)}};
        for (const auto& [name, image] : sound) {
            // The seed restarts at 1 for each image and rises by one per damage kind, so every run
            // passes the same seeds in the same order.
            std::uint32_t seed = 1;
            for (DamageKind kind : all_damage_kinds()) {
                std::vector<std::uint8_t> damaged = image;
                apply_damage(damaged, kind, seed++);
                ok = write(dir / (name + v + "_" + std::string(damage_name(kind)) + ".mdb"),
                           damaged) &&
                     ok;
            }
        }
    }
    // Exit status 1 if any file failed to write; 2 was already returned for bad arguments.
    return ok ? 0 : 1;
}
