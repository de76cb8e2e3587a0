/*
 * Reads a table's index list out of its definition area, where the bytes after names_end hold the
 * real-index records, then one logical index entry per index, then the index names. read_indexes
 * walks that area in order with a DefinitionCursor: it skips the real-index records, reads each
 * entry's number and type, reads the names, and then re-positions into the real-index records to
 * collect each index's key columns and flags. cursor_after_names anchors every position at
 * names_end and makes names_end_page the file's current page. A failure at any stage stops the
 * stages after it but keeps what was already read.
 */
#include "reader/index_def.h"

namespace tessaly::reader {

namespace {

// Positions a cursor at `offset` bytes past names_end on its page.
DefinitionCursor cursor_after_names(TableDef& table, std::int64_t offset, bool& ok) {
    // Loading names_end_page replaces the file's current page. `ok` turns false when the page
    // chain cannot supply `offset` bytes, and the cursor is then not used for reads.
    JetFile& file = table.file();
    load_page(file, table.names_end_page);
    DefinitionCursor cursor(file, table.names_end);
    ok = cursor.skip(offset);
    return cursor;
}

}  // namespace

void read_indexes(TableDef& table) {
    table.indexes.clear();
    // With no indexes, `indexes` stays empty and the counts are left as they are.
    if (table.index_count <= 0) return;
    if (table.index_count > kMaxIndexes || table.real_index_count < 0 ||
        table.real_index_count > kMaxIndexes) {
        // Counts beyond kMaxIndexes, or a negative real count, are treated as damage: both are
        // zeroed so that later code sees a table without indexes.
        table.index_count = 0;
        table.real_index_count = 0;
        return;
    }
    JetFile& file = table.file();
    const format::JetFormat& f = *file.format;
    const std::int64_t record = f.real_index_record_size;

    bool ok = false;
    // The logical entries begin after real_index_count records of real_index_record_size bytes
    // each.
    DefinitionCursor cursor = cursor_after_names(table, record * table.real_index_count, ok);
    std::vector<IndexDef> indexes(static_cast<std::size_t>(table.index_count));
    std::vector<std::uint8_t> bytes;
    for (IndexDef& index : indexes) {
        // After the first entry that cannot be read, the remaining IndexDefs keep their default
        // number and type, and the name and key stages below are skipped.
        if (!ok || !cursor.read_definition_bytes(f.index_entry_size, bytes)) {
            ok = false;
            break;
        }
        ByteView entry(bytes.data(), bytes.size());
        // `number` is the position of this index's record among the real-index records, and it is
        // used that way when the keys are read.
        index.number = *entry.u16(f.index_entry_number_offset);
        index.type = *entry.u8(f.index_entry_type_offset);
    }

    // Names are read only when every entry was read, because they follow the last entry in the
    // cursor's stream.
    bool names_ok = ok;
    for (IndexDef& index : indexes) {
        if (!names_ok) break;
        std::optional<std::uint32_t> length;
        if (file.is_jet4()) {
            length = cursor.read_u16();
            // A Jet 4 length above kMaxJet4NameLength is taken as damage. It ends name reading the
            // same way a failed read does.
            if (length && *length > static_cast<std::uint32_t>(kMaxJet4NameLength)) length.reset();
        } else {
            length = cursor.read_u8();
        }
        if (!length || !cursor.read_definition_bytes(*length, bytes)) {
            names_ok = false;
            break;
        }
        ByteView text(bytes.data(), bytes.size());
        if (file.is_jet4())
            decode_text(text, index.name);
        else
            file.decode_8bit_text(text, index.name);
        // Trims the UTF-8 name to kMaxIndexNameChars characters by counting only lead bytes
        // (continuation bytes 10xxxxxx are skipped). The cut falls on the lead byte of character
        // 257, so a 300-character ASCII name keeps 256 bytes.
        std::size_t chars = 0;
        for (std::size_t i = 0; i < index.name.size(); ++i) {
            if ((static_cast<unsigned char>(index.name[i]) & 0xC0) == 0x80) continue;
            if (chars++ == kMaxIndexNameChars) {
                index.name.resize(i);
                break;
            }
        }
    }

    // Keys are read only when all names were read. Otherwise the indexes keep their numbers and
    // types with empty keys.
    if (names_ok) {
        for (IndexDef& index : indexes) {
            // Foreign-key entries, and entries whose number points past the real-index records,
            // get no keys or flags.
            if (index.type == format::kLogicalIndexKindForeign ||
                index.number >= table.real_index_count)
                continue;
            bool at = false;
            DefinitionCursor keys =
                cursor_after_names(table, record * index.number + f.real_index_key_start, at);
            // Each slot holds a u16 column number and a u8 order. Slots marked
            // kRealIndexUnusedColumn are skipped, and stored column numbers become 1-based (stored
            // 0 is key column 1). A read failure ends the slot loop and keeps the keys collected
            // so far.
            for (std::size_t slot = 0; at && slot < format::kRealIndexColumnSlots; ++slot) {
                auto column = keys.read_u16();
                auto order = keys.read_u8();
                if (!column || !order) break;
                if (*column != format::kRealIndexUnusedColumn) {
                    index.keys.push_back(std::int32_t{*column} + 1);
                    index.descending.push_back(*order == format::kRealIndexDescending);
                }
            }
            // Flags sit at their own offset inside the same record, so a separate cursor is used.
            // When they cannot be read, `flags` keeps its default.
            bool flags_at = false;
            DefinitionCursor flags = cursor_after_names(
                table, record * index.number + f.real_index_flags_offset, flags_at);
            if (auto v = flags_at ? flags.read_u8() : std::nullopt) index.flags = *v;
        }
    }
    // The table receives the list even when names or keys are missing. Its length always equals
    // index_count.
    table.indexes = std::move(indexes);
}

}  // namespace tessaly::reader
