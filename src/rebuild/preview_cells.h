// The texts of the preview's record list: a value's text
// (reader::value_text), except money, which shows the user's currency symbol
// in front ("0" for an empty value).
#pragma once

#include <optional>
#include <string>

#include "reader/column_value.h"
#include "reader/table_def.h"

namespace tessaly::rebuild {

// The cell text of `value` in `column`. `currency` caches the user's currency
// symbol: looked up at the first money cell, reused afterwards.
std::string preview_cell_text(const reader::ColumnDef& column, const reader::ColumnValue& value,
                              std::optional<std::string>& currency);

}  // namespace tessaly::rebuild
