/*
 * Builds the closing texts of a save run from the engine's RepairOutcome. files_not_saved keeps
 * only the files whose status is NotOpened or NotWritten. completion_text and closing_message both
 * call it, so each recomputes the list from the outcome.
 */
#include "ui/save_outcome_text.h"

#include "ui/app_texts.h"

namespace tessaly::ui {
namespace {

QString from_utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString path_text(const std::filesystem::path& path) {
    return from_utf8(path.string());
}

}  // namespace

QStringList files_not_saved(const engine::RepairOutcome& outcome) {
    QStringList lines;
    for (const engine::FileOutcome& f : outcome.files) {
        QString path;
        switch (f.status) {
            case engine::FileStatus::NotOpened:
                // A source that did not open may have no shown path, so the source path is used
                // instead.
                path = f.shown_path.empty() ? path_text(f.source) : from_utf8(f.shown_path);
                break;
            case engine::FileStatus::NotWritten:
                // The destination is what could not be written; with none set, the shown path
                // names the file.
                path = f.destination.empty() ? from_utf8(f.shown_path) : path_text(f.destination);
                break;
            case engine::FileStatus::Analysed:
            case engine::FileStatus::Repaired:
            case engine::FileStatus::Stopped:
            case engine::FileStatus::Declined:
                // These statuses add no line.
                continue;
        }
        lines.append(path + texts::failure_separator + from_utf8(f.reason));
    }
    return lines;
}

QString completion_text(const engine::RepairOutcome& outcome) {
    const bool failed = !files_not_saved(outcome).isEmpty();
    // A stopped run takes the aborted texts even when files failed, e.g. stopped with one
    // NotOpened file gives the aborted-with-failures text.
    if (outcome.stopped)
        return failed ? QString(texts::repairing_aborted_with_failures)
                      : QString(texts::repairing_aborted);
    return failed ? QString(texts::saving_completed_with_failures)
                  : QString(texts::saving_completed);
}

QString closing_message(const engine::RepairOutcome& outcome) {
    const QStringList failed = files_not_saved(outcome);
    // With no failures the engine's own closing message is shown unchanged.
    if (failed.isEmpty()) return from_utf8(outcome.closing_message);
    return QString(texts::repairing_not_completed) + QLatin1Char('\n') +
           failed.join(QLatin1Char('\n'));
}

}  // namespace tessaly::ui
