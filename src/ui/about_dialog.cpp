/*
 * Builds the modal About dialog. A small skin panel holds a framed grid with the application icon,
 * the name in bold, and link buttons for the web site, sales and support. The sales and support
 * links carry the mail prefix. A centred OK button sits below, and show_about creates the dialog
 * on the stack and runs it to completion.
 */
#include "ui/about_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/skin_panel.h"
#include "ui/url_link_button.h"

namespace tessaly::ui {
namespace {

QLabel* plain_label(const QString& text) {
    auto* label = new QLabel(text);
    // Plain text format, so label texts are never interpreted as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(Desktop& desktop, QWidget* parent) : QDialog(parent) {
    setWindowTitle(texts::about_title);
    setWindowIcon(app_icon());
    auto* panel = new SkinPanel(Skin::Small, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto* icon = new QLabel;
    // Sizes go through scaled(this, …) like every other measure here; the icon spans grid rows 0
    // to 3 of column 0.
    icon->setPixmap(app_icon().pixmap(scaled(this, 40), scaled(this, 40)));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* name = plain_label(texts::about_name);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);

    // Only the web link is kept in a member; the other widgets belong to the dialog once their
    // layouts are installed.
    web_ = new CURLLinkButton(texts::about_web_address, desktop);
    auto* sales = new CURLLinkButton(texts::about_sales_address, desktop);
    sales->set_prefix(texts::mail_prefix);
    auto* support = new CURLLinkButton(texts::about_support_address, desktop);
    support->set_prefix(texts::mail_prefix);

    auto* frame = new QGroupBox;
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(scaled(this, 10));
    grid->addWidget(icon, 0, 0, 4, 1);
    grid->addWidget(name, 0, 1, 1, 2);
    grid->addWidget(plain_label(texts::about_websites), 1, 1);
    grid->addWidget(web_, 1, 2, Qt::AlignLeft);
    grid->addWidget(plain_label(texts::about_sales), 2, 1);
    grid->addWidget(sales, 2, 2, Qt::AlignLeft);
    grid->addWidget(plain_label(texts::about_support), 3, 1);
    grid->addWidget(support, 3, 2, Qt::AlignLeft);
    // Only the link column stretches, so extra width goes to the links and the label column stays
    // compact.
    grid->setColumnStretch(2, 1);

    auto* ok = new QPushButton(texts::ok);
    ok->setDefault(true);
    ok->setMinimumWidth(scaled(this, 90));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(scaled(this, 14), scaled(this, 16), scaled(this, 14),
                               scaled(this, 10));
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // Focus starts on the default OK button, so Enter closes the dialog at once.
    ok->setFocus();
}

void show_about(Desktop& desktop, QWidget* parent) {
    CAboutDlg about(desktop, parent);
    about.exec();
}

}  // namespace tessaly::ui
