/*
 * Runs the catalog walk's dispatch over a catalog obtained in one of two ways. walk_catalog reads
 * it through reader::read_catalog, and scan_catalog_pages fills it by the raw page scan. Both hand
 * it to dispatch_catalog, which sends listed tables and queries to the dispatch, then data owners
 * no row names, then relationships. The state points at the local catalog only while
 * dispatch_catalog runs.
 */
#include "recovery/catalog_walk.h"

#include <set>

#include "reader/definition_salvage.h"
#include "rebuild/table_pass.h"

namespace tessaly::recovery {
namespace {

// Steps 2 to 4 of the walk over a catalog read completely.
int dispatch_catalog(RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                     const reader::Catalog& catalog, RebuildDispatch& dispatch) {
    // The previous catalog pointer is kept and restored before returning, so whatever the state
    // pointed at before the walk is in place again afterwards. deleted_table_names starts empty
    // for each walk.
    const reader::Catalog* outer = state.catalog;
    state.catalog = &catalog;
    state.deleted_table_names.clear();
    std::set<std::int64_t> tables_done;
    int result = 1;
    for (const reader::CatalogObject& object : catalog.objects) {
        int dispatched = 1;
        // The insert runs only for objects that pass the table rule, so a repeated definition page
        // is dispatched once: two catalog rows both at page 12 give one process_table call.
        if (is_rebuilt_table(object.type, object.name) &&
            tables_done.insert(object.definition_page).second) {
            dispatched = dispatch.process_table(state, file, object.stored_type,
                                                object.definition_page, object.name);
        } else if (is_rebuilt_query(object.type, object.name, state.save_active)) {
            dispatched = dispatch.rebuild_query(state, file, object.stored_type,
                                                object.definition_page, object.name);
        }
        if (dispatched == STOP_CODE) {
            result = STOP_CODE;
            break;
        }
    }
    // Rows whose owner no catalog row names: tables whose catalog row is lost.
    if (result != STOP_CODE) {
        for (std::int64_t owner :
             reader::unnamed_data_owners(*file, rebuild::catalog_pages(state))) {
            // Sharing tables_done with the first loop keeps an owner already handed over under its
            // catalog name from being copied again as Recovered_Table_ plus its page.
            if (!tables_done.insert(owner).second) continue;
            if (dispatch.process_table(state, file, reader::kObjectTypeTable, owner,
                                       reader::recovered_table_name(owner)) == STOP_CODE) {
                result = STOP_CODE;
                break;
            }
        }
    }
    // A catalog read through its definition always gets the relationship step during a save; a
    // raw-scanned one only when some table, named or recovered, was handed over.
    const bool relationships =
        catalog.source == reader::CatalogSource::Definition || !tables_done.empty();
    if (result != STOP_CODE && state.save_active && relationships) {
        if (dispatch.rebuild_relationships(state, file) == STOP_CODE) result = STOP_CODE;
    }
    state.catalog = outer;
    return result;
}

}  // namespace

bool is_rebuilt_table(std::int32_t masked_type, std::string_view name) {
    return masked_type == reader::kObjectTypeTable && !name.empty() &&
           !name.starts_with(reader::kSystemObjectPrefix);
}

bool is_rebuilt_query(std::int32_t masked_type, std::string_view name, bool save_active) {
    return masked_type == reader::kObjectTypeQuery && !name.empty() &&
           !name.starts_with(reader::kTemporaryQueryPrefix) && save_active;
}

int walk_catalog(RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                 RebuildDispatch& dispatch) {
    // A null file ends the walk with the normal result 1, not STOP_CODE; a stop during the catalog
    // read returns before any dispatch.
    if (!file) return 1;
    reader::Catalog catalog;
    if (reader::read_catalog(file, state, catalog) == STOP_CODE) return STOP_CODE;
    return dispatch_catalog(state, file, catalog, dispatch);
}

int scan_catalog_pages(RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                       RebuildDispatch& dispatch) {
    if (!file) return 1;
    reader::Catalog catalog;
    catalog.source = reader::CatalogSource::RawScan;
    if (reader::scan_catalog(file, state, catalog.objects) == STOP_CODE) return STOP_CODE;
    return dispatch_catalog(state, file, catalog, dispatch);
}

}  // namespace tessaly::recovery
