/*
 * Derives the preview's enabled buttons from the position and the count. buttons_before_analysis
 * starts from scratch, while buttons_after_analysis adjusts a state read back from the widgets.
 */
#include "ui/preview_buttons.h"

namespace tessaly::ui {

PreviewButtonState buttons_before_analysis(int count, int current) {
    PreviewButtonState s;
    if (count == 1) return s;
    // For example, 1 of 3 gives Next Database only and 2 of 3 adds Back Database. 3 of 3 gives
    // Save All with the focus, Save Current and Back Database.
    if (current == 1 || current != count) {
        s.back_database = current != 1;
        s.next_database = true;
        return s;
    }
    s.save_all = true;
    s.focus_save_all = true;
    s.save_current = true;
    s.back_database = true;
    return s;
}

PreviewButtonState buttons_after_analysis(PreviewButtonState before, int count, bool skip_preview,
                                          bool file_opened) {
    PreviewButtonState s = before;
    s.focus_save_all = false;
    s.save_all = count != 1;
    s.save_current = file_opened;
    if (skip_preview) {
        s.save_all = true;
        s.focus_save_all = true;
        s.save_current = s.next_database = s.back_database = false;
    }
    s.back = true;
    return s;
}

}  // namespace tessaly::ui
