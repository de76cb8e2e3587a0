// Layout facts only the reader uses, and the reader's safety bounds. The
// format itself is described in src/format: page_layout.h (what every version
// shares), jet_format.h (what differs by version), jet4_layout.h (Jet 4).
//
// Page 0: a version field other than 0 or 1 is decided by signature.
// Definition page (Jet 4): u32 definition length over all its pages at
// format::jet4::kTdefLengthOffset (not 0 on a sound page).
// Data page row offset entry: low 13 bits = row start, 0x4000 = not a row of
// its own, 0x8000 = deleted.
// Long value header: the reader takes the length's low 16 bits only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/page_layout.h"

namespace tessaly::reader {

// Both page buffers are always this large, whatever the version.
inline constexpr std::size_t kPageBufferSize = 4096;

inline constexpr int kDefaultCodePage = 1252;

// Version decided by signature when the header's version is unknown: a Jet 3
// definition page carries "VC" (0x4356) at offset 2. Probed on pages 4 and 2,
// counted in 2048-byte pages.
inline constexpr std::int64_t kJet3SignatureOffset = 2;
inline constexpr std::int32_t kJet3Signature = 0x4356;
inline constexpr std::int64_t kSignatureProbePages[2] = {4, 2};

inline constexpr std::int64_t kJet4DefinitionLengthMax = 1 << 20;  // far above any real definition

// Data pages.
inline constexpr std::uint32_t kRowStartMask = 0x1FFF;
inline constexpr std::uint32_t kLongValueRowStartMask = 0x0FFF;
inline constexpr std::uint32_t kRowLookupFlag = 0x4000;
inline constexpr std::uint32_t kRowDeletedFlag = 0x8000;
// Access marks the entry of a record it deletes with both flag bits; an entry
// with 0x4000 alone is an overflow pointer, one with 0x8000 alone the row an
// overflow pointer leads to.
inline constexpr std::uint32_t kRowDeletedMark = kRowLookupFlag | kRowDeletedFlag;
// An overflow pointer's bytes: u8 row number, u24 page number.
inline constexpr std::int64_t kOverflowPointerSize = 4;
inline constexpr std::int64_t kOverflowPointerPageOffset = 1;
// Row keys page * kRowKeySpan + row are unique: rows are numbered below it.
inline constexpr std::int64_t kRowKeySpan = 1024;
inline constexpr std::int32_t kMaxRowNumber = 1000;
inline constexpr std::int32_t kMaxRowSize = 0x4000;

// Usage maps.
inline constexpr std::int32_t kMaxUsageMapLength = 2048;

// Long values.
inline constexpr std::uint32_t kMemoLengthBits = 0xFFFF;

// Safety bounds against damaged counts and lengths.
inline constexpr int kMaxColumns = 256;                  // values per row, columns per table
inline constexpr int kMaxIndexes = 256;                  // index entries and real indexes per table
inline constexpr std::int32_t kMaxJet4NameLength = 512;  // longer name = damaged name area
inline constexpr std::size_t kMaxColumnNameChars = 259;
inline constexpr std::size_t kMaxIndexNameChars = 256;
inline constexpr std::size_t kDefaultMaxLongValueBytes = 64u << 20;  // 64 MiB per memo
inline constexpr std::string_view kRepairedFieldName = "RepairedField";

}  // namespace tessaly::reader
