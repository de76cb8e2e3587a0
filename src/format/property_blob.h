// Property blobs: the bytes of a catalog row's LvProp value, which hold an
// object's properties (caption, description, format, default value,
// validation rule and text, input mask, decimal places, lookup settings,
// Required, AllowZeroLength ...) and those of its columns.
//
// Layout (integers little-endian):
//   prefix   "MR2\0" (Jet 4) or "KKD\0" (Jet 3)
//   chunks   | u32 chunk length, these 6 bytes included | u16 kind | body |
//     kind 0x80, names: { u16 byte length, name } to the chunk's end
//     kind 0x00 (the object) and 0x01 (one column), a property block:
//              | u32 block head length (6 + name bytes) | u16 name byte length | name |
//              (empty name for the object, else the column's name), then
//              entries to the chunk's end:
//              | u16 entry length | u8 DDL flag | u8 data type | u16 name index |
//              | u16 value length | value |
//     other kinds: kept as they are
// Names and text values (data types Text and Memo) are UTF-16LE in Jet 4
// and 8-bit text in the database's code page in Jet 3; data types are the
// column type codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::format {

inline constexpr std::string_view kJet4PropertyPrefix{"MR2\0", 4};
inline constexpr std::string_view kJet3PropertyPrefix{"KKD\0", 4};
inline constexpr std::uint16_t kPropertyChunkNames = 0x80;
inline constexpr std::uint16_t kPropertyChunkObject = 0x00;
inline constexpr std::uint16_t kPropertyChunkColumn = 0x01;

struct PropertyEntry {
    std::uint8_t ddl = 0;  // set for properties the engine itself defines
    std::uint8_t type = 0;
    std::uint16_t name_index = 0;  // into the names chunk
    std::string value;             // stored bytes
};

struct PropertyChunk {
    std::uint16_t kind = 0;
    std::vector<std::string> names;      // kPropertyChunkNames: stored bytes of each name
    std::string block_name;              // object and column chunks: stored bytes
    std::vector<PropertyEntry> entries;  // object and column chunks
    std::string body;                    // any other kind: the bytes after the kind
};

struct PropertyBlob {
    bool jet4 = true;
    std::vector<PropertyChunk> chunks;
};

// Parses a blob; nullopt when the prefix is neither version's or a length
// leaves its chunk, block or entry.
std::optional<PropertyBlob> parse_property_blob(std::string_view bytes);

// The blob's bytes, with the prefix of blob.jet4 and every length computed
// from the parts.
std::string encode_property_blob(const PropertyBlob& blob);

}  // namespace tessaly::format
