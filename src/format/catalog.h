// The catalog (MSysObjects): where its definition lies and what its Type and
// Id columns mean.
#pragma once

#include <cstdint>

namespace tessaly::format {

// Page of the catalog's table definition, in every version.
inline constexpr std::int64_t kCatalogTdefPage = 2;
// The system tables every file is created with have their definitions on the
// pages from the catalog's up to this one (the catalog, access control, saved
// queries, relationships).
inline constexpr std::int64_t kLastSystemTdefPage = 5;

// MSysObjects.Type values; the low 7 bits of a stored type are the kind.
inline constexpr std::int16_t kObjectTypeTable = 1;
inline constexpr std::int16_t kObjectTypeDatabase = 2;
inline constexpr std::int16_t kObjectTypeContainer = 3;
inline constexpr std::int16_t kObjectTypeQuery = 5;
inline constexpr std::int16_t kObjectTypeRelationship = 8;
inline constexpr std::int32_t kObjectTypeMask = 0x7F;

// A table's MSysObjects.Id holds its definition page in the low 24 bits.
inline constexpr std::int64_t kObjectIdPageMask = 0xFFFFFF;

}  // namespace tessaly::format
