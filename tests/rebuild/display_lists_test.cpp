/*
 * Checks the helpers that feed the display's lists through DisplaySurfaces, with RecordingDisplay
 * capturing what each list receives: the progress list of save lines, and the preview grid of
 * headings and cells. Line counts are kept per surfaces object, so each run counts from its own
 * start. A default-constructed DisplaySurfaces accepts every call and changes nothing.
 */
#include "rebuild/display_lists.h"

#include <gtest/gtest.h>

#include "support/recording_display.h"

namespace tessaly::rebuild {
namespace {

TEST(DisplayLists, ProgressLinesAreCountedPerSurfaces) {
    test::RecordingDisplay first;
    for (const char* text : {"one", "two", "three"})
        append_save_line(first.surfaces, text);
    EXPECT_EQ(first.progress.lines, (std::vector<std::string>{"one", "two", "three"}));
    // last_visible 2 is the index of the third and newest line, so the list follows each appended
    // line.
    EXPECT_EQ(first.progress.last_visible, 2u);
    EXPECT_EQ(first.surfaces.progress_lines, 3u);

    // A second run's list starts at its own first line, whatever ran before.
    test::RecordingDisplay second;
    append_save_line(second.surfaces, "again");
    append_save_line(second.surfaces, "more");
    EXPECT_EQ(second.progress.lines, (std::vector<std::string>{"again", "more"}));
    EXPECT_EQ(second.surfaces.progress_lines, 2u);
}

TEST(DisplayLists, PreviewCellsInsertLinesAtPositionZero) {
    test::RecordingDisplay d;
    add_preview_column(d.surfaces, "B", 0);
    // Each heading is inserted at position 0, so "A", added second, ends up before "B".
    add_preview_column(d.surfaces, "A", 0);
    EXPECT_EQ(d.records.headings, (std::vector<std::string>{"A", "B"}));
    set_preview_cell(d.surfaces, 0, 0, "r0");
    set_preview_cell(d.surfaces, 0, 1, "r1");
    set_preview_cell(d.surfaces, 1, 1, "r1c1");
    // Row 4 lies past the two rows that exist, so the cell is added as the next row, index 2,
    // rather than at index 4.
    set_preview_cell(d.surfaces, 0, 4, "r2");  // beyond the end: appended
    ASSERT_EQ(d.records.lines.size(), 3u);
    EXPECT_EQ(d.records.lines[1], (std::vector<std::string>{"r1", "r1c1"}));
    EXPECT_EQ(d.records.lines[2][0], "r2");
    EXPECT_EQ(preview_file_number(d.surfaces), 1);
}

TEST(DisplayLists, AbsentSurfacesIgnoreEveryOperation) {
    DisplaySurfaces none;
    append_save_line(none, "x");
    add_preview_column(none, "h", 0);
    set_preview_cell(none, 0, 0, "x");
    EXPECT_EQ(preview_file_number(none), 0);
}

}  // namespace
}  // namespace tessaly::rebuild
