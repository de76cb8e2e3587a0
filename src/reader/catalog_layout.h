// The catalog table (the system table whose definition starts on page 2): its
// columns, and the fixed positions of a catalog row for reading it without a
// definition.
//
// Catalog columns, looked up by name; when a name cannot be read the column is
// taken from its usual position in the column list:
//   value         column   Jet 4 slot  Jet 3 slot  decoding
//   object type   "Type"   16          3           decimal; low 7 bits
//   object id     "Id"     6           0           decimal; low 24 bits = definition page
//   object name   "Name"   11          2           text
//   object flags  "Flags"  (by name only)          decimal, 32 bits
//   properties    "LvProp" (by name only)          long binary bytes
//
// A catalog row as the raw scan reads it without a definition, relative to the
// row base b (b = row start for Jet 3, row start + 1 for Jet 4, because a Jet 4
// row begins with a two-byte column count and a Jet 3 row with a one-byte one):
//   b + 1    u16  low 16 bits of the object id (the definition page)
//   b + 9    u8   object type (low 7 bits used)
//   b + 31   ...  object name: the first variable-length value after the
//                 30-byte fixed area (Jet 4: two bytes per character)
// Row offset entries are read and bounded by reader/row_table.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaly::reader {

// Catalog column names and their usual slots.
inline constexpr std::string_view kCatalogTypeColumn = "Type";
inline constexpr std::string_view kCatalogIdColumn = "Id";
inline constexpr std::string_view kCatalogNameColumn = "Name";
// Looked up by name only (no usual slot): the object's flags (decimal) and its
// property blob (long binary).
inline constexpr std::string_view kCatalogFlagsColumn = "Flags";
inline constexpr std::string_view kCatalogPropertiesColumn = "LvProp";
struct CatalogSlots {
    int type, id, name;
};
inline constexpr CatalogSlots kJet4CatalogSlots{16, 6, 11};
inline constexpr CatalogSlots kJet3CatalogSlots{3, 0, 2};

// Raw catalog rows.
inline constexpr std::int64_t kJet4RowBaseAdjust = 1;
inline constexpr std::int64_t kRawIdOffset = 1;
inline constexpr std::int64_t kRawTypeOffset = 9;
inline constexpr std::int64_t kRawNameOffset = 31;
// Longest name kept by the raw scan, in characters.
inline constexpr std::size_t kMaxScannedNameChars = 257;
// Longest stored name accepted when a name is cut by its row's offset table,
// in bytes (Jet names have at most 64 characters; generous for damaged files).
inline constexpr std::int64_t kMaxStoredNameBytes = 2 * kMaxScannedNameChars;

}  // namespace tessaly::reader
