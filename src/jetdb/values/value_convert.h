// Conversion of a field's text into its typed value, as the desktop database
// engine converts a string under English (United States) settings.
//
// Per column type (numbers are read as number_text.h describes: blanks around,
// a sign before or after, '.' decimals, ',' digit grouping, exponents, "$",
// parentheses for negatives; dates as date_text.h describes):
//   Boolean   "True"/"False", "Yes"/"No" (any case, blanks around), or any
//             number: non-zero is true ("-1", "1", "0.5"); bytes {1} / {0}.
//   Byte      0..255; Int -32768..32767; Long -2^31..2^31-1. Fractions are
//             rounded half to even first ("2.5" -> 2, "3.5" -> 4, "-0.4" -> 0
//             also for Byte), then the range is checked.
//   Currency  ten-thousandths in a signed 64-bit integer, rounded half to even
//             at the fifth decimal ("0.00005" -> 0, "0.00015" -> 2).
//   Single, Double  the nearest value of the type; too large is an error, too
//             small gives 0.
//   DateTime  the automation date (days since 1899-12-30); before 1899-12-30
//             the time part counts away from zero (1899-12-29 06:00 = -1.25).
//   Guid      "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with or without the
//             braces, any case; bytes in on-disk order (first three groups
//             little-endian, the last eight bytes as written).
//   Numeric   17 bytes: sign (0x80 negative, 0 otherwise) and the magnitude
//             scaled by 10^scale as four 32-bit little-endian words, most
//             significant word first. Rounded half to even at the scale;
//             a value needing more than precision digits is an error
//             (precision 0 counts as 18, the DDL default).
//   Text      at most size/2 UTF-16 units (255 when size is 0); Memo any length.
//   Binary, Ole  the text's UTF-16LE bytes, as the engine stores a string
//             assigned to a binary field; Binary holds at most `size` bytes
//             (255 when size is 0).
// An empty text gives a zero-length value for Text and Memo and null for
// every other type; blanks alone are not a number.
#pragma once

#include <string_view>

#include "jetdb/values/column_type.h"
#include "jetdb/values/field_value.h"

namespace tessaly::jetdb {

// Converts UTF-8 `text` for a column of `column`'s type and size. Throws EngineError when the text
// does not convert (not a number, out of range, text longer than the column, ...); the message
// names the field, its type and the reason.
FieldValue convert_field_text(const ColumnSpec& column, std::string_view text);

// Takes a value's stored bytes as they are for a column of `column`'s type:
// Binary (at most `size` bytes) and Ole any bytes; Guid exactly 16; Single
// exactly 4; Double and DateTime exactly 8 (little-endian IEEE, any bits,
// NaN and infinities included). Throws EngineError for other types and other
// lengths.
FieldValue convert_field_bytes(const ColumnSpec& column, std::string_view bytes);

// The same two conversions into `out`, whose storage is reused; on failure
// `out` is null and empty, and the same EngineError is thrown.
void convert_field_text(const ColumnSpec& column, std::string_view text, FieldValue& out);
void convert_field_bytes(const ColumnSpec& column, std::string_view bytes, FieldValue& out);

// Takes a value as a column of `type` stores it, for a column of that same
// type: Byte, Int, Long and Currency as their little-endian bytes (1, 2, 4,
// 8), Text and Memo as UTF-16LE bytes (an empty text is a zero-length
// value). The value is the one convert_field_text gives for its text: a
// Text value longer than the column throws the same EngineError, and so do
// bytes of another length (odd for text). False, `out` untouched, when
// `column` is of another type than `type` or `type` is none of these.
bool convert_field_stored(const ColumnSpec& column, ColumnType type, std::string_view bytes,
                          FieldValue& out);

// Takes a Text or Memo value as compressed text of one-byte characters only
// (format::jet4::is_one_byte_compressed_text: FF FE, then one byte per
// character), for a column of that same type. The value is the one
// convert_field_text gives for its text, its `bytes` holding the stored form
// as well when encode_jet4_text writes exactly that (field_value.h). Throws
// as convert_field_stored does: for a Text value longer than the column,
// and for bytes not of that form. False, `out` untouched, when `column` is
// of another type than `type` or `type` is neither Text nor Memo.
bool convert_field_compressed_text(const ColumnSpec& column, ColumnType type,
                                   std::string_view bytes, FieldValue& out);

// The type's name as the engine's user interface shows it ("Long Integer").
const char* column_type_name(ColumnType type);

}  // namespace tessaly::jetdb
