/*
 * Lists the catalog table's rows through the definition on page 2. The definition and its columns
 * are read first, then Type, Id and Name are found by name or by the version's usual slot. The
 * rows are then walked one by one, each turned into a CatalogObject. parse_catalog_number gives
 * the numbers kept from the stored decimal text, and is_user_table filters the result.
 */
#include "reader/catalog_list.h"

#include <charconv>

#include "reader/row_reader.h"
#include "reader/table_def.h"

namespace tessaly::reader {

namespace {

// Catalog column slots by version, used when a column is not found by name.
struct CatalogSlots {
    int type, id, name;
};
constexpr CatalogSlots kJet4Slots{16, 6, 11};
constexpr CatalogSlots kJet3Slots{3, 0, 2};

// The first column whose name matches exactly wins. Otherwise the usual slot is used, but only
// when the definition has that many columns; else -1, which makes list_catalog give up.
int find_column(const TableDef& table, std::string_view name, int fallback) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name == name) return static_cast<int>(i);
    return fallback < static_cast<int>(table.columns.size()) ? fallback : -1;
}

}  // namespace

// from_chars takes a '-' itself but not a '+', so only '+' is skipped here. "  +42x" gives 42.
// "-2147483635" gives itself, and the caller's 24-bit mask keeps 13. A run that does not fit in 64
// bits gives 0.
std::int64_t parse_catalog_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+') ++i;
    std::int64_t value = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return r.ec == std::errc() ? value : 0;
}

bool list_catalog(const std::shared_ptr<JetFile>& file, ReadContext& context,
                  std::vector<CatalogObject>& objects) {
    objects.clear();
    CatalogEntry entry;
    entry.file = file;
    entry.definition_page = kCatalogPage;
    auto table = read_table_def(entry);
    if (!table || !read_columns(*table) || table->columns.empty()) return false;
    const CatalogSlots slots = file->is_jet4() ? kJet4Slots : kJet3Slots;
    const int type_at = find_column(*table, "Type", slots.type);
    const int id_at = find_column(*table, "Id", slots.id);
    const int name_at = find_column(*table, "Name", slots.name);
    if (type_at < 0 || id_at < 0 || name_at < 0) return false;
    rewind_rows(*table);
    // Rows are read from the first. The loop ends on any answer other than 1, a stop included, and
    // the rows read so far are kept with true returned.
    while (next_row(*table, context) == 1) {
        const auto& values = context.column_values;
        CatalogObject object;
        object.stored_type = static_cast<std::int32_t>(parse_catalog_number(values[type_at]));
        object.type = object.stored_type & kObjectTypeMask;
        object.definition_page = parse_catalog_number(values[id_at]) & kObjectIdPageMask;
        object.name = values[name_at];
        objects.push_back(std::move(object));
    }
    return true;
}

bool is_user_table(const CatalogObject& object) {
    return object.type == kObjectTypeTable && !object.name.empty() &&
           !object.name.starts_with(kSystemObjectPrefix);
}

}  // namespace tessaly::reader
