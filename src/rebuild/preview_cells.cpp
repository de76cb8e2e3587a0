#include "rebuild/preview_cells.h"

#include <string_view>

#include "reader/value_render.h"
#include "rebuild/currency_symbol.h"

namespace tessaly::rebuild {
namespace {

// Shown for an empty money value after the currency symbol.
constexpr std::string_view kEmptyMoneyText = "0";

}  // namespace

std::string preview_cell_text(const reader::ColumnDef& column, const std::string& value,
                              std::optional<std::string>& currency) {
    if (column.type != format::ColumnType::Currency) return value;
    if (!currency) currency = user_currency_symbol();
    return *currency + (value.empty() ? std::string(kEmptyMoneyText) : value);
}

}  // namespace tessaly::rebuild
