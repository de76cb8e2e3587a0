// On-disk layout facts that are the same in Jet 3 (2048-byte pages) and Jet 4
// (4096-byte pages). What differs by version is in jet_format.h (and, for
// Jet 4, jet4_layout.h). Every offset is a byte offset inside a page, or
// inside one record or row where the comment says so; integers are
// little-endian unless a comment says otherwise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace tessaly::format {

// ---------------------------------------------------------------- page kinds
// First byte of every page except page 0.
inline constexpr std::uint8_t kPageTypeData = 0x01;  // table rows, long-value rows, map rows
inline constexpr std::uint8_t kPageTypeTdef = 0x02;  // table definition
inline constexpr std::uint8_t kPageTypeIndexNode = 0x03;
inline constexpr std::uint8_t kPageTypeIndexLeaf = 0x04;
inline constexpr std::uint8_t kPageTypeUsageBitmap = 0x05;  // bitmap of a reference usage map
// Second byte of data, definition, index and bitmap pages.
inline constexpr std::uint8_t kPageMarker = 0x01;

// ---------------------------------------------------------------- page 0
// | 0x04 | ... | the engine's name, kEngineName, in ASCII                    |
// | 0x14 | u32 | format version: kHeaderVersionJet3 or kHeaderVersionJet4 |
// | 0x18 | ... | masked region: XOR with the RC4 keystream of kHeaderMaskKey |
// | 0x3A | u16 | Jet 3: the sort order's locale id (inside the masked region) |
// | 0x3C | u16 | database code page (inside the masked region)             |
// | 0x6E | u16 | Jet 4: the sort order's locale id (inside the masked region) |
inline constexpr std::size_t kEngineNameOffset = 0x04;
inline constexpr std::string_view kEngineName = "Standard Jet DB";
inline constexpr std::size_t kHeaderVersionOffset = 0x14;
inline constexpr std::uint8_t kHeaderVersionJet3 = 0x00;
inline constexpr std::uint8_t kHeaderVersionJet4 = 0x01;
inline constexpr std::size_t kHeaderMaskedOffset = 0x18;
inline constexpr std::uint8_t kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
inline constexpr std::size_t kHeaderCodePageOffset = 0x3C;
inline constexpr std::size_t kJet3HeaderSortOrderOffset = 0x3A;
inline constexpr std::size_t kJet4HeaderSortOrderOffset = 0x6E;
// The locale id of the General sort order.
inline constexpr std::uint16_t kGeneralSortOrder = 0x0409;

// ---------------------------------------------------------------- definition pages
// | 0 | 02 01 | 2 | version-specific | 4 | u32 next page of the same definition (0 = none) |
// A definition goes on at offset kTdefPageHeaderSize of its next page.
inline constexpr std::size_t kTdefNextPageOffset = 4;
inline constexpr std::size_t kTdefPageHeaderSize = 8;

// ---------------------------------------------------------------- data pages
// | 0 | kPageTypeData | 1 | kPageMarker | 2 | u16 free space |
// | 4 | u32 owner definition page, or kLongValueOwnerTag on long-value pages |
// then the row count and the row offset table (JetFormat::data_row_count_offset).
inline constexpr std::size_t kDataFreeSpaceOffset = 2;
inline constexpr std::size_t kDataOwnerOffset = 4;
inline constexpr std::uint8_t kLongValueOwnerTag[4] = {'L', 'V', 'A', 'L'};
inline constexpr std::size_t kDataRowOffsetSize = 2;
// Whether a page's first bytes mark a page of a table definition.
// REQUIRES: header.size() >= 2.
inline bool is_table_definition_header(std::span<const std::uint8_t> header) {
    return header[0] == kPageTypeTdef && header[1] == kPageMarker;
}

// Whether a page's first bytes mark a data page of a table (long-value
// pages, whose owner field holds kLongValueOwnerTag, are not).
// REQUIRES: header.size() >= kDataOwnerOffset + sizeof kLongValueOwnerTag.
inline bool is_table_data_header(std::span<const std::uint8_t> header) {
    if (header[0] != kPageTypeData || header[1] != kPageMarker) return false;
    return !std::equal(std::begin(kLongValueOwnerTag), std::end(kLongValueOwnerTag),
                       header.begin() + kDataOwnerOffset);
}

