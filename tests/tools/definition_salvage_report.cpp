// definition_salvage_report: how many tables of damaged corpus copies lose
// their definition, and what share of their rows the reader still gives.
//   definition_salvage_report [SEEDS] [KIND,KIND...]
// For every corpus file and every kind (default: every kind the generator
// knows) and seed, a damaged copy is read through the engine API as
// `tessaly dump` reads it: each listed table is opened and its non-empty rows
// counted. Printed per kind: the tables refused because their definition
// cannot be read (all of them, and those of them whose rows are still on the
// file: data pages recording the table's definition page as owner), the
// tables not listed at all, and the rows recovered out of
// the undamaged file's rows (each table's rows capped at its undamaged count;
// a table listed as "Recovered_Table_<page>" counts for the undamaged table
// defined on that page). The corpus is only read; copies go to a scratch
// folder. TESSALY_REPORT_VERBOSE=1 names every refused table on stderr.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "engine/engine.h"
#include "reader/page_owners.h"
#include "support/corpus.h"
#include "support/damage.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using namespace tessaly;

constexpr std::uint32_t kFirstSeed = 20261211;
constexpr std::size_t kBatchRows = 4096;
constexpr std::string_view kRecoveredPrefix = "Recovered_Table_";

struct TableRows {
    std::int64_t definition_page = 0;
    std::string name;
    bool refused = false;
    std::int64_t rows = 0;
};

std::vector<TableRows> read_tables(engine::Engine& engine, const fs::path& source) {
    std::vector<TableRows> out;
    const engine::SourceListing listing = engine.list_tables(source);
    engine::RunQuestions questions;
    for (const auto& t : listing.tables) {
        TableRows rows{t.definition_page, t.name};
        auto cursor = engine.open_table({source, t.definition_page, t.name});
        std::vector<std::vector<std::string>> batch;
        for (;;) {
            StopToken stop;
            batch.clear();
            const engine::FetchStatus s = cursor->fetch(kBatchRows, batch, questions, stop);
            rows.rows += static_cast<std::int64_t>(batch.size());
            if (s == engine::FetchStatus::Failed) {
                rows.refused = cursor->reason().find("cannot be read") != std::string::npos;
                break;
            }
            if (s != engine::FetchStatus::More) break;
        }
        out.push_back(std::move(rows));
    }
    return out;
}

struct Totals {
    int runs = 0;
    std::int64_t tables = 0, refused = 0, refused_with_rows = 0, unlisted = 0,
                 unlisted_with_rows = 0, expected = 0, recovered = 0;
};

// Whether any data page of the image records `owner`.
bool rows_left(const std::vector<std::uint8_t>& image, std::int64_t owner) {
    reader::ReadContext context;
    auto file = reader::jet_open_bytes(image, context);
    return file && reader::next_page_owned_by(*file, owner, 0) != 0;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Adds one damaged copy's figures against the undamaged file's tables.
void tally(const std::vector<TableRows>& original, const std::vector<TableRows>& damaged,
           const std::vector<std::uint8_t>& image, Totals& t) {
    ++t.runs;
    for (const TableRows& o : original) {
        if (o.refused) continue;  // unreadable before any damage: not counted
        ++t.tables;
        t.expected += o.rows;
        std::int64_t best = -1;
        bool refused = false;
        for (const TableRows& d : damaged) {
            const bool same = d.name == o.name || d.name == std::string(kRecoveredPrefix) +
                                                                std::to_string(o.definition_page);
            if (!same) continue;
            refused = refused || d.refused;
            best = std::max(best, d.rows);
        }
        if (best < 0) {
            ++t.unlisted;
            if (o.rows > 0 && rows_left(image, o.definition_page)) {
                ++t.unlisted_with_rows;
                if (std::getenv("TESSALY_REPORT_VERBOSE"))
                    std::cerr << "unlisted with rows left: " << o.name << " (page "
                              << o.definition_page << ", " << o.rows << " rows)\n";
            }
        }
        if (refused && best <= 0) {
            if (std::getenv("TESSALY_REPORT_VERBOSE"))
                std::cerr << "refused: " << o.name << " (page " << o.definition_page << ", "
                          << o.rows << " rows)\n";
            ++t.refused;
            if (o.rows > 0 && rows_left(image, o.definition_page)) ++t.refused_with_rows;
        }
        t.recovered += std::min(std::max<std::int64_t>(best, 0), o.rows);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaly::test;
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::vector<DamageKind> kinds = all_damage_kinds();
    if (argc > 2) {
        kinds.clear();
        std::stringstream names(argv[2]);
        for (std::string name; std::getline(names, name, ',');)
            if (auto k = damage_from_name(name)) kinds.push_back(*k);
    }
    const auto files = corpus_files();
    if (files.empty()) {
        std::cerr << "definition_salvage_report: no corpus\n";
        return 2;
    }
    TempEnv env;
    engine::Engine engine({env.root() / "log.txt"});
    std::map<std::string, Totals> totals;
    for (const fs::path& file : files) {
        const auto image = read_bytes(file);
        const fs::path copy = env.root() / file.filename();
        write_bytes(copy, image);
        const auto original = read_tables(engine, copy);
        for (DamageKind kind : kinds) {
            for (int s = 0; s < seeds; ++s) {
                auto damaged = image;
                apply_damage(damaged, kind, kFirstSeed + static_cast<std::uint32_t>(s));
                write_bytes(copy, damaged);
                if (std::getenv("TESSALY_REPORT_VERBOSE"))
                    std::cerr << "-- " << file.filename().string() << " " << damage_name(kind)
                              << " " << kFirstSeed + static_cast<std::uint32_t>(s) << "\n";
                tally(original, read_tables(engine, copy), damaged,
                      totals[std::string(damage_name(kind))]);
            }
        }
    }
    std::cout << "kind               runs  tables  refused (rows left)  unlisted (rows left)  "
                 "rows recovered\n";
    for (const auto& [kind, t] : totals) {
        const double share = t.expected ? 100.0 * double(t.recovered) / double(t.expected) : 100.0;
        std::printf("%-18s %5d %7lld %8lld (%9lld) %9lld (%9lld)  %lld / %lld  %.1f%%\n",
                    kind.c_str(), t.runs, static_cast<long long>(t.tables),
                    static_cast<long long>(t.refused), static_cast<long long>(t.refused_with_rows),
                    static_cast<long long>(t.unlisted),
                    static_cast<long long>(t.unlisted_with_rows),
                    static_cast<long long>(t.recovered), static_cast<long long>(t.expected), share);
    }
    return 0;
}
