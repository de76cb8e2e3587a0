/*
 * Finds a readable definition for a table the catalog names when its own page gives none, and
 * lists owners of rows that no catalog row accounts for. read_salvaged_table_def tries the
 * catalog's page, then a moved definition picked by find_moved_definition, then
 * infer_table_layout. A moved definition keeps the catalog's entry, so rows are still read from
 * the pages owned by the catalog's page. The named-page lists must be sorted, as
 * catalog_definition_pages returns them, because they are binary-searched.
 */
#include "reader/definition_salvage.h"

#include <algorithm>

#include "format/catalog.h"
#include "reader/free_pages.h"
#include "reader/layout_inference.h"
#include "reader/page_owners.h"
#include "reader/row_reader.h"

namespace tessaly::reader {
namespace {

bool named(const std::vector<std::int64_t>& named_pages, std::int64_t page) {
    return std::binary_search(named_pages.begin(), named_pages.end(), page);
}

// The definition at `page` with its columns, or null when it has none.
std::unique_ptr<TableDef> definition_with_columns(const CatalogEntry& entry, std::int64_t page) {
    // Pages outside 1 to whole_pages - 1 give null without being read.
    if (!entry.file || page <= 0 || page >= entry.file->whole_pages()) return nullptr;
    CatalogEntry at = entry;
    at.definition_page = page;
    auto table = read_table_def_keeping_damaged_maps(at);
    if (!table || !read_columns(*table) || table->columns.empty()) return nullptr;
    return table;
}

}  // namespace

std::vector<std::int64_t> catalog_definition_pages(const std::vector<CatalogObject>& objects) {
    std::vector<std::int64_t> pages;
    pages.reserve(objects.size());
    for (const CatalogObject& o : objects)
        pages.push_back(o.definition_page);
    std::sort(pages.begin(), pages.end());
    // Objects naming the same page give one entry, so [7, 3, 7] becomes [3, 7].
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

std::string recovered_table_name(std::int64_t definition_page) {
    return std::string(kRecoveredTablePrefix) + std::to_string(definition_page);
}

std::int64_t find_moved_definition(const CatalogEntry& entry,
                                   const std::vector<std::int64_t>& named_pages) {
    if (!entry.file) return 0;
    JetFile& file = *entry.file;
    const std::int64_t owner = entry.definition_page;
    std::int64_t best = 0, best_count = 0;
    for (std::int64_t candidate : definition_start_pages(file)) {
        if (candidate == owner || named(named_pages, candidate)) continue;
        CatalogEntry at = entry;
        at.definition_page = candidate;
        auto table = read_table_def(at);
        if (!table) continue;
        // A definition exchanged with one of its own data pages finds its own
        // page in its map, and that data page on the catalog's page.
        const bool exchanged = data_page_owner(file, owner) == owner;
        std::int64_t mine = 0, others = 0, page = 0;
        // At most 64 map pages are checked. Pages whose owner lookup answers negative count for
        // neither side.
        for (int i = 0; i < kMovedDefinitionMapPages; ++i) {
            page = usage_map_next(*table, page);
            if (page <= 0) break;
            const std::int64_t page_owner = data_page_owner(file, page);
            if (page_owner == owner || (page == candidate && exchanged))
                ++mine;
            else if (page_owner >= 0)
                ++others;
        }
        // A candidate needs more of this table's pages than of others', and strictly more than the
        // best so far, so ties keep the earlier one. With mine 5 and others 2 it beats a best of
        // 4; with mine 4 it does not.
        if (mine > others && mine > best_count) {
            best = candidate;
            best_count = mine;
        }
    }
    return best;
}

std::unique_ptr<TableDef> read_salvaged_table_def(const CatalogEntry& entry,
                                                  const std::vector<std::int64_t>& named_pages) {
    if (!entry.file) return nullptr;
    JetFile& file = *entry.file;
    if (entry.definition_page > 0 && entry.definition_page < file.whole_pages()) {
        auto table = read_table_def_keeping_damaged_maps(entry);
        if (table && read_columns(*table) && !table->columns.empty()) return table;
    }
    // Nothing to salvage without pages that still name the table.
    if (entry.definition_page <= 0 || next_page_owned_by(file, entry.definition_page, 0) == 0)
        return nullptr;
    if (const std::int64_t moved = find_moved_definition(entry, named_pages)) {
        if (auto table = definition_with_columns(entry, moved)) {
            // The catalog's entry and name replace the found ones, so rows come from pages owned
            // by the catalog's page.
            table->entry = entry;
            table->name = entry.name;
            table->definition_found_at = moved;
            // The map was written for the old place; the owned pages are sure.
            table->usage_map.clear();
            table->usage_map_damaged = true;
            return table;
        }
    }
    return infer_table_layout(entry);
}

std::vector<std::int64_t> unnamed_data_owners(JetFile& file,
                                              const std::vector<std::int64_t>& named_pages) {
    return data_page_owners_where(
        file,
        [&](std::int64_t owner) {
            // Owners up to kLastSystemTdefPage and the named ones are excluded, and pages marked
            // free are not counted.
            return owner > format::kLastSystemTdefPage && !named(named_pages, owner);
        },
        [&](std::int64_t page) { return !page_marked_free(file, page); });
}

}  // namespace tessaly::reader
