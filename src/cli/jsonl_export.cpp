/*
 * Writes one row as a JSON object line. `json_value` converts each text value by its engine kind,
 * and `write_json_line` collects the results in an `ordered_json`, so the keys keep column order.
 */
#include "cli/jsonl_export.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/hex_text.h"

namespace tessaly::cli {
namespace {

nlohmann::ordered_json json_value(engine::ValueKind kind, const std::string& value) {
    // Boolean is tested before emptiness, so an empty Boolean gives false; only "1" is true.
    if (kind == engine::ValueKind::Boolean) return value == "1";
    if (value.empty() || kind == engine::ValueKind::Other) return nullptr;
    const char* text = value.c_str();
    char* end = nullptr;
    switch (kind) {
        case engine::ValueKind::Integer: {
            const long long number = std::strtoll(text, &end, 10);
            // The number is used only when the whole text parses, as in "42" but not "12abc";
            // otherwise the text is kept as a string.
            if (end == text + value.size()) return number;
            break;
        }
        case engine::ValueKind::Float: {
            const double number = std::strtod(text, &end);
            if (end == text + value.size()) return number;
            break;
        }
        case engine::ValueKind::Binary:
            return hex_text(value);
        default:
            break;
    }
    // Text, Decimal, DateTime and numbers that did not parse all come out as strings.
    return value;
}

}  // namespace

void write_json_line(std::ostream& out, const std::vector<std::string>& columns,
                     const std::vector<engine::ValueKind>& kinds,
                     const std::vector<std::string>& row) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A missing kind counts as Other and a missing value as empty, so both give null.
        const engine::ValueKind kind = i < kinds.size() ? kinds[i] : engine::ValueKind::Other;
        // A repeated column name would overwrite the earlier key, which is why the names must be
        // distinct.
        object[columns[i]] = json_value(kind, i < row.size() ? row[i] : std::string());
    }
    // The output is compact with no indent; `replace` puts U+FFFD for invalid UTF-8 instead of
    // throwing, and non-ASCII text stays UTF-8.
    out << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace tessaly::cli
