// The catalog walk: hands every object a source file's catalog lists to
// rebuilding.
//
//   1. Read the catalog once (reader/catalog.h): the catalog table's rows, or
//      the raw scan's when its definition cannot be read or its rows name no
//      object of type 1.
//   2. For each object in order: a table (type 1 after masking) whose name is
//      not empty and does not begin with "MSys" goes to process_table; a saved
//      query (type 5) whose name is not empty and does not begin with "~s"
//      goes to rebuild_query, during a save run only. Other types are passed
//      over. A definition page already handed to process_table is not handed
//      over again (a catalog row read twice would otherwise copy the same
//      table twice).
//   3. Then every owner of data pages that no catalog object names and the
//      file does not mark free (reader/definition_salvage.h) goes to
//      process_table as a table named "Recovered_Table_" + its page: a table
//      whose catalog row is lost. Sound files have none.
//   4. After the last object, during a save run only, rebuild_relationships;
//      for a raw-scanned catalog only when at least one table was handed over.
//
// The catalog is read completely before the first dispatch, so rebuilding
// may read any page of the file; the state's catalog points at it during the
// dispatches (the system tables are found in it).
//
// Results: 1 for a normal end, STOP_CODE after a confirmed stop (no
// relationship step then). The walk never closes `file`.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "reader/catalog.h"
#include "reader/jet_file.h"
#include "recovery/rebuild_dispatch.h"
#include "recovery/recovery_state.h"

namespace tessaly::recovery {

int walk_catalog(RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                 RebuildDispatch& dispatch);

// Steps 2 to 4 over the raw scan's catalog alone (what the walk does when the
// catalog definition is gone).
int scan_catalog_pages(RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                       RebuildDispatch& dispatch);

// The dispatch rules.
bool is_rebuilt_table(std::int32_t masked_type, std::string_view name);
bool is_rebuilt_query(std::int32_t masked_type, std::string_view name, bool save_active);

}  // namespace tessaly::recovery
