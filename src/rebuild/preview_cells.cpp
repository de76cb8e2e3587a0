/*
 * Turns a reader value into preview cell text and prefixes money values with the user's currency
 * symbol, which is fetched once and held in a cache the caller owns.
 */
#include "rebuild/preview_cells.h"

#include <string_view>

#include "reader/value_render.h"
#include "rebuild/currency_symbol.h"

namespace tessaly::rebuild {
namespace {

// Shown for an empty money value after the currency symbol.
constexpr std::string_view kEmptyMoneyText = "0";

}  // namespace

std::string preview_cell_text(const reader::ColumnDef& column, const reader::ColumnValue& value,
                              std::optional<std::string>& currency) {
    std::string text = reader::value_text(value);
    if (column.type != format::ColumnType::Currency) return text;
    // The lookup runs only at the first money cell; afterwards the caller's optional supplies the
    // symbol.
    if (!currency) currency = user_currency_symbol();
    // With a symbol "$", an empty money value shows "$0" and a value text "12.50" shows "$12.50".
    return *currency + (text.empty() ? std::string(kEmptyMoneyText) : text);
}

}  // namespace tessaly::rebuild
