// The shape of a destination column, and the format's column types under the
// names the writer uses.
#pragma once

#include <cstdint>
#include <string>

#include "format/column_type.h"

namespace tessaly::jetdb {

using format::ColumnType;
using format::fixed_width;
using format::is_fixed_type;
using format::is_long_value_type;

// What a column is, as the DDL declared it.
struct ColumnSpec {
    std::string name;  // UTF-8
    ColumnType type = ColumnType::Text;
    std::uint16_t size =
        0;  // bytes on disk: Text = 2 x characters, Binary = bytes; fixed types their width
    std::uint8_t precision = 0;  // Numeric only
    std::uint8_t scale = 0;      // Numeric only
    bool autonumber = false;     // COUNTER (Long) columns
};

}  // namespace tessaly::jetdb
