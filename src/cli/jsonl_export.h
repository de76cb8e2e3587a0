// Rows as JSON lines (one JSON object per line, keys the column names in
// table order), by nlohmann-json. Values by the engine's value kinds:
//   Boolean -> true/false      Integer, Float -> a number
//   Decimal -> a string holding the exact decimal ("1.5000")
//   DateTime -> a string "YYYY-MM-DDTHH:MM:SS"
//   Text -> a string (bytes that are not UTF-8 replaced by U+FFFD)
//   Binary -> a string of uppercase hexadecimal digits
//   an empty value, and Other -> null
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace tessaly::cli {

// The date format the JSON lines export asks the engine for.
inline constexpr const char* kJsonDateFormat = "%Y-%m-%dT%H:%M:%S";

// Writes one row as a JSON line. `columns` are distinct names.
void write_json_line(std::ostream& out, const std::vector<std::string>& columns,
                     const std::vector<engine::ValueKind>& kinds,
                     const std::vector<std::string>& row);

}  // namespace tessaly::cli
