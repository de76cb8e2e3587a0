/*
 * Runs the per-file repair. repair_source_file opens the source and hands it to
 * repair_open_source, which announces it during a save run, walks its catalog and releases it.
 */
#include "recovery/repair_job.h"

#include <string>

#include "rebuild/display_lists.h"
#include "recovery/catalog_walk.h"
#include "recovery/source_paths.h"

namespace tessaly::recovery {

int repair_source_file(RecoveryState& state, const std::filesystem::path& path,
                       RebuildDispatch& dispatch, reader::OpenError* open_error) {
    std::shared_ptr<reader::JetFile> file =
        reader::jet_open(path, state, open_error, reader::SourceReading::Whole);
    // An open failure returns 1 before any progress line is written.
    if (!file) return 1;
    return repair_open_source(state, file, dispatch);
}

int repair_open_source(RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                       RebuildDispatch& dispatch) {
    if (state.save_active) {
        append_save_line(state.display, std::string(kSelectedFileLine) +
                                            normalize_drive_separator(file->path.string()));
        append_save_line(state.display, kScanningLine);
        append_save_line(state.display, "");
    }
    const int result = walk_catalog(state, file, dispatch);
    // Released after every walk result, STOP_CODE included.
    reader::jet_close(*file, state);
    return result;
}

}  // namespace tessaly::recovery
