// Choosers with the toolkit's file and folder dialogs (see ui_services.h).
#pragma once

#include "ui/ui_services.h"

namespace tessaly::ui {

class DialogChoosers final : public Choosers {
  public:
    // Title " Open Access files", filter for *.mdb and *.MDB, several existing
    // files at once.
    std::optional<QStringList> source_files(QWidget* parent) override;
    // Title "Select the Destination Path", existing folders only.
    QString destination_folder(QWidget* parent) override;
};

}  // namespace tessaly::ui
