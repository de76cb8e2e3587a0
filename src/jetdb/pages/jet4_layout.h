// The Jet 4 file (4096-byte pages) as the writer produces it. The on-disk
// format itself is described in src/format (page_layout.h for what every
// version shares, jet4_layout.h for Jet 4); this namespace reads those names
// as its own and adds the writer's own: the structure of the files it
// writes, page 0's remaining fields, and its limits. The algorithms use these
// names only. Integers are little-endian unless a comment says otherwise.
//
// File structure written by this library:
//   page 0            database header (partly masked, see header_page.h)
//   page 1            data page: row 0 global page map, row 1 reserved map
//   pages 2..5        TDEFs of MSysObjects (format::kCatalogTdefPage), MSysACEs,
//                     MSysQueries, MSysRelationships
//   further pages     in allocation order: TDEFs of user tables, data pages,
//                     long-value pages, index pages, map pages, bitmap pages
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/jet4_layout.h"
#include "format/page_layout.h"

namespace tessaly::jetdb::layout {

using namespace format;
using namespace format::jet4;

// ---------------------------------------------------------------- file
// Jet 4 files may not reach 2 GiB.
inline constexpr std::uint64_t kMaxFileBytes = 2ull * 1024 * 1024 * 1024;

inline constexpr std::uint32_t kHeaderPage = 0;
inline constexpr std::uint32_t kGlobalMapPage = 1;

// ---------------------------------------------------------------- page 0
// | off  | size | content                                                  |
// | 0x00 | 4    | 00 01 00 00                                              |
// | 0x04 | 16   | "Standard Jet DB" + NUL                                  |
// | 0x14 | 1    | format version, 1 = Jet 4                                |
// | 0x18 | 128  | masked region (XOR with RC4 keystream of kHeaderMaskKey) |
// | 0x98 | 4    | u32 kHeaderUnmaskedConstant                              |
// | 0x9C | 4    | "4.0" + NUL                                              |
// | 0xE00| 512  | 256 u16 words kHeaderTrailerWord                         |
// Inside the masked region (absolute offsets, before masking):
// | 0x18 | 24   | six u32 constants kHeaderMaskedConstants                 |
// | 0x3C | 2    | default code page                                        |
// | 0x3E | 4    | database key (0 = pages not encoded)                     |
// | 0x42 | 40   | password area, XOR with the creation-date mask           |
// | 0x6A | 4    | engine build number                                      |
// | 0x6E | 4    | default sort order: u16 LCID, u8 0, u8 sort version      |
// | 0x72 | 8    | creation date, OLE automation double                     |
inline constexpr std::size_t kHeaderMaskedLength = 128;
inline constexpr std::uint32_t kHeaderMaskedConstants[6] = {0x100, 0x101, 2, 3, 4, 5};
inline constexpr std::size_t kHeaderDatabaseKeyOffset = 0x3E;
inline constexpr std::size_t kHeaderPasswordOffset = 0x42;
inline constexpr std::size_t kHeaderPasswordLength = 40;
inline constexpr std::size_t kHeaderEngineBuildOffset = 0x6A;
inline constexpr std::size_t kHeaderSortOrderOffset = 0x6E;
inline constexpr std::size_t kHeaderCreationDateOffset = 0x72;
inline constexpr std::size_t kHeaderUnmaskedConstantOffset = 0x98;
inline constexpr std::uint32_t kHeaderUnmaskedConstant = 0x654;
inline constexpr std::size_t kHeaderEngineVersionOffset = 0x9C;
inline constexpr char kHeaderEngineVersion[] = "4.0";  // written with its NUL
inline constexpr std::size_t kHeaderTrailerOffset = 0xE00;
inline constexpr std::size_t kHeaderTrailerWords = 256;
inline constexpr std::uint16_t kHeaderTrailerWord = 0x0100;
inline constexpr std::uint16_t kHeaderTrailerFirstWord = 0x0101;
// The newest Jet 4.0 engine build seen in Access-made files.
inline constexpr std::uint32_t kEngineBuildNumber = 9756;
inline constexpr std::uint16_t kCodePage1252 = 1252;
inline constexpr std::uint16_t kLcidEnglishUs = 0x0409;
inline constexpr std::uint8_t kSortVersionGeneral = 0;

// ---------------------------------------------------------------- data pages
inline constexpr std::size_t kDataMaxRowsPerPage = 255;

// ---------------------------------------------------------------- rows
inline constexpr std::size_t kMaxRowSize = 4060;

// ---------------------------------------------------------------- usage maps
// The writer's map rows are kMapRowSize bytes: an inline map's bitmap covers
// kInlineMapPages pages; a reference map has kReferenceMapSlots bitmap pages.
inline constexpr std::size_t kMapRowSize = 69;
inline constexpr std::size_t kInlineMapBitmapBytes = kMapRowSize - kInlineMapBitmapOffset;
inline constexpr std::uint32_t kInlineMapPages = kInlineMapBitmapBytes * 8;
inline constexpr std::size_t kReferenceMapSlots =
    (kMapRowSize - kReferenceMapPagesOffset) / kReferenceMapEntrySize;
inline constexpr std::uint32_t kPagesPerBitmapPage = (kPageSize - kBitmapPageHeader) * 8;
// The global map on page 1 is an inline map whose bitmap grows with the file
// (never shorter than an ordinary inline map); bit = 1 means "page free".
inline constexpr std::size_t kGlobalMapRow = 0;
inline constexpr std::size_t kGlobalMapGranule = 4;  // bitmap length is a multiple of this

// The largest global-map row page 1 can hold next to its second (reserved) row,
// and the pages such a row describes.
inline constexpr std::size_t kGlobalMapMaxRow =
    kPageSize - kDataRowTableOffset - 2 * kDataRowOffsetSize - kMapRowSize;
inline constexpr std::uint64_t kGlobalInlinePages = (kGlobalMapMaxRow - kInlineMapBitmapOffset) * 8;

// ---------------------------------------------------------------- long values
// The longest value the engine keeps in the row itself (when the row has room).
inline constexpr std::size_t kMaxInlineLongValue = 64;
// The largest LVAL row the engine writes: a page's room less 4 bytes it keeps free.
inline constexpr std::size_t kMaxLongValueRow = 4076;
inline constexpr std::size_t kMaxChainPart = kMaxLongValueRow - kChainLinkSize;

}  // namespace tessaly::jetdb::layout
