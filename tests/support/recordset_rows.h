// Rows added to a database through our writer's recordsets, by column name.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jetdb/database.h"

namespace tessaly::test {

// Values of one row, by column name; std::nullopt leaves the field unset.
using RowTexts = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Sets the fields `row` names on the record `rs` is adding.
void set_fields(jetdb::Recordset& rs, const RowTexts& row);

// Adds `rows` to `table` in order; an EngineError of the writer propagates.
void add_rows(jetdb::Database& db, const std::string& table, const std::vector<RowTexts>& rows);

}  // namespace tessaly::test
