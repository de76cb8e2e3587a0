/*
 * Walks an opened table cursor's rows in batches of kBatchRows for a callback, and probes
 * readability with a zero-row fetch.
 */
#include "cli/table_rows.h"

namespace tessaly::cli {
namespace {

constexpr std::size_t kBatchRows = 1024;

}  // namespace

bool table_readable(engine::TableCursor& cursor, engine::RunQuestions& questions,
                    engine::StopToken& stop) {
    std::vector<std::vector<std::string>> none;
    // Zero rows are asked for, so only the returned status matters.
    return cursor.fetch(0, none, questions, stop) != engine::FetchStatus::Failed;
}

engine::FetchStatus for_each_row(engine::TableCursor& cursor, engine::RunQuestions& questions,
                                 engine::StopToken& stop,
                                 const std::function<bool(std::vector<std::string>&)>& take) {
    std::vector<std::vector<std::string>> rows;
    engine::FetchStatus status = engine::FetchStatus::More;
    while (status == engine::FetchStatus::More) {
        rows.clear();
        status = cursor.fetch(kBatchRows, rows, questions, stop);
        // Rows of the batch whose fetch answered End or Stopped still reach take before the loop
        // checks the status.
        for (auto& row : rows)
            if (!take(row)) return engine::FetchStatus::Failed;
    }
    return status;
}

}  // namespace tessaly::cli
