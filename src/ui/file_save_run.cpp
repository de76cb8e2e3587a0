/*
 * Turns the wizard's SaveRequest into an engine RepairRequest, opens a CFileSave and runs
 * engine.repair through the dialog, with one SaveBridge serving as both the run's events and its
 * questions. The bridge's signals are connected to the dialog's slots so that progress reaches the
 * screen. Its callbacks ask the stop and overwrite questions over the dialog. The closing step is
 * set before run() and chooses what follows from the outcome's closing kind, or ends the process
 * when the program was quit. The outcome variable is shared by reference by the worker lambda, the
 * closing step and the return.
 */
#include "ui/file_save_run.h"

#include <QThread>
#include <filesystem>

#include "ui/app_texts.h"
#include "ui/completion_dialog.h"
#include "ui/engine_port.h"
#include "ui/file_save_dialog.h"
#include "ui/local_clock.h"
#include "ui/overwrite_prompt.h"
#include "ui/save_bridge.h"
#include "ui/save_outcome_text.h"
#include "ui/ui_services.h"

namespace tessaly::ui {
namespace {

QString from_utf8(std::string_view text) {
    // The size is passed explicitly, so the view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::filesystem::path to_path(const QString& text) {
    // Built from the UTF-8 bytes that toStdString gives.
    return std::filesystem::path(text.toStdString());
}

engine::RepairRequest repair_request(const SaveRequest& request, UiServices& services) {
    engine::RepairRequest r;
    for (const QString& source : request.sources)
        r.sources.push_back(to_path(source));
    r.destination_folder = to_path(request.folder);
    r.mode = request.all_files ? engine::RepairMode::AllFiles : engine::RepairMode::CurrentFile;
    // A negative index becomes 0 before the unsigned cast. For example, -1 gives 0, not a huge
    // size_t.
    r.current_index =
        static_cast<std::size_t>(request.current_index < 0 ? 0 : request.current_index);
    // An injected clock, when set, replaces the local time.
    r.local_time = services.clock ? services.clock() : local_now();
    return r;
}

// The outcome of a run whose worker failed: no file saved, each for `failure`.
engine::RepairOutcome failed_outcome(const engine::RepairRequest& request, const QString& failure) {
    engine::RepairOutcome outcome;
    const std::string reason = failure.toStdString();
    for (std::size_t i = 0; i < request.sources.size(); ++i) {
        // In CurrentFile mode only the current source gets an outcome. With 3 sources and index 1,
        // there is one entry, with index 1.
        if (request.mode == engine::RepairMode::CurrentFile && i != request.current_index) continue;
        engine::FileOutcome f;
        f.index = i;
        f.source = request.sources[i];
        f.shown_path = request.sources[i].string();
        f.status = engine::FileStatus::NotWritten;
        f.reason = reason;
        outcome.files.push_back(std::move(f));
    }
    // The closing kind follows the mode, so a failed run ends the way that mode normally ends.
    outcome.closing = request.mode == engine::RepairMode::AllFiles
                          ? engine::RepairClosing::CompletionDialog
                          : engine::RepairClosing::ClosingMessage;
    return outcome;
}

}  // namespace

engine::RepairOutcome run_file_save(QWidget* parent, UiServices& services,
                                    const SaveRequest& request) {
    const engine::RepairRequest repair = repair_request(request, services);
    const int count = static_cast<int>(request.sources.size());
    // The timer moves the overall bar when the run saves one file: the current-file mode, or the
    // all-files mode with a single source.
    CFileSave dialog(!request.all_files || count == 1, parent);
    dialog.show_file_count(count);

    // Files whose work has ended: the next question concerns the next file.
    int files_done = 0;
    const auto ask_overwrite = [&](const QString& destination, bool four_answers) {
        // In the all-files mode the question concerns the file after the finished ones. With
        // files_done at 2 it uses index 2, shown as file 3.
        const int index = request.all_files ? files_done : request.current_index;
        // value() gives an empty string for an index out of range rather than failing.
        dialog.show_file(index + 1, request.sources.value(index));
        dialog.show_destination(destination);
        // Four answers go to the CSaveMsg prompt; otherwise it is a yes/no question, and any reply
        // but yes counts as No.
        if (four_answers) return ask_overwrite_all(destination, &dialog);
        return services.prompter.question(&dialog, from_utf8(engine::kOverwriteQuestion))
                   ? engine::OverwriteAnswer::Yes
                   : engine::OverwriteAnswer::No;
    };
    // Captured by value, so the pause callback sleeps the calling thread for the given
    // milliseconds only when closing_pause is set.
    const bool pause = services.closing_pause;
    SaveBridge bridge(
        [&](const QString& question) { return dialog.ask_stop(services.prompter, question); },
        ask_overwrite,
        [pause](int millis) {
            if (pause) QThread::msleep(static_cast<unsigned long>(millis));
        });
    // All connections are made before dialog.run, so the signals for the first file already reach
    // the dialog.
    QObject::connect(&bridge, &SaveBridge::line, &dialog, &CFileSave::append_line);
    QObject::connect(&bridge, &SaveBridge::count, &dialog, &CFileSave::show_file_count);
    QObject::connect(
        &bridge, &SaveBridge::file, &dialog,
        [&](int number, const QString& source, const QString& destination, bool finished) {
            dialog.show_file(number, source);
            if (!destination.isEmpty()) dialog.show_destination(destination);
            // The finished number updates files_done, which ask_overwrite reads to pick the file
            // of the next question.
            if (finished) files_done = number;
        });
    QObject::connect(&bridge, &SaveBridge::table_begins, &dialog, &CFileSave::table_started);
    QObject::connect(&bridge, &SaveBridge::table_rows, &dialog, &CFileSave::table_progress);
    QObject::connect(&bridge, &SaveBridge::table_ends, &dialog, &CFileSave::table_finished);
    QObject::connect(&bridge, &SaveBridge::overall, &dialog, &CFileSave::set_overall);
    QObject::connect(&bridge, &SaveBridge::current, &dialog, &CFileSave::set_current);
    QObject::connect(&bridge, &SaveBridge::timer_stopped, &dialog, &CFileSave::stop_timer);
    QObject::connect(&bridge, &SaveBridge::timer_restarted, &dialog, &CFileSave::restart_timer);
    // A pause stops the timer and a resume restarts it, with the period the resume signal carries.
    QObject::connect(&bridge, &RunBridge::paused, &dialog, &CFileSave::stop_timer);
    QObject::connect(&bridge, &RunBridge::resumed, &dialog, &CFileSave::restart_timer);

    engine::RepairOutcome outcome;
    EnginePort& engine = services.engine;
    engine::StopToken& stop = dialog.stop_token();
    // Runs after the run ends. It stops the timer first, so no tick moves a bar behind the closing
    // dialog or message.
    dialog.set_closing_step([&] {
        dialog.stop_timer();
        if (dialog.quitting()) {
            // The run has stopped and closed its destination: now end.
            services.end_process();
            return;
        }
        // When the worker failed, its outcome is replaced by one that gives the failure as the
        // reason for every source saved in this mode.
        if (!dialog.failure().isEmpty()) outcome = failed_outcome(repair, dialog.failure());
        switch (outcome.closing) {
            case engine::RepairClosing::CompletionDialog: {
                // Hidden for good: this also ends the dialog once the
                // completion dialog returns.
                dialog.hide();
                CViewLog completion(services, outcome);
                completion.exec();
                break;
            }
            case engine::RepairClosing::ClosingMessage:
                services.prompter.notice(&dialog, closing_message(outcome));
                break;
            case engine::RepairClosing::Nothing:
                break;
        }
    });
    // Blocks until the dialog ends. The worker writes outcome, and the closing step may then
    // replace it.
    dialog.run([&] { outcome = engine.repair(repair, bridge, bridge, stop); });
    // When the worker failed, this is the failed outcome the closing step built.
    return outcome;
}

}  // namespace tessaly::ui
