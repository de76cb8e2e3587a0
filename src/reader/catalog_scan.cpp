// The raw catalog scan (catalog.h): catalog rows read at fixed positions on
// the data pages page 2 owns, for files whose catalog definition is gone.
#include <algorithm>

#include "format/row_layout.h"
#include "reader/catalog.h"
#include "reader/catalog_layout.h"
#include "reader/row_table.h"
#include "reader/table_def.h"
#include "reader/text_decode.h"

namespace tessaly::reader {
namespace {

// The first offset entry sits one entry past the row count, which is why scan_catalog adds this
// size to the count's offset.
constexpr auto kRowEntrySize = std::int64_t{format::kDataRowOffsetSize};
constexpr char32_t kFirstPrintable = 0x20;

// Only a data page (type byte and marker) whose owner field names page 2, the catalog's
// definition, holds catalog rows.
bool is_catalog_data_page(JetFile& file) {
    const ByteView page = file.page_view();
    return page.u8(0) == format::kPageTypeData && page.u8(1) == format::kPageMarker &&
           page.u32(format::kDataOwnerOffset) == format::kCatalogTdefPage;
}

bool is_ascii_alnum(std::uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The name rule for rows whose offset table cannot be used.
std::string alnum_name(const JetFile& file, std::int64_t position) {
    const ByteView page = file.page_view();
    // Jet 4 names are read as 16-bit units, Jet 3 names byte by byte. The name stops at an
    // unreadable unit, at one that is not an ASCII letter or digit, or after 257 characters, so
    // "Tbl 1" gives "Tbl".
    const std::int64_t step = file.is_jet4() ? 2 : 1;
    std::string name;
    for (std::int64_t at = position; name.size() < kMaxScannedNameChars; at += step) {
        std::uint32_t c = 0;
        if (file.is_jet4()) {
            auto unit = page.u16(at);
            if (!unit) break;
            c = *unit;
        } else {
            auto byte = page.u8(at);
            if (!byte) break;
            c = *byte;
        }
        if (!is_ascii_alnum(c)) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// A u16 (Jet 4) or u8 (Jet 3) field of the row's offset area.
std::optional<std::uint32_t> small_field(const ByteView& page, bool jet4, std::int64_t at) {
    if (jet4) {
        auto v = page.u16(at);
        return v ? std::optional<std::uint32_t>(*v) : std::nullopt;
    }
    auto v = page.u8(at);
    return v ? std::optional<std::uint32_t>(*v) : std::nullopt;
}

// Non-empty text with no byte below 0x20 passes. Bytes of multi-byte UTF-8 characters are all 0x80
// or above, so they pass too.
bool is_plain_text(const std::string& utf8) {
    if (utf8.empty()) return false;
    for (unsigned char c : utf8)
        if (c < kFirstPrintable) return false;
    return true;
}

// The stored bytes of the name, cut by the row's variable-length offsets:
// the first value that starts at the name position and is not empty.
std::optional<ByteView> stored_name_bytes(JetFile& file, std::int32_t row, std::int64_t start) {
    const ByteView page = file.page_view();
    const std::int64_t end = row_end(file, row);
    // row_end gives the row's last byte, so the row is end - start + 1 bytes long. An end at or
    // past the page size, or not after the start, leaves nothing to cut.
    if (end >= file.page_size() || end <= start) return std::nullopt;
    const bool jet4 = file.is_jet4();
    const std::int64_t name_at = kRawNameOffset + (jet4 ? kJet4RowBaseAdjust : 0);
    // Jet 3 rows long enough to carry jump bytes are not read here.
    if (!jet4 && end - start + 1 >= format::row_layout::kJet3JumpSpan) return std::nullopt;

    namespace rl = format::row_layout;
    // The leading column count (u16 in Jet 4, u8 in Jet 3) fixes the null mask's size, and so
    // where the variable-length count sits near the row's end.
    std::optional<std::uint32_t> columns = small_field(page, jet4, start);
    if (!columns) return std::nullopt;
    const std::int64_t mask_bytes = rl::mask_bytes(*columns);
    const std::int64_t size = end - start + 1;
    const std::int64_t count_at = start + rl::var_count_at(jet4, size, mask_bytes);
    std::optional<std::uint32_t> var_count = small_field(page, jet4, count_at);
    if (!var_count || count_at <= start) return std::nullopt;
    // Rows shorter than 256 bytes: Jet 3 offsets carry no jumps.
    const rl::Jet3Offsets jet3 = rl::jet3_offsets(size, mask_bytes, *var_count);
    auto offset_of = [&](std::int64_t j) -> std::optional<std::uint32_t> {
        const std::int64_t at =
            start + (jet4 ? rl::jet4_offset_at(size, mask_bytes, j) : jet3.top - j);
        if (at <= start) return std::nullopt;
        return small_field(page, jet4, at);
    };
    for (std::int64_t j = 0; j < static_cast<std::int64_t>(*var_count); ++j) {
        auto from = offset_of(j);
        auto to = offset_of(j + 1);
        // Offsets ascend, so once a value starts past the name position, no later one can start on
        // it. Values before it, or of length 0, are passed over.
        if (!from || !to || *from > name_at) return std::nullopt;
        if (*from < name_at || *to <= *from) continue;
        const std::int64_t length = *to - *from;
        // A value longer than 514 bytes, or one running into the offset area, is not taken as the
        // name.
        if (length > kMaxStoredNameBytes || start + *to > count_at) return std::nullopt;
        return page.sub(start + *from, length);
    }
    return std::nullopt;
}

// The decoded stored name is kept when it is plain text. Otherwise, or when no value can be cut,
// the ASCII letters and digits at the fixed name position are taken.
std::string row_name(JetFile& file, std::int32_t row, std::int64_t start) {
    if (auto bytes = stored_name_bytes(file, row, start)) {
        std::string name;
        if (file.is_jet4())
            decode_text(*bytes, name);
        else
            file.decode_8bit_text(*bytes, name);
        if (is_plain_text(name)) return name;
    }
    const std::int64_t base = start + (file.is_jet4() ? kJet4RowBaseAdjust : 0);
    return alnum_name(file, base + kRawNameOffset);
}

}  // namespace

// Fixed fields are read from the base, one byte past the row start in Jet 4. row_name gets the row
// start itself, because the row's offsets count from there.
RawCatalogRow read_raw_catalog_row(JetFile& file, std::int32_t row, std::int64_t offset) {
    RawCatalogRow found;
    const std::int64_t base = offset + (file.is_jet4() ? kJet4RowBaseAdjust : 0);
    const std::int32_t type = get_u8(file, base + kRawTypeOffset);
    found.type = type < 0 ? 0 : (type & kObjectTypeMask);
    found.definition_page = get_u16(file, base + kRawIdOffset);
    found.name = row_name(file, row, offset);
    return found;
}

int scan_catalog(const std::shared_ptr<JetFile>& file, ReadContext& context,
                 std::vector<CatalogObject>& objects) {
    if (!file) return 1;
    JetFile& f = *file;
    const std::int64_t entries_at = f.format->data_row_count_offset + kRowEntrySize;
    std::int64_t previous_offset = 0;
    for (std::int64_t p = 0;; ++p) {
        if (context.check_stop() == STOP_CODE) return STOP_CODE;
        // Page 0 is always read, and a later page is read unless it is already current. The cursor
        // is reset for the get_ reads.
        if (p == 0 || p != f.current_page) {
            if (read_page(f, f.page, p) == 0) break;
            f.current_page = p;
            f.cursor = 0;
        }
        if (!is_catalog_data_page(f)) continue;
        // A count damaged upward ends where the entries meet the rows.
        const RowTableBounds bounds = row_table_bounds(f);
        for (std::int32_t i = 0; i < bounds.entries; ++i) {
            const std::int32_t entry = get_u16(f, entries_at + kRowEntrySize * i);
            if (entry < 0) break;  // this entry and all later ones lie outside the page
            const std::int64_t offset = static_cast<std::uint32_t>(entry) & kRowStartMask;
            // Entries pointing at no row start are skipped, as is one repeating the offset of the
            // last row taken.
            if (!is_row_start(f, bounds, offset) || offset == previous_offset) continue;
            RawCatalogRow row = read_raw_catalog_row(f, i, offset);
            CatalogObject object;
            // Only the masked type is known here, so both fields get it; flags and properties stay
            // empty.
            object.type = object.stored_type = row.type;
            object.definition_page = row.definition_page;
            object.name = std::move(row.name);
            objects.push_back(std::move(object));
            previous_offset = offset;
        }
    }
    return 1;
}

}  // namespace tessaly::reader
