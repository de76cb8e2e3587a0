/*
 * Fills table rows through a jetdb::Recordset: add_rows opens the whole table, runs add_new,
 * set_fields and update for each row in order, then closes the recordset.
 */
#include "support/recordset_rows.h"

namespace tessaly::test {
namespace {

constexpr int kDefaultRecordset = -1;

}  // namespace

void set_fields(jetdb::Recordset& rs, const RowTexts& row) {
    // Fields whose value is nullopt are never set on the record.
    for (const auto& [name, value] : row)
        if (value) rs.set_field_value(name, *value);
}

void add_rows(jetdb::Database& db, const std::string& table, const std::vector<RowTexts>& rows) {
    jetdb::Recordset rs(db);
    rs.open(kDefaultRecordset, "SELECT * FROM [" + table + "]", 0);
    for (const auto& row : rows) {
        rs.add_new();
        set_fields(rs, row);
        rs.update();
    }
    rs.close();
}

}  // namespace tessaly::test
