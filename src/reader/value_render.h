// Reading one column value into its slot, and the text each value shows as.
//
// read_value fills a ColumnValue (column_value.h): the types whose text would
// round or lose the value travel as their stored bytes, every other type as
// UTF-8 text. value_text gives the text a value shows as in the preview, the
// dump and every other place that wants text; these texts are part of the
// program's behaviour:
//
//   type      slot     text
//   Boolean   text     "1" when the null-mask bit is set, "0" when clear (never null)
//   Byte      text     decimal, 0..255
//   Int       text     decimal, signed
//   Long      text     decimal, signed
//   Currency  text     at least one integer digit, '.', four decimals ("-1.5000")
//   Numeric   text     sign, then the magnitude zero-padded to `precision` digits
//                      with '.' before the last `scale` digits (exact)
//   Text      text     UTF-8 (Jet 4 UTF-16LE or compressed; Jet 3 code page)
//   Memo      text     long_value.h
//   Single    bytes    about 6 significant digits, trailing zeros trimmed
//   Double    bytes    about 15 significant digits, trailing zeros trimmed
//   DateTime  bytes    "MM/DD/YYYY hh:mm:ss AM" (12-hour clock); "MM/DD/YYYY "
//                      (trailing blank) without a time; "hh:mm:ss AM" alone on
//                      day 0; seconds rounded to the nearest; years 100..9999
//   Binary    bytes    "(binary, N bytes)"; empty for 0 bytes
//   Ole       bytes    "OLE DATA"; empty for 0 bytes
//   Guid      bytes    empty
//   other     null     empty
//
// A null value shows as empty text. A value whose null-mask bit is clear is
// null; so is a value whose bytes do not lie inside the current page or
// whose long-value data cannot be read. A text, memo or binary value present
// with length 0 is a zero-length value, not null.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "format/column_type.h"
#include "reader/column_value.h"
#include "reader/table_def.h"

namespace tessaly::reader {

// Text of every non-empty long binary value.
inline constexpr std::string_view kLongBinaryText = "OLE DATA";

// The form read_value delivers a value in: Text (the table above), or
// Stored, where the types column_value.h names come in their stored form.
enum class ValueForm { Text, Stored };

// Reads one column's value, located at position/length of the current page,
// into `out` (overwritten in place). `is_null` is the null-mask bit read
// clear; for a boolean it is the value false. Null, present and zero-length
// are judged alike in both forms.
void read_value(const ColumnDef& column, JetFile& file, std::int64_t position, std::int64_t length,
                bool is_null, ColumnValue& out, ValueForm form = ValueForm::Text);

// True when read_value would give a non-empty value for the column at
// position/length of the current page, judged without reading it: a Boolean
// (never empty), or a present fixed-length value of the types above that
// lies inside the page. False says nothing (the value may still be
// non-empty).
bool value_surely_present(const ColumnDef& column, const JetFile& file, std::int64_t position,
                          bool is_null);

// The text `value` shows as (table above), in either form.
std::string value_text(const ColumnValue& value);
// The texts of a row's values, in order.
std::vector<std::string> value_texts(const std::vector<ColumnValue>& values);

// Text of a value of the types Byte, Int, Long, Currency, Text and Memo at
// position/length of the current page; empty for other types and for bytes
// that do not lie inside the page.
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
