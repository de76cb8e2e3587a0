/*
 * Builds the help window, a QTextBrowser that opens the manual at kManualUrl and follows links
 * itself. Links with the qrc scheme and relative links are resolved against the page shown and
 * opened in place; any other link goes to the desktop's open_url.
 */
#include "ui/help_window.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/ui_services.h"

namespace tessaly::ui {

HelpWindow::HelpWindow(Desktop& desktop, QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser) {
    setWindowTitle(texts::help_title);
    setWindowIcon(app_icon());
    setAttribute(Qt::WA_DeleteOnClose);
    // The browser opens no link on its own, so the anchorClicked handler below decides for every
    // click.
    browser_->setOpenLinks(false);
    browser_->setSource(QUrl(QLatin1String(kManualUrl)));
    connect(browser_, &QTextBrowser::anchorClicked, this, [this, &desktop](const QUrl& url) {
        if (url.scheme() == QLatin1String("qrc") || url.isRelative())
            browser_->setSource(browser_->source().resolved(url));
        else
            desktop.open_url(url);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(scaled(this, 760), scaled(this, 640));
}

}  // namespace tessaly::ui
