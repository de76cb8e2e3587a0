/*
 * Forwards the engine's display requests to whichever surfaces are present and does nothing when a
 * surface pointer is null. Save lines go at a running counter kept in the surfaces rather than at
 * the list's length. Preview cells either start a new record line or fill a later cell of an
 * existing one.
 */
#include "rebuild/display_lists.h"

namespace tessaly::rebuild {
namespace {

constexpr int kPreviewColumnWidth = 100;

}  // namespace

void append_save_line(DisplaySurfaces& surfaces, std::string_view text) {
    if (!surfaces.progress) return;
    // The post-increment inserts at the old counter, so the run's own lines stay in order whatever
    // else the list holds: with progress_lines at 3 the line goes to index 3 and the counter
    // becomes 4.
    surfaces.progress->insert_line(surfaces.progress_lines++, text);
    const std::size_t count = surfaces.progress->line_count();
    // Scrolls to the list's actual last line; the check keeps an empty list from making count - 1
    // wrap around to the largest size_t.
    if (count > 0) surfaces.progress->ensure_visible(count - 1);
}

void add_preview_column(DisplaySurfaces& surfaces, std::string_view heading, int position) {
    if (!surfaces.preview_records) return;
    surfaces.preview_records->insert_column(position, heading, ColumnAlign::Left,
                                            kPreviewColumnWidth);
}

void set_preview_cell(DisplaySurfaces& surfaces, int position, std::size_t line,
                      std::string_view text) {
    if (!surfaces.preview_records) return;
    // Position 0 creates the line, so callers pass it before the other positions of that line;
    // set_cell on a line not yet inserted is ignored.
    if (position == 0)
        surfaces.preview_records->insert_line(line, text);
    else
        surfaces.preview_records->set_cell(line, position, text);
}

int preview_file_number(const DisplaySurfaces& surfaces) {
    return surfaces.preview_file_number;
}

}  // namespace tessaly::rebuild
