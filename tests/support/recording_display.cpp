/*
 * In-memory display surfaces for tests: each insert stores the shown text in a public vector that
 * a test can read afterwards. Insert positions past the end are clamped so the text is appended
 * rather than refused. set_cell grows a line's cells as needed and ignores lines that were never
 * inserted.
 */
#include "support/recording_display.h"

#include <algorithm>

namespace tessaly::test {

void RecordingProgressList::insert_line(std::size_t index, std::string_view text) {
    // An index past the end appends: with 3 lines, an insert at 7 lands at 3.
    index = std::min(index, lines.size());
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::string(text));
}

RecordingPreviewTree::Item RecordingPreviewTree::insert_item(std::string_view text,
                                                             std::optional<Item> parent) {
    // The returned Item is the node's index; insert_item only appends, so earlier items keep their
    // indexes.
    nodes.push_back({std::string(text), parent, false});
    return nodes.size() - 1;
}

std::vector<std::string> RecordingPreviewTree::children(std::optional<Item> parent) const {
    std::vector<std::string> out;
    // Scans all nodes in insertion order. A nullopt parent matches only root items, because two
    // empty optionals compare equal.
    for (const auto& n : nodes)
        if (n.parent == parent) out.push_back(n.text);
    return out;
}

void RecordingRecordList::insert_column(int position, std::string_view heading,
                                        rebuild::ColumnAlign, int) {
    // Alignment and width are ignored. The position is clamped into 0..headings.size(): with 2
    // headings, -2 becomes 0 and 9 becomes 2.
    auto at = static_cast<std::size_t>(std::clamp<int>(position, 0, int(headings.size())));
    headings.insert(headings.begin() + static_cast<std::ptrdiff_t>(at), std::string(heading));
}

void RecordingRecordList::insert_line(std::size_t index, std::string_view text) {
    index = std::min(index, lines.size());
    // A new line holds its text as its first cell.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index),
                 std::vector<std::string>{std::string(text)});
}

void RecordingRecordList::set_cell(std::size_t line, int position, std::string_view text) {
    // Lines not yet inserted and negative positions are ignored.
    if (line >= lines.size() || position < 0) return;
    auto& cells = lines[line];
    // Missing cells are padded empty: position 3 on a one-cell line gives four cells.
    if (cells.size() <= static_cast<std::size_t>(position)) cells.resize(position + 1);
    cells[position] = std::string(text);
}

}  // namespace tessaly::test
