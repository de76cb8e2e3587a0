// The help window: the program's manual (built into the program, and installed
// beside it as HTML files) in one window titled "Help - Tessaly for Microsoft
// Access". Links inside the manual move within it; links to other places go
// to the desktop.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace tessaly::ui {

class Desktop;

class HelpWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit HelpWindow(Desktop& desktop, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return browser_; }

  private:
    QTextBrowser* browser_;
};

// The manual's resource address.
inline constexpr char kManualUrl[] = "qrc:/help/index.html";

}  // namespace tessaly::ui
