// Turning stored text into UTF-8.
//
// Jet 4 keeps text as UTF-16LE, or "compressed": the marker FF FE, then runs of
// one byte per character (high byte 0) and of two-byte UTF-16LE units; a 0x00
// byte switches between the two, starting with one-byte runs. Jet 3 keeps
// 8-bit text in the database's code page.
//
// Every function here reads only inside the view it is given and keeps every
// character: unpaired UTF-16 surrogates become U+FFFD, a byte the code page
// does not define becomes the character with that byte's number.
#pragma once

#include <memory>
#include <string>

#include "common/le.h"

namespace tessaly::reader {

// The form decoded Jet 4 text is wanted in. Stored: as Utf16Le, except that
// compressed text of one-byte characters only stays as it is stored
// (decode_text_stored).
enum class TextForm { Utf8, Utf16Le, Stored };

// Jet 4 text (UTF-16LE or compressed) into UTF-8, replacing `out`. The text
// ends early at a U+0000 character; an odd trailing byte is ignored.
void decode_text(ByteView source, std::string& out);
std::string decode_text(ByteView source);
// The same text as UTF-16LE bytes, replacing `out`: the UTF-16 form of what
// decode_text gives (unpaired surrogates already U+FFFD), two bytes a unit.
void decode_text_utf16(ByteView source, std::string& out);
// Jet 4 text for copying, replacing `out`: when `source` is compressed text
// of one-byte characters only (format::jet4::is_one_byte_compressed_text),
// its stored bytes as they are, and true; otherwise what decode_text_utf16
// gives, and false. Both stand for the text decode_text gives.
bool decode_text_stored(ByteView source, std::string& out);
// Plain UTF-16LE units (every one, U+0000 included; no compression marker)
// into UTF-8, replacing `out`, with the same repairs; an odd trailing byte
// is ignored. Gives back the text decode_text_utf16 was given.
void decode_utf16le(ByteView source, std::string& out);

// For a text cut short: the length of the longest prefix of `source` that
// ends at a character boundary. Jet 4 text (as decode_text reads it): not
// inside a UTF-16 unit nor between the two units of a surrogate pair. 8-bit
// text in `code_page`: not after the lead byte of a double-byte character
// (code pages 932, 936, 949, 950; every other code page is single-byte).
std::size_t jet4_text_boundary(ByteView source);
std::size_t code_page_text_boundary(ByteView source, int code_page);

// Converts 8-bit text in a Windows code page into UTF-8. Double-byte code
// pages (932, 936, 949, 950) are supported. Not thread-safe: one decoder per
// thread (each JetFile owns its own).
class CodePageDecoder {
  public:
    // Unknown code pages fall back to Windows-1252.
    explicit CodePageDecoder(int code_page);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    int code_page() const { return code_page_; }
    // Replaces `out` with the UTF-8 form of `source`, ending early at a zero byte.
    void decode(ByteView source, std::string& out);

  private:
    struct Converter;
    int code_page_;
    std::unique_ptr<Converter> converter_;
};

}  // namespace tessaly::reader