// ---------------------------------------------------------------- usage maps
// A map row starts with its type byte.
// Inline (type 0):    | u8 0 | u32 first page | bitmap, bit i => first page + i (LSB first) |
// Reference (type 1): | u8 1 | u32 bitmap page numbers (0 = none) ... |
// A bitmap page: | 05 01 00 00 | bitmap |; bitmap page k of a reference map
// covers (page size - kBitmapPageHeader) x 8 pages from k times that number on.
inline constexpr std::uint8_t kMapTypeInline = 0x00;
inline constexpr std::uint8_t kMapTypeReference = 0x01;
inline constexpr std::size_t kInlineMapStartOffset = 1;
inline constexpr std::size_t kInlineMapBitmapOffset = 5;
inline constexpr std::size_t kReferenceMapPagesOffset = 1;
inline constexpr std::size_t kReferenceMapEntrySize = 4;
inline constexpr std::size_t kBitmapPageHeader = 4;

// ---------------------------------------------------------------- long values
// Header in the row, 12 bytes: | u32 length + kind bits | u8 row, u24 page | u32 0 |,
// followed by the data itself for inline values. Neither kind bit: a chain of
// long-value rows, each starting with a link | u8 next row | u24 next page |
// (page 0 = last part).
inline constexpr std::size_t kLongValueHeaderSize = 12;
inline constexpr std::size_t kLongValueLengthOffset = 0;
inline constexpr std::uint32_t kLongValueInline = 0x80000000u;
inline constexpr std::uint32_t kLongValueSingleRow = 0x40000000u;
inline constexpr std::uint32_t kLongValueChain = 0x00000000u;
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFFu;
inline constexpr std::size_t kLongValuePointerOffset = 4;
inline constexpr std::size_t kChainLinkSize = 4;

// A pointer to a row, as long values and usage-map pointers store it:
// | u8 row number | u24 page |, read as one u32: page << 8 | row.
inline constexpr std::uint32_t make_row_pointer(std::uint32_t page, std::uint8_t row) {
    return (page << 8) | row;
}

// ---------------------------------------------------------------- column descriptors
inline constexpr std::size_t kColumnTypeOffset = 0;        // format::ColumnType
inline constexpr std::size_t kColumnPrecisionOffset = 11;  // numeric columns
inline constexpr std::size_t kColumnScaleOffset = 12;      // numeric columns
// Bits of the descriptor's flags byte (JetFormat::column_flags_offset), the
// same in both versions.
inline constexpr std::uint8_t kColumnFlagFixed = 0x01;
inline constexpr std::uint8_t kColumnFlagAutoLong = 0x04;   // incremental AutoNumber
inline constexpr std::uint8_t kColumnFlagAutoGuid = 0x40;   // replication-id AutoNumber
inline constexpr std::uint8_t kColumnFlagHyperlink = 0x80;  // memo shown as a hyperlink

// ---------------------------------------------------------------- index areas
// A real-index record holds kRealIndexColumnSlots key slots from
// JetFormat::real_index_key_start: | u16 column number or 0xFFFF | u8 order |.
inline constexpr std::size_t kRealIndexColumnSlots = 10;
inline constexpr std::size_t kRealIndexColumnSlotSize = 3;
inline constexpr std::uint16_t kRealIndexUnusedColumn = 0xFFFF;
inline constexpr std::uint8_t kRealIndexAscending = 0x01;
inline constexpr std::uint8_t kRealIndexDescending = 0x00;
// Bits of a real-index record's flags byte (JetFormat::real_index_flags_offset).
inline constexpr std::uint8_t kIndexFlagUnique = 0x01;
inline constexpr std::uint8_t kIndexFlagIgnoreNulls = 0x02;
inline constexpr std::uint8_t kIndexFlagRequired = 0x08;
// Kind byte of an index entry (JetFormat::index_entry_type_offset).
inline constexpr std::uint8_t kLogicalIndexKindPlain = 0;
inline constexpr std::uint8_t kLogicalIndexKindPrimary = 1;
inline constexpr std::uint8_t kLogicalIndexKindForeign = 2;

}  // namespace tessaly::format
