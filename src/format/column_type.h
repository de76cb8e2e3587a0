// Column type codes as a column descriptor stores them (its byte 0, the same
// in every version), and what each type's stored value looks like in a row.
#pragma once

#include <cstdint>

namespace tessaly::format {

// A descriptor read from a damaged file may hold any byte; codes not named
// here are kept as read and belong to no type below.
enum class ColumnType : std::uint8_t {
    Boolean = 0x01,   // no bytes: the row's null-mask bit is the value
    Byte = 0x02,      // u8
    Int = 0x03,       // 16-bit signed
    Long = 0x04,      // 32-bit signed
    Currency = 0x05,  // int64 scaled by 10,000
    Single = 0x06,    // IEEE single
    Double = 0x07,    // IEEE double
    DateTime = 0x08,  // IEEE double: OLE automation date (days since 1899-12-30)
    Binary = 0x09,    // up to 255 bytes
    Text = 0x0A,      // up to 255 characters (Jet 4: UTF-16LE or compressed)
    Ole = 0x0B,       // long binary, on long-value pages
    Memo = 0x0C,      // long text, on long-value pages
    Guid = 0x0F,      // 16 bytes (replication id)
    Numeric = 0x10,   // 17 bytes: sign byte + 128-bit magnitude
};

// True for the types whose value lives in the row's fixed area.
constexpr bool is_fixed_type(ColumnType t) {
    switch (t) {
        case ColumnType::Text:
        case ColumnType::Binary:
        case ColumnType::Memo:
        case ColumnType::Ole:
            return false;
        default:
            return true;
    }
}

// True for memo and OLE columns, whose values go to long-value pages.
constexpr bool is_long_value_type(ColumnType t) {
    return t == ColumnType::Memo || t == ColumnType::Ole;
}

// Width in the fixed area (0 for booleans, which live in the null mask, and
// for types without a fixed width).
constexpr std::uint16_t fixed_width(ColumnType t) {
    switch (t) {
        case ColumnType::Boolean:
            return 0;
        case ColumnType::Byte:
            return 1;
        case ColumnType::Int:
            return 2;
        case ColumnType::Long:
            return 4;
        case ColumnType::Currency:
            return 8;
        case ColumnType::Single:
            return 4;
        case ColumnType::Double:
            return 8;
        case ColumnType::DateTime:
            return 8;
        case ColumnType::Guid:
            return 16;
        case ColumnType::Numeric:
            return 17;
        default:
            return 0;
    }
}

}  // namespace tessaly::format
