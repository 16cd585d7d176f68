#include "clutter/ui/clutter_folder_picker.h"

#include <QFileDialog>
#include <memory>

#include "app/kit/kit_color.h"
#include "clutter/model/clutter_scan_scope.h"
#include "platform/text/localization.h"

namespace brivane::clutter_ui {

void DialogFolderPicker::chooseFolder(QWidget* parent, Chosen chosen) {
    using platform::L;
    if (dialog_ != nullptr) {
        dialog_->raise();
        return;
    }
    auto* dialog = new QFileDialog(
        parent, kit::qtText(L("clutter.scope.panel.title", "Choose a Folder to Scan")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    // Read-only takes away New Folder; hidden folders stay out of the list.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly |
                       QFileDialog::DontUseNativeDialog);
    dialog->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    dialog->setDirectory(kit::qtText(clutterHomePath()));
    dialog->setLabelText(QFileDialog::Accept,
                         kit::qtText(L("clutter.scope.panel.prompt", "Choose")));
    auto answered = std::make_shared<bool>(false);
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString& path) {
            *answered = true;
            chosen(path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString()));
        });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
        if (!*answered)
            chosen(std::nullopt);
    });
    dialog_ = dialog;
    dialog->open();
}

QFileDialog* DialogFolderPicker::dialog() const {
    return dialog_;
}

}  // namespace brivane::clutter_ui
