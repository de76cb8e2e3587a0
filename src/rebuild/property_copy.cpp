/*
 * Converts a stored property blob into the Jet 4 form the destination writes. The blob is parsed
 * and checked for plausibility, and yields an empty result when either step fails. A blob already
 * in Jet 4 form is returned unchanged. Otherwise its names, block names and text values are
 * re-encoded from the file's 8-bit code page into UTF-16LE before the blob is encoded again.
 */
#include "rebuild/property_copy.h"

#include "format/column_type.h"
#include "format/property_blob.h"
#include "jetdb/text/text_codec.h"

namespace tessaly::rebuild {
namespace {

// 8-bit text in the file's code page as UTF-16LE bytes.
std::string wide(reader::JetFile& file, const std::string& narrow) {
    // Two steps: the file's code page to UTF-8 through the reader, then UTF-8 to UTF-16 units
    // written low byte first, so 'A' (0x0041) becomes the bytes 0x41 0x00.
    std::string utf8;
    file.decode_8bit_text(
        ByteView(reinterpret_cast<const std::uint8_t*>(narrow.data()), narrow.size()), utf8);
    std::string out;
    for (char16_t unit : jetdb::utf8_to_utf16(utf8)) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

bool is_text_type(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(format::ColumnType::Text) ||
           type == static_cast<std::uint8_t>(format::ColumnType::Memo);
}

// A blob whose every entry has a type and a name: what damage leaves rarely is.
bool plausible(const format::PropertyBlob& blob) {
    // Names are counted across every name chunk, so each entry's name_index is checked against the
    // blob's whole name table rather than its own chunk.
    std::size_t names = 0;
    for (const format::PropertyChunk& chunk : blob.chunks)
        if (chunk.kind == format::kPropertyChunkNames) names += chunk.names.size();
    for (const format::PropertyChunk& chunk : blob.chunks) {
        for (const format::PropertyEntry& e : chunk.entries) {
            const auto type = static_cast<format::ColumnType>(e.type);
            const bool known =
                (type >= format::ColumnType::Boolean && type <= format::ColumnType::Memo) ||
                type == format::ColumnType::Guid || type == format::ColumnType::Numeric;
            if (!known || e.name_index >= names) return false;
        }
    }
    return true;
}

}  // namespace

std::string jet4_property_blob(reader::JetFile& file, std::string_view stored) {
    std::optional<format::PropertyBlob> blob = format::parse_property_blob(stored);
    if (!blob || !plausible(*blob)) return {};
    if (blob->jet4) return std::string(stored);
    for (format::PropertyChunk& chunk : blob->chunks) {
        for (std::string& name : chunk.names)
            name = wide(file, name);
        chunk.block_name = wide(file, chunk.block_name);
        for (format::PropertyEntry& e : chunk.entries)
            if (is_text_type(e.type)) e.value = wide(file, e.value);
    }
    blob->jet4 = true;
    return format::encode_property_blob(*blob);
}

}  // namespace tessaly::rebuild
