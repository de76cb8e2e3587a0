// Long values: memo (long text) and long binary (OLE) values.
//
// The row holds a 12-byte header (format/page_layout.h): the value follows it
// in the row (inline), fills one row of a long-value page, or runs through a chain of
// long-value rows, each starting with a 4-byte link to the next.
//
// Guarantees: the current data page stays in the main buffer and current_page
// is unchanged (long-value pages go through alt_page); a chain that collects
// the length its header records or file.limits.max_long_value_bytes ends
// there. A chain breaks at a page that cannot be read or is no long-value
// page (LVAL at offset 4), at a row whose bounds hold no link, and where it
// returns to a row already read: the value keeps what was read before the
// break (a text cut at its last whole character) and is partial, as is one
// whose rows hold fewer bytes than its header records.
#pragma once

#include <cstdint>
#include <string>

#include "reader/jet_file.h"
#include "reader/text_decode.h"

namespace tessaly::reader {

// Renders the memo value at position/length of the current page into `out`
// as UTF-8. False (and `out` empty) when the value cannot be read: its header
// lies outside the page, or its chain breaks before any byte. A value of
// stored length 0 is a zero-length text (true, `out` empty). `*partial`, when
// given, tells whether the text is only the readable part of the value.
// With `form` Utf16Le a Jet 4 memo comes as UTF-16LE bytes instead
// (decode_text_utf16); with Stored as decode_text_stored gives it, and
// `*compressed`, when given, tells whether it is the stored compressed form.
// Jet 3 memos always come as UTF-8. `*compressed` is false whenever the
// value is not in the stored compressed form.
bool render_memo(JetFile& file, std::int64_t position, std::int64_t length, std::string& out,
                 bool* partial = nullptr, TextForm form = TextForm::Utf8,
                 bool* compressed = nullptr);

// Copies the long binary value at position/length of the current page into
// `out` as its stored bytes, at most the length its header records. False
// (and `out` empty) when the value cannot be read, as for render_memo;
// `*partial` as for render_memo.
bool read_long_binary(JetFile& file, std::int64_t position, std::int64_t length, std::string& out,
                      bool* partial = nullptr);

}  // namespace tessaly::reader
