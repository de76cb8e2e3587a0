// Table definitions: the records the reader makes from a definition chain, and
// reading its first page, its columns and (index_def.h) its indexes.
//
// A definition is a chain of pages: the bytes go on at offset 8 of the page
// named by the u32 at offset 4 of the page before. DefinitionCursor walks that
// byte sequence; a chain that ends (next page 0 or unreadable) ends the
// sequence instead of reading unrelated pages.
//
// Damaged input never makes these functions fail unsafely: counts are bounded
// (at most kMaxColumns columns and kMaxIndexes indexes are kept), names are
// cut to their field size, and a name area that cannot be read names the
// remaining columns "RepairedField" and drops the table's indexes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "format/column_type.h"
#include "format/page_layout.h"
#include "reader/jet_file.h"
#include "reader/read_context.h"
#include "reader/row_table.h"

namespace tessaly::reader {

// The request for a table definition, and the object the catalog walk visits.
struct CatalogEntry {
    std::shared_ptr<JetFile> file;
    std::string name;  // UTF-8
    std::int32_t type = 0;
    std::int64_t definition_page = 0;
};

// One column descriptor, in stored order (not sorted by number).
struct ColumnDef {
    std::string name;               // UTF-8, at most kMaxColumnNameChars characters
    format::ColumnType type{};      // as stored: any byte a damaged descriptor holds
    std::int32_t size = 0;          // stored size in bytes; 0 for booleans
    bool is_fixed = false;          // data at fixed_offset in every row
    std::int32_t var_index = 0;     // place among the row's variable-length columns
    std::int32_t number = 0;        // low byte of the column number: null-mask bit, key number
    std::int32_t precision = 0;     // numeric columns only
    std::int32_t scale = 0;         // numeric columns only
    std::int32_t fixed_offset = 0;  // after the row's column-count field
    std::uint8_t flags = 0;         // the descriptor's flags byte (format::kColumnFlag...)
    std::uint16_t sort_order = 0;   // Jet 4 text and memo: the locale id they sort by
    std::uint8_t ext_flags = 0;     // Jet 4's extended flags (compression); 0 in Jet 3

    bool is_autonumber() const { return (flags & format::kColumnFlagAutoLong) != 0; }
    bool is_guid_autonumber() const { return (flags & format::kColumnFlagAutoGuid) != 0; }
    bool is_hyperlink() const { return (flags & format::kColumnFlagHyperlink) != 0; }
};

// One index entry, in stored order.
struct IndexDef {
    std::int32_t number = 0;  // which real-index record holds the key columns
    std::string name;         // UTF-8, at most kMaxIndexNameChars characters
    std::uint8_t type = 0;    // format::kLogicalIndexKind...; a foreign key gets no key columns
    // Used key slots' column numbers plus 1, in slot order (at most 10), and
    // whether each sorts descending.
    std::vector<std::int32_t> keys;
    std::vector<bool> descending;
    std::uint8_t flags = 0;  // the real index's flags (format::kIndexFlag...)
    int key_count() const { return static_cast<int>(keys.size()); }
};

// Where one column's value lies in the current page while a row is split.
struct RowField {
    std::int64_t position = 0;  // page offset; 0 for a null value
    std::int64_t length = 0;    // bytes; 0 for a null value
    bool is_null = true;        // the null-mask bit is clear
    bool is_fixed = false;
    int column = 0;  // position in the column list
};

// Which rows a table's row cursor delivers (row_reader.h).
enum class RowSelection {
    Live,     // the rows of the table, without the records deleted from it
    Deleted,  // only the deleted records whose bytes still form a sound row
    // Both in one walk, in page order; TableDef::last_row_deleted tells which
    // a row is (for counting: the repair wants the deleted after the live).
    LiveAndDeleted,
};

struct TableDef {
    CatalogEntry entry;  // source file and definition page
    std::string name;
    std::vector<ColumnDef> columns;   // filled by read_columns
    std::vector<IndexDef> indexes;    // filled by read_indexes
    std::int32_t column_count = 0;    // as stored; -1 when the field lies outside the page
    std::int32_t row_count = 0;       // as stored; only 0 versus not 0 is trusted
    std::int64_t names_end = 0;       // position after the last column name ...
    std::int64_t names_end_page = 0;  // ... on this definition page
    std::int32_t real_index_count = 0;
    std::int32_t index_count = 0;
    // Row cursor (row_reader.h).
    bool rows_started = false;
    std::int64_t data_page = 0;
    std::int32_t row_index = 0;
    // The offset table bounds of data_page.
    RowTableBounds page_rows;
    // The usage map has led to at least one data page since the rewind.
    bool map_led_to_data = false;
    // The map led nowhere: data pages are found by their recorded owner.
    bool pages_by_owner = false;
    // Which rows next_row delivers; set before rewind_rows, kept by it.
    RowSelection row_selection = RowSelection::Live;
    // Since the rewind: entries carrying the deleted mark met on the pages
    // walked (either selection), and, for the Deleted selection, those whose
    // bytes were no sound row and led to none.
    std::int64_t deleted_entries_seen = 0;
    std::int64_t deleted_entries_refused = 0;
    // LiveAndDeleted: whether the row next_row delivered last is a deleted record.
    bool last_row_deleted = false;
    // Deleted selection: the records delivered since the rewind, as
    // page * kRowKeySpan + row, so that one reached through an overflow
    // pointer and on its own page is delivered once.
    std::set<std::int64_t> deleted_delivered;
    // Since the rewind: the data pages walked on which some entry carries the
    // deleted mark, in walk order, each once.
    std::vector<std::int64_t> deleted_entry_pages;
    // When not empty (set before rewind_rows, kept by it): the walk visits
    // these data pages, in this order, instead of the pages the map or the
    // page owners name; walk_next is the next one to visit.
    std::vector<std::int64_t> walk_only;
    std::size_t walk_next = 0;
    // The table's usage map row (1 to 2048 bytes; empty when damaged).
    std::vector<std::uint8_t> usage_map;
    bool usage_map_damaged = false;
    // How the definition was found when it was not read where the catalog
    // says (definition_salvage.h): the page it was read from instead (0 when
    // it was not moved), and whether the columns were inferred from the rows
    // because no definition could be read anywhere.
    std::int64_t definition_found_at = 0;
    bool layout_inferred = false;
    // Scratch for split_row, reused for every row.
    std::vector<RowField> fields;
    std::vector<std::int64_t> var_offsets;
    // What the column list says about every row, worked out once per list
    // (row_reader.cpp; rewind_rows clears it, so it follows the columns).
    struct RowShape {
        const ColumnDef* columns = nullptr;  // the list it was worked out for
        std::size_t count = 0;
        bool has_boolean = false;
        bool has_long_values = false;  // memo or long binary columns
        bool any_variable = false;
        std::int64_t var_needed = 0;  // the highest variable index + 1
        int first_fixed = -1;         // position of the first fixed-length column
    };
    RowShape row_shape;

