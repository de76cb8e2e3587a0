// One column's value of the row last read: the slot a row is read into.
//
// A value is null, or it is data of one of two kinds, fixed by the column's
// type (carries_bytes):
//   bytes  Single, Double, DateTime, Binary, Ole, Guid: the stored bytes as
//          they are (little-endian IEEE values, binary and long binary data,
//          a GUID's 16 bytes in stored order); exact, never rounded;
//   text   every other type: the reader's UTF-8 text (value_render.h), exact
//          for Boolean, the integers, Currency, Numeric, Text and Memo.
// A zero-length text or memo value is not null: it has data of length 0.
//
// Rows read for copying (ReadContext::RowDelivery::Stored) carry some text
// values in their stored form instead, marked `stored`: Byte, Int, Long and
// Currency as their little-endian stored bytes (1, 2, 4, 8), and Jet 4 Text
// and Memo as UTF-16LE bytes (the units of the UTF-8 text, two bytes each)
// or, marked `compressed` as well, as the stored bytes of compressed text of
// one-byte characters only (format::jet4::is_one_byte_compressed_text: FF FE,
// then one byte per character, U+0001..U+00FF). value_text gives the text
// each form stands for.
//
// The slot is overwritten in place row after row, so its buffer is allocated
// once per column and reused; reading a row copies each value once, into its
// slot.
#pragma once

#include <string>
#include <string_view>

#include "format/column_type.h"

namespace tessaly::reader {

// True for the types whose values a slot carries as stored bytes.
constexpr bool carries_bytes(format::ColumnType t) {
    switch (t) {
        case format::ColumnType::Single:
        case format::ColumnType::Double:
        case format::ColumnType::DateTime:
        case format::ColumnType::Binary:
        case format::ColumnType::Ole:
        case format::ColumnType::Guid:
            return true;
        default:
            return false;
    }
}

struct ColumnValue {
    format::ColumnType type{};  // the column's type, as its descriptor stores it
    bool null = true;
    std::string data;  // the text or the bytes (see above); empty when null
    // A memo or long binary value of which only the readable part could be
    // read (its long-value chain breaks, long_value.h).
    bool partial = false;
    // data holds the stored form described above, not text.
    bool stored = false;
    // With `stored`: data holds compressed text as stored, not UTF-16LE.
    bool compressed = false;

    bool is_bytes() const { return carries_bytes(type); }
    // Null, or data of length 0 (a zero-length text, an empty binary value).
    bool empty() const { return null || data.empty(); }

    void set_null(format::ColumnType column_type) {
        type = column_type;
        null = true;
        partial = false;
        stored = false;
        compressed = false;
        data.clear();
    }
};

}  // namespace tessaly::reader
