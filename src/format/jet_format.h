// Per-version constants of the Jet file layout.
//
// A JetFormat is chosen once when a file is opened (jet3_format for 2048-byte
// pages, jet4_format for 4096-byte pages) and never changes afterwards. Every
// offset is a byte offset inside a page, or inside one descriptor or record
// where the comment says so. Facts every version shares are in
// page_layout.h; jet4_layout.h describes Jet 4 in full.
#pragma once

#include <cstdint>

#include "format/jet4_layout.h"

namespace tessaly::format {

struct JetFormat {
    std::uint32_t page_size;                     // page n starts at n x page_size
    std::uint16_t data_row_count_offset;         // data page: u16 row count, entries follow
    std::uint16_t tdef_row_count_offset;         // definition: u32 row count
    std::uint16_t tdef_column_count_offset;      // definition: u16 column count
    std::uint16_t tdef_index_count_offset;       // definition: u32 index entry count
    std::uint16_t tdef_real_index_count_offset;  // definition: u32 real index count
    std::uint16_t tdef_usage_map_offset;         // definition: row byte + u24 page of the usage map
    std::uint16_t tdef_first_page_offset;        // (kept for completeness)
    std::uint16_t tdef_index_start_offset;       // definition: real-index headers, then columns
    std::uint16_t real_index_entry_size;         // one real-index header
    std::uint16_t column_flags_offset;           // descriptor: flags (kColumnFlagFixed)
    std::uint16_t column_size_offset;            // descriptor: u16 size in bytes
    std::uint16_t column_number_offset;          // descriptor: column number (low byte used)
    std::uint16_t column_entry_size;             // one column descriptor
    std::uint16_t tdef_free_map_offset;          // definition: row byte + u24 page of the free map
    std::uint16_t column_var_index_offset;       // descriptor: u16 place among variable columns
    std::uint16_t column_fixed_offset_offset;    // descriptor: u16 offset in the fixed area
    std::uint16_t column_second_number_offset;   // (kept for completeness)
    std::uint16_t row_column_count_width;        // a row starts with its column count
    std::uint16_t name_length_width;             // a name starts with its byte length
    std::uint16_t real_index_record_size;        // real-index record in the index area
    std::uint16_t real_index_key_start;          // first key slot inside that record
    std::uint16_t real_index_flags_offset;       // record: flags (kIndexFlag...)
    std::uint16_t index_entry_size;              // index entry in the index area
    std::uint16_t index_entry_number_offset;     // entry: u16 real-index number
    std::uint16_t index_entry_type_offset;       // entry: kind byte (kLogicalIndexKind...)
};

inline constexpr JetFormat jet4_format{
    .page_size = jet4::kPageSize,
    .data_row_count_offset = jet4::kDataRowCountOffset,
    .tdef_row_count_offset = jet4::kTdefRowCountOffset,
    .tdef_column_count_offset = jet4::kTdefColumnCountOffset,
    .tdef_index_count_offset = jet4::kTdefLogicalIndexCountOffset,
    .tdef_real_index_count_offset = jet4::kTdefRealIndexCountOffset,
    .tdef_usage_map_offset = jet4::kTdefOwnedMapOffset,
    .tdef_first_page_offset = jet4::kTdefOwnedMapOffset + 1,
    .tdef_index_start_offset = jet4::kTdefFixedHeaderSize,
    .real_index_entry_size = jet4::kTdefIndexRowCountSize,
    .column_flags_offset = jet4::kColumnFlagsOffset,
    .column_size_offset = jet4::kColumnLengthOffset,
    .column_number_offset = jet4::kColumnNumberOffset,
    .column_entry_size = jet4::kColumnBlockSize,
    .tdef_free_map_offset = jet4::kTdefFreeMapOffset,
    .column_var_index_offset = jet4::kColumnVarIndexOffset,
    .column_fixed_offset_offset = jet4::kColumnFixedOffsetOffset,
    .column_second_number_offset = jet4::kColumnNumberCopyOffset,
    .row_column_count_width = jet4::kRowColumnCountSize,
    .name_length_width = jet4::kNameLengthSize,
    .real_index_record_size = jet4::kRealIndexBlockSize,
    .real_index_key_start = jet4::kRealIndexColumnsOffset,
    .real_index_flags_offset = jet4::kRealIndexFlagsOffset,
    .index_entry_size = jet4::kLogicalIndexBlockSize,
    .index_entry_number_offset = jet4::kLogicalIndexRealOffset,
    .index_entry_type_offset = jet4::kLogicalIndexKindOffset,
};

inline constexpr JetFormat jet3_format{
    .page_size = 2048,
    .data_row_count_offset = 8,
    .tdef_row_count_offset = 12,
    .tdef_column_count_offset = 25,
    .tdef_index_count_offset = 27,
    .tdef_real_index_count_offset = 31,
    .tdef_usage_map_offset = 35,
    .tdef_first_page_offset = 36,
    .tdef_index_start_offset = 43,
    .real_index_entry_size = 8,
    .column_flags_offset = 13,
    .column_size_offset = 16,
    .column_number_offset = 1,
    .column_entry_size = 18,
    .tdef_free_map_offset = 39,
    .column_var_index_offset = 3,
    .column_fixed_offset_offset = 14,
    .column_second_number_offset = 5,
    .row_column_count_width = 1,
    .name_length_width = 1,
    .real_index_record_size = 39,
    .real_index_key_start = 0,
    .real_index_flags_offset = 38,
    .index_entry_size = 20,
    .index_entry_number_offset = 4,
    .index_entry_type_offset = 19,
};

}  // namespace tessaly::format
