// CAboutDlg: the About box, with the program's name and version and links to
// the maker's web site and its sales and support addresses. OK, Enter, Escape
// and the close box close it.
#pragma once

#include <QDialog>

namespace tessaly::ui {

class CURLLinkButton;
class Desktop;

class CAboutDlg final : public QDialog {
    Q_OBJECT
  public:
    CAboutDlg(Desktop& desktop, QWidget* parent = nullptr);

    CURLLinkButton* web_link() const { return web_; }

  private:
    CURLLinkButton* web_;
};

// Opens an About box modally over `parent` and destroys it when it closes.
void show_about(Desktop& desktop, QWidget* parent);

}  // namespace tessaly::ui
