// Rendering one column value as text.
//
// Every value the reader delivers is UTF-8 text; its format is what the
// rebuilt database receives, so the texts below are part of the program's
// behaviour:
//
//   type      stored value             text
//   Boolean   the null-mask bit        "1" when set, "0" when clear
//   Byte      u8                       decimal, 0..255
//   Int       i16                      decimal, signed
//   Long      i32                      decimal, signed
//   Currency  i64 ten-thousandths      at least one integer digit, '.', four decimals ("-1.5000")
//   Single    IEEE single              about 6 significant digits, trailing zeros trimmed
//   Double    IEEE double              about 15 significant digits, trailing zeros trimmed
//   DateTime  IEEE double, days since 1899-12-30
//                                      "MM/DD/YYYY hh:mm:ss AM" (12-hour clock); "MM/DD/YYYY "
//                                      (trailing blank) without a time; "hh:mm:ss AM" alone on
//                                      day 0; seconds rounded to the nearest; years 100..9999
//   Binary    binary                   always empty
//   Text      text                     UTF-8 (Jet 4 UTF-16LE or compressed; Jet 3 code page)
//   Ole       long binary              "OLE DATA"
//   Memo      memo                     long_value.h
//   Numeric   17 bytes                 sign, then the magnitude zero-padded to `precision`
//                                      digits with '.' before the last `scale` digits
//   other                              empty
//
// A null value (other than a boolean), a value of length 0 and a value whose
// bytes do not lie inside the current page all render as empty text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "format/column_type.h"
#include "reader/table_def.h"

namespace tessaly::reader {

// Text of every non-empty long binary value.
inline constexpr std::string_view kLongBinaryText = "OLE DATA";

// Renders one column's value, located in the current page, into `out`.
void render_column(const ColumnDef& column, JetFile& file, std::int64_t position,
                   std::int64_t length, bool is_null, std::string& out);

// Text of a value of the types Byte to Memo at position/length of the current page.
void render_value(format::ColumnType type, JetFile& file, std::int64_t position,
                  std::int64_t length, std::string& out);
void render_numeric(JetFile& file, std::int64_t position, std::int32_t precision,
                    std::int32_t scale, std::string& out);
void render_money(JetFile& file, std::int64_t position, std::string& out);
void render_datetime(JetFile& file, std::int64_t position, std::string& out);

// The formatting rules, free of pages.
std::string format_money(std::int64_t ten_thousandths);
// `single` selects the Single rule (6 digits, exponent rounded to single precision).
std::string format_float(double x, bool single);
std::string format_datetime(double days);
// The calendar fields of a date/time value by format_datetime's rules
// (seconds rounded to the nearest, years 100..9999), with tm_wday and tm_yday
// set; false outside that range or for a value that is not finite.
bool datetime_fields(double days, std::tm& out);
// A date/time value formatted by strftime(3) `format` (C locale names);
// empty when datetime_fields answers false or the text would be empty.
std::string format_datetime_as(double days, const std::string& format);
std::string format_numeric(bool negative, unsigned __int128 magnitude, std::int32_t precision,
                           std::int32_t scale);

}  // namespace tessaly::reader
