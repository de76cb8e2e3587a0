// Keys of a table's real indexes: building them for a row, enforcing
// uniqueness and required values, and adding an index to a table that may
// already hold rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jetdb/pages/page_file.h"
#include "jetdb/sql/ddl.h"
#include "jetdb/tables/table_store.h"
#include "jetdb/values/field_value.h"

namespace tessaly::jetdb {

// The most indexes (primary key included) a table may have.
inline constexpr std::size_t kMaxTableIndexes = 32;

// One row's keys for every real index of its table, side by side in one
// buffer. Meant to be reused from row to row: preparing a row keeps the
// buffers' capacity, so a steady stream of rows allocates nothing.
class RowKeys {
  public:
    // Real indexes of the table the keys were prepared for.
    std::size_t size() const { return slots_.size(); }
    // False when index `k` leaves the row out (all key columns null in an
    // index that ignores nulls).
    bool has(std::size_t k) const { return slots_[k].present; }
    // The key for index `k`. REQUIRES: has(k).
    std::span<const std::uint8_t> key(std::size_t k) const {
        return {bytes_.data() + slots_[k].offset, slots_[k].size};
    }

  private:
    friend void build_row_keys(TableStore&, const std::vector<FieldValue>&, RowKeys&);
    friend void check_row_keys(TableStore&, RowKeys&);
    friend void add_row_keys(TableStore&, const RowKeys&, std::uint32_t);

    struct Slot {
        std::size_t offset = 0;
        std::size_t size = 0;
        std::uint32_t hash = 0;  // KeySet::hash_of the key, for unique indexes
        bool present = false;
        bool any_null = false;  // some key column is null
        bool all_null = false;  // every key column is null
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Slot> slots_;
};

// A row's keys, in two steps so that other work can run between them while
// the memory the checks read is loaded. build_row_keys builds the keys for
// every real index of `table` into `keys`, changing nothing in `table`.
// check_row_keys then checks them: a required index refuses a null in any key
// column, a unique index refuses a key it already holds (keys with a null
// column are never duplicates); it throws EngineError, changing nothing in
// `table`, when the row breaks an index. REQUIRES for check_row_keys: `keys`
// built by build_row_keys for this table, nothing stored in between.
void build_row_keys(TableStore& table, const std::vector<FieldValue>& values, RowKeys& keys);
void check_row_keys(TableStore& table, RowKeys& keys);

// Records the keys of a stored row (REQUIRES: `keys` built and checked for
// this row, nothing stored in between).
void add_row_keys(TableStore& table, const RowKeys& keys, std::uint32_t row_pointer);

// Index entries of the rows `table` holds for a new real index, checked as
// check_row_keys checks new rows (throws EngineError when they break it).
// Adds the entries' bytes to `bytes`.
IndexState index_stored_rows(const TableStore& table, PageFile& file, const RealIndex& real,
                             std::uint64_t& bytes);

// True when the unique real index `real_index` of `table` holds `key`.
bool unique_index_has(const TableStore& table, std::size_t real_index,
                      const std::vector<std::uint8_t>& key);

// Adds the index a CREATE INDEX / ADD PRIMARY KEY / ADD CONSTRAINT statement
// describes, with entries for the rows already stored. Throws EngineError,
// leaving the table unchanged, when Jet refuses it: missing column, memo or
// OLE column, duplicate index name, second primary key, too many indexes,
// or stored rows that break it. Answers the bytes of the entries added.
std::uint64_t create_index(TableStore& table, PageFile& file, const CreateIndexStmt& statement,
                           std::uint64_t name_seed);

}  // namespace tessaly::jetdb
