/*
 * Converts between a row's typed fields and its stored bytes. A row holds a column count at offset
 * 0 and then the fixed area, where each column sits at its fixed_offset. Variable data follows in
 * slot order. The row ends with a trailer: slot offsets running backward, an end offset, the
 * variable count, and the null mask in the last bytes. encoded_row_size gives the exact length, so
 * encode_row allocates once and writes each part counted from one end or the other. decode_row
 * reads the stored count and finds the mask and trailer from the row's end.
 */
#include "jetdb/tables/row_format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "common/le.h"
#include "jetdb/engine_error.h"
#include "jetdb/text/text_codec.h"

namespace tessaly::jetdb {

using namespace layout;

namespace {

// One bit per column number, rounded up: 9 columns need 2 mask bytes.
std::size_t null_mask_size(std::size_t columns) {
    return (columns + 7) / 8;
}

// With 3 variable columns the trailer holds 5 entries: three slot offsets, the end offset and the
// count.
std::size_t variable_trailer_size(const TableDefinition& def) {
    if (def.variable_count() == 0) return 0;
    // end of data, one offset per variable column, variable count
    return kRowVarEntrySize * (def.variable_count() + 2);
}

}  // namespace

// The fixed area is counted whole whatever is null. A variable column adds only its bytes when
// present, so a null one costs just its offset entry. fields must have at least
// def.columns().size() entries.
std::size_t encoded_row_size(const TableDefinition& def, std::span<const EncodedField> fields) {
    std::size_t size = kRowColumnCountSize + def.fixed_area_size() + variable_trailer_size(def) +
                       null_mask_size(def.columns().size());
    const auto& columns = def.columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!columns[i].is_fixed() && fields[i].present) size += fields[i].bytes.size();
    return size;
}

void encode_row(const TableDefinition& def, std::span<const EncodedField> fields,
                std::vector<std::uint8_t>& out) {
    encode_row(def, fields, encoded_row_size(def, fields), out);
}

void encode_row(const TableDefinition& def, std::span<const EncodedField> fields, std::size_t size,
                std::vector<std::uint8_t>& out) {
    assert(size == encoded_row_size(def, fields));
    const auto& columns = def.columns();
    // Zero-filling first leaves absent fixed columns as zeros and every null-mask bit cleared.
    out.assign(size, 0);
    put_u16(out, 0, static_cast<std::uint16_t>(columns.size()));
    const std::size_t mask_start = out.size() - null_mask_size(columns.size());

    // Fixed area and null mask.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        if (!fields[i].present) continue;
        // The bit is placed by column number, not by position in columns(). A true boolean sets
        // its bit with no bytes to copy, and that bit is its stored value.
        out[mask_start + c.number / 8] |= static_cast<std::uint8_t>(1u << (c.number % 8));
        if (c.is_fixed() && !fields[i].bytes.empty())
            std::memcpy(out.data() + kRowColumnCountSize + c.fixed_offset, fields[i].bytes.data(),
                        fields[i].bytes.size());
    }
    if (def.variable_count() == 0) return;

    // Variable data in slot order; the offset table runs backward from the
    // variable count, which sits just before the null mask.
    // (Held in place for the usual counts of variable columns.)
    constexpr std::size_t kSlotsInPlace = 64;
    std::array<const EncodedField*, kSlotsInPlace> slots_in_place;  // only by_slot's are set
    std::vector<const EncodedField*> slots_on_heap;
    // by_slot maps each var_index to its field. A slot that no column claims stays null after the
    // fill and gets a zero-length entry.
    std::span<const EncodedField*> by_slot(slots_in_place.data(), def.variable_count());
    if (def.variable_count() > kSlotsInPlace) {
        slots_on_heap.resize(def.variable_count());
        by_slot = slots_on_heap;
    }
    std::fill(by_slot.begin(), by_slot.end(), nullptr);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!columns[i].is_fixed()) by_slot[columns[i].var_index] = &fields[i];
    std::size_t pos = kRowColumnCountSize + def.fixed_area_size();
    const std::size_t count_at = mask_start - kRowVarEntrySize;
    put_u16(out, count_at, def.variable_count());
    // Each entry is the slot's start position. A null or empty field leaves pos unchanged, so its
    // start equals the next slot's start and it reads back as zero length. Example: with data
    // starting at 10, fields of 4 and 6 bytes store offsets 10 and 14 and end offset 20.
    for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
        put_u16(out, count_at - kRowVarEntrySize * (slot + 1), static_cast<std::uint16_t>(pos));
        const EncodedField* f = by_slot[slot];
        if (f && f->present && !f->bytes.empty()) {
            std::memcpy(out.data() + pos, f->bytes.data(), f->bytes.size());
            pos += f->bytes.size();
        }
    }
    // The end offset closes the last slot, so decode_row can take every length as next offset
    // minus own offset.
    put_u16(out, count_at - kRowVarEntrySize * (by_slot.size() + 1),
            static_cast<std::uint16_t>(pos));
}

