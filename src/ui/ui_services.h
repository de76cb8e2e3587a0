// What the wizard's windows need from outside themselves: the engine, the
// user's answers, the file and folder choosers, the desktop, and the way the
// process ends at once. The program passes the real ones (main.cpp); tests pass
// stand-ins that answer in place of a person.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>

class QWidget;

namespace tessaly::ui {

class EnginePort;

// Message boxes: caption app_caption; a question has Yes and No and the
// question icon, a notice has OK and the information icon. Texts are shown as
// plain text.
class Prompter {
  public:
    virtual ~Prompter() = default;
    // True when the user answered Yes.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    virtual void notice(QWidget* parent, const QString& text) = 0;
};

class Choosers {
  public:
    virtual ~Choosers() = default;
    // The open-file dialog for source databases: the chosen paths, or nullopt
    // when it was not confirmed.
    virtual std::optional<QStringList> source_files(QWidget* parent) = 0;
    // The destination folder chooser: the chosen folder, empty when cancelled.
    virtual QString destination_folder(QWidget* parent) = 0;
};

class Desktop {
  public:
    virtual ~Desktop() = default;
    // Opens an https or mailto address, or a file, with the desktop's handler.
    // Failures are not reported.
    virtual void open_url(const QUrl& url) = 0;
};

// How many records the preview loads at first and at each further request.
struct PreviewBatches {
    std::size_t first = 500;
    std::size_t more = 500;
};

struct UiServices {
    EnginePort& engine;
    Prompter& prompter;
    Choosers& choosers;
    Desktop& desktop;
    // Ends the process at once with exit code 0, without clean-up.
    std::function<void()> end_process;
    PreviewBatches batches{};
    // The local time that names a save run's folder and dates the log; empty:
    // the system clock.
    std::function<std::tm()> clock;
    // Whether a finished current-database save pauses (as the engine asks)
    // before its closing message.
    bool closing_pause = true;
};

}  // namespace tessaly::ui
