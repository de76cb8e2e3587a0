/*
 * Finds a system table's definition page through a catalog read by definition, or else a fixed
 * page. Also finds columns by name, falling back to a position, and reads a row's value at a slot
 * as text.
 */
#include "rebuild/system_tables.h"

#include "reader/value_render.h"

namespace tessaly::rebuild {

std::int64_t system_table_page(const reader::Catalog* catalog,
                               const std::shared_ptr<reader::JetFile>& file, std::string_view name,
                               std::int64_t fallback_page) {
    // Declared outside the if so it outlives the block, since catalog may point at it until the
    // function returns.
    reader::Catalog own;
    if (!catalog) {
        reader::ReadContext own_context;
        // own is marked as a definition-read catalog only when list_catalog succeeds; a missing
        // file or failed read leaves it unmarked.
        if (file && reader::list_catalog(file, own_context, own.objects))
            own.source = reader::CatalogSource::Definition;
        catalog = &own;
    }
    if (catalog->source != reader::CatalogSource::Definition) return fallback_page;
    for (const reader::CatalogObject& o : catalog->objects) {
        // The first table entry with this exact name and a positive page wins; entries with no
        // usable page are passed over.
        if (o.type == reader::kObjectTypeTable && o.name == name && o.definition_page > 0)
            return o.definition_page;
    }
    return fallback_page;
}

bool has_any_column(const std::vector<reader::ColumnDef>& columns,
                    std::initializer_list<std::string_view> names) {
    for (const reader::ColumnDef& c : columns)
        for (std::string_view n : names)
            if (c.name == n) return true;
    return false;
}

std::size_t column_slot(const std::vector<reader::ColumnDef>& columns, std::string_view name,
                        std::size_t fallback) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return i;
    // For example, with five columns, a fallback of 3 gives 3; with two columns it gives kNoSlot.
    return fallback < columns.size() ? fallback : kNoSlot;
}

std::string slot_text(const std::vector<reader::ColumnValue>& values, std::size_t slot) {
    // kNoSlot is the largest size_t, so it never passes this bound and yields an empty string.
    return slot < values.size() ? reader::value_text(values[slot]) : std::string();
}

}  // namespace tessaly::rebuild