void decode_row(const TableDefinition& def, std::span<const std::uint8_t> row,
                std::vector<FieldValue>& out) {
    const auto& columns = def.columns();
    out.assign(columns.size(), FieldValue{});
    const ByteView v(row);
    const auto bad = [] {
        return EngineError("Internal error: a stored row does not match its table");
    };
    const auto count = v.u16(0);
    // A row too short to hold its column count is refused.
    if (!count) throw bad();
    // The mask is sized from the stored count, not the definition, so a row written before columns
    // were added still finds its mask.
    const std::size_t mask_size = null_mask_size(*count);
    if (row.size() < kRowColumnCountSize + mask_size) throw bad();
    const std::size_t mask_start = row.size() - mask_size;
    const auto present = [&](std::uint16_t number) {
        // A column numbered at or past the stored count reads as absent.
        return number < *count && (row[mask_start + number / 8] >> (number % 8) & 1) != 0;
    };
    // The offset table exists when the row has variable columns.
    bool has_trailer = false;
    // A trailer is looked for only when some variable column existed when the row was written,
    // mirroring encode_row's early return.
    for (const auto& c : columns)
        if (!c.is_fixed() && c.number < *count) has_trailer = true;
    std::size_t var_count = 0;
    std::size_t count_at = mask_start;
    if (has_trailer) {
        if (mask_start < kRowVarEntrySize) throw bad();
        count_at = mask_start - kRowVarEntrySize;
        var_count = *v.u16(count_at);
    }
    // The position is computed signed, so a slot beyond the table yields a negative position
    // rather than a wrapped large one. A missing offset, or one past the row's end, throws.
    const auto var_offset = [&](std::size_t slot) -> std::size_t {
        const auto o = v.u16(static_cast<std::int64_t>(count_at) -
                             static_cast<std::int64_t>(kRowVarEntrySize * (slot + 1)));
        if (!o || *o > row.size()) throw bad();
        return *o;
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        FieldValue& f = out[i];
        // A boolean has no stored bytes. Its mask bit is the value, so it is never null and reads
        // 0 or 1.
        if (c.spec.type == ColumnType::Boolean) {
            f.is_null = false;
            f.bytes = {static_cast<std::uint8_t>(present(c.number) ? 1 : 0)};
            continue;
        }
        // Memo and OLE columns and absent columns stay at the default FieldValue.
        if (!present(c.number) || c.is_long_value()) continue;
        if (c.is_fixed()) {
            const ByteView data = v.sub(kRowColumnCountSize + c.fixed_offset, c.spec.fixed_size());
            // An empty view means the fixed value could not be read from the row.
            if (data.size() == 0) throw bad();
            f.is_null = false;
            if (c.spec.type == ColumnType::Text)
                f.text = decode_jet4_text(std::span<const std::uint8_t>(data.data(), data.size()));
            else
                f.bytes.assign(data.data(), data.data() + data.size());
            continue;
        }
        // Slots at or past the stored variable count belong to columns added later and stay null.
        if (c.var_index >= var_count) continue;
        // The length is the next slot's offset minus this one's. A zero length decodes as an empty
        // value that is not null.
        const std::size_t start = var_offset(c.var_index), end = var_offset(c.var_index + 1);
        if (end < start) throw bad();
        f.is_null = false;
        const auto bytes = row.subspan(start, end - start);
        if (c.spec.type == ColumnType::Text)
            f.text = decode_jet4_text(bytes);
        else
            f.bytes.assign(bytes.begin(), bytes.end());
    }
}

}  // namespace tessaly::jetdb
