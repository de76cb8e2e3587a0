// One table while a database is being written: its definition, the data page
// being filled, its usage maps, long-value stores and collected index entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "jetdb/indexes/index_pages.h"
#include "jetdb/indexes/key_set.h"
#include "jetdb/pages/data_page.h"
#include "jetdb/pages/long_value.h"
#include "jetdb/pages/page_file.h"
#include "jetdb/pages/usage_map.h"
#include "jetdb/tables/table_definition.h"

namespace tessaly::jetdb {

// The entries of one real index, kept until the index pages are built.
struct IndexState {
    IndexKeys entries;
    // True while `entries` are in the order the index pages take them.
    bool in_write_order = false;
    // While in write order: their pages' layout, or empty.
    IndexLayout layout;
    // Unique indexes: the entries, by position, for duplicate checks. When
    // the entries are put in write order ahead of time a hashed set (which
    // names entries by position) is emptied and marked stale; use
    // unique_keys_of(), which lists the entries again first.
    mutable KeySet unique_keys;
    mutable bool unique_keys_stale = false;
    UsageMap pages;  // filled when the index pages are written
};

// The duplicate-check set of a unique index's state, up to date.
KeySet& unique_keys_of(const IndexState& state);

// An enforced relationship this table is the foreign side of: the values of
// `columns` (positions in the table's columns, one per column of the primary
// index, in its order) must be a key of the unique real index
// `primary_index` of table `primary_table` (a position in the database's
// tables), unless one of them is null.
struct ForeignKey {
    std::vector<std::size_t> columns;
    std::size_t primary_table = 0;
    std::size_t primary_index = 0;
    std::string primary_name;  // for messages
};

class TableStore {
  public:
    TableStore(TableDefinition definition, std::uint32_t tdef_page, std::uint32_t catalog_id)
        : definition_(std::move(definition)), tdef_page_(tdef_page), catalog_id_(catalog_id) {}
    ~TableStore() { settle_indexes(); }
    TableStore(const TableStore&) = delete;
    TableStore& operator=(const TableStore&) = delete;

    TableDefinition& definition() { return definition_; }
    const TableDefinition& definition() const { return definition_; }
    std::uint32_t tdef_page() const { return tdef_page_; }
    std::uint32_t catalog_id() const { return catalog_id_; }

    // True when a row of this size goes onto the page being filled (no new page).
    bool fits_current_page(std::size_t row_size) const { return open_ && page_.fits(row_size); }
    // Stores an encoded row, starting a new data page when the current one is
    // full (the full page is written to disk). Answers the row's pointer.
    std::uint32_t place_row(PageFile& file, std::span<const std::uint8_t> row);
    // Writes the page being filled; it stays listed as having free space.
    void flush(PageFile& file);
    // Calls `fn(row bytes, row pointer)` for every stored row, page by page.
    void for_each_row(
        PageFile& file,
        const std::function<void(std::span<const std::uint8_t>, std::uint32_t)>& fn) const;

    // The long-value store of a memo/OLE column, created on first use.
    LongValueStore& long_values(std::uint16_t column_number);
    std::vector<LongValueStore>& all_long_values() { return long_values_; }

    // Real index states, kept parallel to definition().real_indexes().
    // Waits for a sort started by sort_indexes_ahead().
    std::vector<IndexState>& indexes() {
        settle_indexes();
        return indexes_;
    }
    const std::vector<IndexState>& indexes() const {
        settle_indexes();
        return indexes_;
    }

    // Puts the entries of large indexes in write order on a thread of their
    // own, while the caller goes on with other tables; meant for when no
    // more rows are expected (rows added later are sorted in again when the
    // database is completed). The next use of indexes() waits for it. A
    // failure leaves the entries as they were.
    void sort_indexes_ahead();

    const UsageMap& owned() const { return owned_; }
    const UsageMap& free() const { return free_; }

    std::uint32_t row_count = 0;
    std::uint32_t last_autonumber = 0;
    std::vector<ForeignKey> foreign_keys;

    // A user table's catalog row is written when the database is completed,
    // with the flags and property blob (MSysObjects.Flags, LvProp) set by then.
    bool catalog_pending = false;
    std::uint32_t catalog_flags = 0;
    std::vector<std::uint8_t> catalog_properties;

  private:
    TableDefinition definition_;
    std::uint32_t tdef_page_;
    std::uint32_t catalog_id_;
    UsageMap owned_;
    UsageMap free_;
    DataPage page_;
    bool open_ = false;
    std::uint32_t page_number_ = 0;
    std::vector<LongValueStore> long_values_;
    std::vector<IndexState> indexes_;
    // Sorting indexes_ ahead; while it runs only it touches indexes_.
    mutable std::thread sorting_;
    void settle_indexes() const {
        if (sorting_.joinable()) sorting_.join();
    }
};

}  // namespace tessaly::jetdb
