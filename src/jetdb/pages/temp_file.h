// The hidden temporary file a database is written under, its move to the
// final name, and the clean-up of temporary files a killed run left behind.
//
// A temporary file is named "." + final name + "." + PID + "-" + session +
// ".tmp" and lives beside the final file, so the move is one rename within
// one folder. Finding and removing stale ones is public (database.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "common/io_faults.h"

namespace tessaly::jetdb {

// The temporary path for `final_path` written by this process in `session`.
std::filesystem::path temporary_path(const std::filesystem::path& final_path,
                                     std::uint64_t session);

// Moves the finished, synced file `temporary` to `final_path` and syncs the
// folder, so that the file is durably there when this returns.
//   - `replace` false: a file already at `final_path` makes the move fail.
//   - `replace` true: a file already at `final_path` is replaced by the move
//     itself. Where the file system can exchange two names (renameat2
//     RENAME_EXCHANGE) the old file stays reachable until the folder is
//     synced and is put back when that sync fails; elsewhere a plain rename
//     replaces it, and a failed folder sync then loses it.
// Throws EngineError carrying the system's reason. On failure nothing of the
// new file is left under `final_path`; the temporary may remain for the
// caller to remove. `faults` (may be null) is consulted before the rename and
// the folder sync.
void publish(const std::filesystem::path& temporary, const std::filesystem::path& final_path,
             bool replace, IoFaults* faults);

}  // namespace tessaly::jetdb
