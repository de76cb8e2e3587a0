#include "recovery/catalog_walk.h"

#include <set>

namespace tessaly::recovery {
namespace {

// Steps 2 and 3 of the walk over a catalog read completely.
int dispatch_catalog(RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                     const reader::Catalog& catalog, RebuildDispatch& dispatch) {
    const reader::Catalog* outer = state.catalog;
    state.catalog = &catalog;
    state.deleted_table_names.clear();
    std::set<std::int64_t> tables_done;
    int result = 1;
    for (const reader::CatalogObject& object : catalog.objects) {
        int dispatched = 1;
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
