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
    // Attributes beyond the DDL type (Database::set_column_attributes):
    bool compressed = true;        // Text, Memo: Unicode compression allowed
    bool hyperlink = false;        // Memo shown as a hyperlink
    bool guid_autonumber = false;  // Guid filled in by the engine for new records
    bool fixed_length = false;     // Text kept in the row's fixed area, `size` bytes

    // Bytes in the row's fixed area: the type's width, `size` for fixed-length text.
    std::uint16_t fixed_size() const {
        return type == ColumnType::Text && fixed_length ? size : fixed_width(type);
    }
    bool is_fixed() const { return type == ColumnType::Text ? fixed_length : is_fixed_type(type); }
};

}  // namespace tessaly::jetdb
