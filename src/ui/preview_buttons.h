// Which of the preview's five push buttons are enabled, before and after the
// analysis of the database at position `current` (1-based) of `count` listed
// databases.
#pragma once

namespace tessaly::ui {

struct PreviewButtonState {
    bool back_database = false;
    bool next_database = false;
    bool back = false;
    bool save_current = false;
    bool save_all = false;
    bool focus_save_all = false;  // Save All takes the keyboard focus

    bool operator==(const PreviewButtonState&) const = default;
};

// While the database is being analysed: moving is possible towards the
// neighbours that exist; the last of several also offers saving.
PreviewButtonState buttons_before_analysis(int count, int current);

// Once the analysis has ended. `file_opened` is false for a source the engine
// could not open: it cannot be saved on its own. With Skip preview only Save
// All and Back remain.
PreviewButtonState buttons_after_analysis(PreviewButtonState before, int count, bool skip_preview,
                                          bool file_opened);

}  // namespace tessaly::ui
