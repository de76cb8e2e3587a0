// On-disk layout of Jet 4 files (4096-byte pages) beyond what every version
// shares (page_layout.h): data pages, rows, table definitions and Jet 4 text.
// jet_format.h's jet4_format is built from these names. Integers are
// little-endian unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/page_layout.h"

namespace tessaly::format::jet4 {

inline constexpr std::size_t kPageSize = 4096;

// ---------------------------------------------------------------- data page
// | off | size | content                                           |
// | 0   | 1    | kPageTypeData                                     |
// | 1   | 1    | kPageMarker                                       |
// | 2   | 2    | free space                                        |
// | 4   | 4    | owner TDEF page, or "LVAL" on long-value pages    |
// | 8   | 4    | 0                                                 |
// | 12  | 2    | row count                                         |
// | 14  | 2×n  | row offsets; row i spans offset[i]..offset[i-1]-1 |
// Rows are packed downward from the page end (row 0 ends at kPageSize).
inline constexpr std::size_t kDataRowCountOffset = 12;
inline constexpr std::size_t kDataRowTableOffset = 14;

// ---------------------------------------------------------------- rows
// | u16 column count | fixed area | variable data | u16 end of data |
// | u16 variable offsets, last column first | u16 variable count | null mask |
// The fixed area starts right after the column count; fixed-column offsets in
// the TDEF are relative to that start. The EOD/offsets/count trio is left out
// when the table has no variable columns. Null mask: one bit per column
// number, 1 = present (booleans: 1 = true).
inline constexpr std::size_t kRowColumnCountSize = 2;
inline constexpr std::size_t kRowVarEntrySize = 2;

// ---------------------------------------------------------------- TDEF
// Page header: | 02 01 | u16 free space | u32 next TDEF page | then the
// definition; continuation pages repeat the 8-byte header and the definition
// resumes at offset 8.
// | off  | size | content                                         |
// | 0x08 | 4    | definition length (from offset 0, up to FF FF)  |
// | 0x0C | 4    | kTdefMagic                                      |
// | 0x10 | 4    | row count                                       |
// | 0x14 | 4    | last autonumber handed out                      |
// | 0x18 | 1    | 0x01                                            |
// | 0x28 | 1    | table type (0x4E user, 0x53 system)             |
// | 0x29 | 2    | max column number + 1                           |
// | 0x2B | 2    | variable-length column count                    |
// | 0x2D | 2    | column count                                    |
// | 0x2F | 4    | logical index count                             |
// | 0x33 | 4    | real index count                                |
// | 0x37 | 4    | row pointer of the owned-pages map              |
// | 0x3B | 4    | row pointer of the free-space-pages map         |
// | 0x3F | 12×r | per real index: u32 0, u32 row count, u32 0     |
// then 25-byte column blocks, column names (u16 byte length + UTF-16LE),
// 52-byte real index blocks, 28-byte logical index blocks, logical index
// names, per long-value column (u16 number, map pointer owned, map pointer
// free), and FF FF.
inline constexpr std::size_t kTdefFreeSpaceOffset = 2;
inline constexpr std::size_t kTdefLengthOffset = 0x08;
inline constexpr std::size_t kTdefMagicOffset = 0x0C;
inline constexpr std::uint32_t kTdefMagic = 0x659;
inline constexpr std::size_t kTdefRowCountOffset = 0x10;
inline constexpr std::size_t kTdefAutonumberOffset = 0x14;
inline constexpr std::size_t kTdefAutonumberFlagOffset = 0x18;
inline constexpr std::uint8_t kTdefAutonumberFlag = 0x01;
inline constexpr std::size_t kTdefTableTypeOffset = 0x28;
inline constexpr std::uint8_t kTableTypeUser = 0x4E;
inline constexpr std::uint8_t kTableTypeSystem = 0x53;
inline constexpr std::size_t kTdefMaxColumnsOffset = 0x29;
inline constexpr std::size_t kTdefVarColumnsOffset = 0x2B;
inline constexpr std::size_t kTdefColumnCountOffset = 0x2D;
inline constexpr std::size_t kTdefLogicalIndexCountOffset = 0x2F;
inline constexpr std::size_t kTdefRealIndexCountOffset = 0x33;
inline constexpr std::size_t kTdefOwnedMapOffset = 0x37;
inline constexpr std::size_t kTdefFreeMapOffset = 0x3B;
inline constexpr std::size_t kTdefFixedHeaderSize = 0x3F;
inline constexpr std::size_t kTdefIndexRowCountSize = 12;
inline constexpr std::size_t kTdefIndexRowCountValueOffset = 4;
inline constexpr std::uint16_t kTdefEndMarker = 0xFFFF;
// Column and index names: | u16 byte length | UTF-16LE or compressed text |.
inline constexpr std::size_t kNameLengthSize = 2;

// Column block, 25 bytes:
// | 0  | 1 | type            | 11 | 4 | LCID+sort (text) / precision,scale |
// | 1  | 4 | kTdefMagic      | 15 | 1 | flags                              |
// | 5  | 2 | column number   | 16 | 1 | extended flags                     |
// | 7  | 2 | variable index  | 17 | 4 | 0                                  |
// | 9  | 2 | column number   | 21 | 2 | fixed offset                       |
// |    |   | (0 in system tables) | 23 | 2 | length                        |
inline constexpr std::size_t kColumnBlockSize = 25;
inline constexpr std::size_t kColumnMagicOffset = 1;
inline constexpr std::size_t kColumnNumberOffset = 5;
inline constexpr std::size_t kColumnVarIndexOffset = 7;
inline constexpr std::size_t kColumnNumberCopyOffset = 9;
inline constexpr std::size_t kColumnSortOrderOffset = 11;
inline constexpr std::size_t kColumnFlagsOffset = 15;
inline constexpr std::size_t kColumnExtFlagsOffset = 16;
inline constexpr std::size_t kColumnFixedOffsetOffset = 21;
inline constexpr std::size_t kColumnLengthOffset = 23;

// Flags besides kColumnFlagFixed.
inline constexpr std::uint8_t kColumnFlagUpdatable = 0x02;
using format::kColumnFlagAutoGuid;
using format::kColumnFlagAutoLong;
using format::kColumnFlagHyperlink;
// Set on every column of the engine's own tables.
inline constexpr std::uint8_t kColumnFlagSystem = 0x10;
// Set on the security-id columns of the engine's own tables.
inline constexpr std::uint8_t kColumnFlagSystemSid = 0x20;
inline constexpr std::uint8_t kColumnExtCompressedUnicode = 0x01;

// Real index block, 52 bytes:
// | 0  | 4  | kRealIndexMagic                                   |
// | 4  | 30 | 10 × (u16 column number or 0xFFFF, u8 order flag) |
// | 34 | 4  | row pointer of the index's page map               |
// | 38 | 4  | root index page                                   |
// | 42 | 4  | 0                                                 |
// | 46 | 1  | index flags                                       |
// | 47 | 5  | 0                                                 |
inline constexpr std::size_t kRealIndexBlockSize = 52;
inline constexpr std::uint32_t kRealIndexMagic = 0x783;
inline constexpr std::size_t kRealIndexColumnsOffset = 4;
inline constexpr std::size_t kRealIndexMapOffset = 34;
inline constexpr std::size_t kRealIndexRootOffset = 38;
inline constexpr std::size_t kRealIndexFlagsOffset = 46;
using format::kIndexFlagIgnoreNulls;
using format::kIndexFlagRequired;
using format::kIndexFlagUnique;
inline constexpr std::uint8_t kIndexFlagAlways = 0x80;

// Logical index block, 28 bytes:
// | 0  | 4 | kTdefMagic                   | 17 | 4 | other table's TDEF page |
// | 4  | 4 | logical index number         | 21 | 1 | cascade updates         |
// | 8  | 4 | real index number            | 22 | 1 | cascade deletes         |
// | 12 | 1 | relationship side (1/2) or 0 | 23 | 1 | kind: 1 PK, 2 FK, 0     |
// | 13 | 4 | other logical index or -1    | 24 | 4 | 0                       |
inline constexpr std::size_t kLogicalIndexBlockSize = 28;
inline constexpr std::size_t kLogicalIndexNumberOffset = 4;
inline constexpr std::size_t kLogicalIndexRealOffset = 8;
inline constexpr std::size_t kLogicalIndexSideOffset = 12;
inline constexpr std::size_t kLogicalIndexOtherIndexOffset = 13;
inline constexpr std::size_t kLogicalIndexOtherTableOffset = 17;
inline constexpr std::size_t kLogicalIndexCascadeUpdateOffset = 21;
inline constexpr std::size_t kLogicalIndexCascadeDeleteOffset = 22;
inline constexpr std::size_t kLogicalIndexKindOffset = 23;
// What the engine writes into the cascade bytes of an index that is not a
// foreign key.
inline constexpr std::uint8_t kLogicalIndexNoCascade = 0x04;

inline constexpr std::size_t kLongValueMapEntrySize = 10;

// ---------------------------------------------------------------- text
// Stored text is UTF-16LE, or "compressed": these two bytes, then runs of one
// byte per character (high byte 0) and of UTF-16LE units, a
// kCompressionModeSwitch byte switching between them, one-byte runs first.
inline constexpr std::uint8_t kCompressedTextMarker[2] = {0xFF, 0xFE};
inline constexpr std::uint8_t kCompressionModeSwitch = 0x00;

// True when the `size` bytes at `stored` begin with kCompressedTextMarker.
inline bool has_compressed_marker(const std::uint8_t* stored, std::size_t size) {
    return size >= sizeof kCompressedTextMarker && stored[0] == kCompressedTextMarker[0] &&
           stored[1] == kCompressedTextMarker[1];
}

// True when the `size` bytes at `stored` are compressed text made of one-byte
// characters only: the marker, then at least one byte, none of them a mode
// switch. Each byte after the marker is then one character, U+0001..U+00FF.
inline bool is_one_byte_compressed_text(const std::uint8_t* stored, std::size_t size) {
    return size > sizeof kCompressedTextMarker && has_compressed_marker(stored, size) &&
           std::memchr(stored + sizeof kCompressedTextMarker, kCompressionModeSwitch,
                       size - sizeof kCompressedTextMarker) == nullptr;
}

}  // namespace tessaly::format::jet4
