/*
 * Reads the database catalog, a table whose definition sits at kCatalogPage, and turns each of its
 * rows into a CatalogObject. Columns are found by name, falling back to fixed slot indexes that
 * depend on whether the file is Jet4. Numbers stored as text are decoded by decode_catalog_number.
 * read_catalog trusts this list only when it contains at least one table; otherwise it clears the
 * list and uses scan_catalog, and source records which path produced the objects.
 */
#include "reader/catalog.h"

#include "reader/catalog_layout.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"

namespace tessaly::reader {
namespace {

constexpr unsigned kDecimalBase = 10;

// Returns the first column with that exact name, or `fallback` when there is none; -1 means the
// column is absent.
int find_column(const TableDef& table, std::string_view name, int fallback) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name == name) return static_cast<int>(i);
    return fallback;
}

// The text of a text-kind value (the catalog's numbers and names are).
std::string_view slot_text(const std::vector<ColumnValue>& values, int slot) {
    // A slot of -1 or past the end gives empty text, which decodes to 0 or becomes an empty name.
    if (slot < 0 || static_cast<std::size_t>(slot) >= values.size()) return {};
    const ColumnValue& v = values[static_cast<std::size_t>(slot)];
    // A bytes-kind value also counts as empty text.
    return v.is_bytes() ? std::string_view() : std::string_view(v.data);
}

}  // namespace

// Skips leading spaces, takes an optional sign, and reads digits up to the first non-digit: "12ab"
// gives 12, and empty text gives 0. A minus sign negates in two's complement, so "-5" gives
// 2^64-5, which casts back to -5 as an int32.
std::uint64_t decode_catalog_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * kDecimalBase + static_cast<unsigned>(text[i] - '0');
    return negative ? ~value + 1 : value;
}

bool list_catalog(const std::shared_ptr<JetFile>& file, ReadContext& context,
                  std::vector<CatalogObject>& objects, int* result) {
    objects.clear();
    // The result stays 1 unless next_row reports STOP_CODE.
    if (result) *result = 1;
    if (!file) return false;
    CatalogEntry entry{file, std::string(), 0, kCatalogPage};
    std::unique_ptr<TableDef> table = read_table_def(entry);
    // An unreadable definition or a table with no columns returns false, which sends read_catalog
    // to the raw scan.
    if (!table || !read_columns(*table) || table->columns.empty()) return false;
    const CatalogSlots slots = file->is_jet4() ? kJet4CatalogSlots : kJet3CatalogSlots;
    const int type_at = find_column(*table, kCatalogTypeColumn, slots.type);
    const int id_at = find_column(*table, kCatalogIdColumn, slots.id);
    const int name_at = find_column(*table, kCatalogNameColumn, slots.name);
    // Flags and properties have no fallback slot; when they are missing, flags decode to 0 and
    // properties stay empty.
    const int flags_at = find_column(*table, kCatalogFlagsColumn, -1);
    const int properties_at = find_column(*table, kCatalogPropertiesColumn, -1);
    rewind_rows(*table);
    while (true) {
        const int read = next_row(*table, context);
        // The loop ends on any value other than 1; the rows read so far are kept and the function
        // returns true.
        if (read == STOP_CODE && result) *result = STOP_CODE;
        if (read != 1) break;
        const std::vector<ColumnValue>& values = context.column_values;
        CatalogObject object;
        object.stored_type =
            static_cast<std::int32_t>(decode_catalog_number(slot_text(values, type_at)));
        // type keeps only the masked bits, while stored_type keeps the full decoded value.
        object.type = object.stored_type & kObjectTypeMask;
        object.definition_page = static_cast<std::int64_t>(
            decode_catalog_number(slot_text(values, id_at)) & kObjectIdPageMask);
        object.name = std::string(slot_text(values, name_at));
        object.flags =
            static_cast<std::uint32_t>(decode_catalog_number(slot_text(values, flags_at)));
        // Properties are copied only from a bytes-kind value; a text value leaves them empty.
        if (properties_at >= 0 && static_cast<std::size_t>(properties_at) < values.size() &&
            values[static_cast<std::size_t>(properties_at)].is_bytes())
            object.properties = values[static_cast<std::size_t>(properties_at)].data;
        objects.push_back(std::move(object));
    }
    return true;
}

int read_catalog(const std::shared_ptr<JetFile>& file, ReadContext& context, Catalog& catalog) {
    // The catalog is reset first so that no objects from an earlier read remain, including on the
    // early null-file return.
    catalog = Catalog{};
    if (!file) return 1;
    int result = 1;
    if (list_catalog(file, context, catalog.objects, &result)) {
        catalog.source = CatalogSource::Definition;
        // A stop returns at once with the partial list, and no scan is done.
        if (result == STOP_CODE) return result;
        // The list is accepted only if it contains at least one table object; otherwise the code
        // falls through to the scan.
        for (const CatalogObject& o : catalog.objects)
            if (o.type == kObjectTypeTable) return result;
    }
    catalog.objects.clear();
    catalog.source = CatalogSource::RawScan;
    // The scan's return value becomes the result of read_catalog.
    return scan_catalog(file, context, catalog.objects);
}

bool is_user_table(const CatalogObject& object) {
    // Objects with an empty name or a name starting with the system prefix are excluded.
    return object.type == kObjectTypeTable && !object.name.empty() &&
           !object.name.starts_with(kSystemObjectPrefix);
}

}  // namespace tessaly::reader
