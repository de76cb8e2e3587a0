// Long values: memo (long text) and long binary (OLE) values.
//
// The row holds a 12-byte header (format/page_layout.h): the value follows it
// in the row (inline), fills one row of a long-value page, or runs through a chain of
// long-value rows, each starting with a 4-byte link to the next.
//
// Guarantees: the current data page stays in the main buffer and current_page
// is unchanged (long-value pages go through alt_page); a chain that returns to
// a row already read, or that collects the length its header records or
// file.limits.max_long_value_bytes, ends there with what it collected.
#pragma once

#include <cstdint>
#include <string>

#include "reader/jet_file.h"

namespace tessaly::reader {

// Renders the memo value at position/length of the current page into `out`
// as UTF-8. False (and `out` empty) when the value cannot be read: its header
// lies outside the page, or a page of its chain cannot be read. A value of
// stored length 0 is a zero-length text (true, `out` empty).
bool render_memo(JetFile& file, std::int64_t position, std::int64_t length, std::string& out);

// Copies the long binary value at position/length of the current page into
// `out` as its stored bytes, at most the length its header records. False
// (and `out` empty) when the value cannot be read, as for render_memo.
bool read_long_binary(JetFile& file, std::int64_t position, std::int64_t length, std::string& out);

}  // namespace tessaly::reader