    JetFile& file() const { return *entry.file; }
};

// Walks the continuous byte sequence of a definition chain through the file's
// main page buffer (the file's current page moves with it).
class DefinitionCursor {
  public:
    // Starts at `position` of the file's current page.
    DefinitionCursor(JetFile& file, std::int64_t position);

    std::int64_t position() const { return position_; }
    bool ended() const { return ended_; }
    // Moves to the next page of the chain and rebases the position by
    // 8 - page_size. False (and ended) when the chain has no next page.
    bool next_definition_page();
    // Reads the next byte / little-endian u16; nullopt at the end of the chain.
    std::optional<std::uint8_t> read_u8();
    std::optional<std::uint16_t> read_u16();
    // Copies the next `count` bytes into `out` (replaced); false when the chain
    // ended before all of them.
    bool read_definition_bytes(std::size_t count, std::vector<std::uint8_t>& out);
    bool skip(std::int64_t count);

  private:
    bool ensure_byte();
    JetFile& file_;
    std::int64_t position_;
    bool ended_ = false;
};

// Reads the definition's first page and its usage map. Null when the
// definition or its maps are unreadable. The definition page is current again
// afterwards.
std::unique_ptr<TableDef> read_table_def(const CatalogEntry& entry);

// As read_table_def, for a table whose definition page the catalog names: a
// usage-map or free-map row that cannot be read does not lose the table when
// the page is marked as a definition (0x02 0x01) with a column count of 1 to
// kMaxColumns. The usage map is then empty (usage_map_damaged set) and the
// row walk finds the table's data pages by their recorded owner instead.
std::unique_ptr<TableDef> read_table_def_keeping_damaged_maps(const CatalogEntry& entry);

// Reads the column descriptors and names. True on success (columns may be
// empty when the table has none); false leaves `columns` empty.
bool read_columns(TableDef& table);

// The locale id of the sort order the table's text and memo columns sort by
// when it is not General (0x0409): a Jet 4 column's own, the file's for a Jet
// 3 table; 0 when they sort by General or the table has none.
std::uint16_t table_sort_order(const TableDef& table);

// Releases a definition; closes its source file when
// context.close_source_on_release is set.
void free_table_def(std::unique_ptr<TableDef> table, const ReadContext& context);

// Last byte offset of row `row` of the current data page: page_size - 1 for
// row 0, otherwise one byte before the start of row - 1.
std::int64_t row_end(JetFile& file, std::int32_t row);

}  // namespace tessaly::reader
