/*
 * Parses a property blob into chunks and encodes chunks back into bytes. parse_property_blob walks
 * the blob chunk by chunk. It splits names chunks into names, hands object and column chunks to
 * parse_block, and keeps other kinds as raw body bytes. A Cursor bounds every read to one chunk's
 * range, and any length that disagrees with the bytes rejects the whole blob. encode_property_blob
 * writes the parts back and recomputes every length, so re-encoding a parsed blob reproduces its
 * bytes.
 */
#include "format/property_blob.h"

namespace tessaly::format {
namespace {

constexpr std::size_t kPrefixSize = 4;
constexpr std::size_t kChunkHeadSize = 6;  // u32 length, u16 kind
constexpr std::size_t kBlockHeadSize = 6;  // u32 head length, u16 name length
constexpr std::size_t kEntryHeadSize =
    8;  // u16 length, u8 DDL, u8 type, u16 name, u16 value length

// A read position moving forward through bytes_ within [at_, end_). A read that would pass end_
// fails and leaves the position unchanged.
class Cursor {
  public:
    Cursor(std::string_view bytes, std::size_t at, std::size_t end)
        : bytes_(bytes), at_(at), end_(end) {}
    bool done() const { return at_ >= end_; }
    std::size_t at() const { return at_; }
    // Reads `width` bytes little-endian: bytes 34 12 with width 2 give 0x1234.
    std::optional<std::uint32_t> uint(std::size_t width) {
        if (end_ - at_ < width) return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v |= std::uint32_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
        at_ += width;
        return v;
    }
    std::optional<std::string> take(std::size_t n) {
        if (end_ - at_ < n) return std::nullopt;
        std::string s(bytes_.substr(at_, n));
        at_ += n;
        return s;
    }

  private:
    std::string_view bytes_;
    std::size_t at_, end_;
};

// Appends the low `width` bytes of v, least significant first, which is the inverse of
// Cursor::uint.
void put(std::string& out, std::uint32_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// Reads a property block from the chunk body into chunk. The stored head length must be 6 plus the
// name length: a column named "ab" has head 8. Entries then fill the rest of the chunk exactly,
// and a partial entry at its end fails.
bool parse_block(Cursor& c, PropertyChunk& chunk) {
    const auto head = c.uint(4);
    const auto name_length = c.uint(2);
    if (!head || !name_length || *head != kBlockHeadSize + *name_length) return false;
    auto name = c.take(*name_length);
    if (!name) return false;
    chunk.block_name = std::move(*name);
    while (!c.done()) {
        const std::size_t start = c.at();
        const auto length = c.uint(2);
        const auto ddl = c.uint(1), type = c.uint(1), name_index = c.uint(2);
        const auto value_length = c.uint(2);
        // Each entry's own length must count its 8 head bytes plus the value: a 4-byte value needs
        // length 12.
        if (!length || !ddl || !type || !name_index || !value_length ||
            *length != kEntryHeadSize + *value_length)
            return false;
        auto value = c.take(*value_length);
        if (!value || c.at() - start != *length) return false;
        chunk.entries.push_back({static_cast<std::uint8_t>(*ddl), static_cast<std::uint8_t>(*type),
                                 static_cast<std::uint16_t>(*name_index), std::move(*value)});
    }
    return true;
}

}  // namespace

// An empty chunk list is valid: a blob of only the 4-byte prefix parses to no chunks.
std::optional<PropertyBlob> parse_property_blob(std::string_view bytes) {
    PropertyBlob blob;
    if (bytes.starts_with(kJet4PropertyPrefix))
        blob.jet4 = true;
    else if (bytes.starts_with(kJet3PropertyPrefix))
        blob.jet4 = false;
    else
        return std::nullopt;
    std::size_t at = kPrefixSize;
    while (at < bytes.size()) {
        Cursor head(bytes, at, bytes.size());
        const auto length = head.uint(4);
        const auto kind = head.uint(2);
        // A chunk length of at least the 6 head bytes guarantees `at` advances each pass, and the
        // upper bound keeps the chunk inside the blob.
        if (!kind || *length < kChunkHeadSize || *length > bytes.size() - at) return std::nullopt;
        PropertyChunk chunk;
        chunk.kind = static_cast<std::uint16_t>(*kind);
        Cursor body(bytes, at + kChunkHeadSize, at + *length);
        if (chunk.kind == kPropertyChunkNames) {
            while (!body.done()) {
                const auto n = body.uint(2);
                // A missing length or a name running past the chunk's end rejects the blob.
                auto name = n ? body.take(*n) : std::nullopt;
                if (!name) return std::nullopt;
                chunk.names.push_back(std::move(*name));
            }
        } else if (chunk.kind == kPropertyChunkObject || chunk.kind == kPropertyChunkColumn) {
            if (!parse_block(body, chunk)) return std::nullopt;
        } else {
            // Unknown kinds are kept byte for byte so encoding can write them back unchanged.
            chunk.body = std::string(bytes.substr(at + kChunkHeadSize, *length - kChunkHeadSize));
        }
        blob.chunks.push_back(std::move(chunk));
        at += *length;
    }
    return blob;
}

// Only the fields that match each chunk's kind are written: names for the names kind, block_name
// and entries for object and column kinds, body otherwise.
std::string encode_property_blob(const PropertyBlob& blob) {
    std::string out(blob.jet4 ? kJet4PropertyPrefix : kJet3PropertyPrefix);
    for (const PropertyChunk& chunk : blob.chunks) {
        std::string body;
        if (chunk.kind == kPropertyChunkNames) {
            for (const std::string& name : chunk.names) {
                put(body, static_cast<std::uint32_t>(name.size()), 2);
                body += name;
            }
        } else if (chunk.kind == kPropertyChunkObject || chunk.kind == kPropertyChunkColumn) {
            put(body, static_cast<std::uint32_t>(kBlockHeadSize + chunk.block_name.size()), 4);
            put(body, static_cast<std::uint32_t>(chunk.block_name.size()), 2);
            body += chunk.block_name;
            for (const PropertyEntry& e : chunk.entries) {
                put(body, static_cast<std::uint32_t>(kEntryHeadSize + e.value.size()), 2);
                put(body, e.ddl, 1);
                put(body, e.type, 1);
                put(body, e.name_index, 2);
                put(body, static_cast<std::uint32_t>(e.value.size()), 2);
                body += e.value;
            }
        } else {
            body = chunk.body;
        }
        // The chunk length counts its own 6 head bytes, matching the check in parse_property_blob.
        put(out, static_cast<std::uint32_t>(kChunkHeadSize + body.size()), 4);
        put(out, chunk.kind, 2);
        out += body;
    }
    return out;
}

}  // namespace tessaly::format
