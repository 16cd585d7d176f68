/*
 * Asks for a folder in a window-modal Qt dialog and reports the choice through a callback after
 * chooseFolder has returned. One dialog is open at a time, and the guarded pointer to it clears
 * itself when the closed dialog deletes itself.
 */
#include "clutter/ui/clutter_folder_picker.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/kit/kit_color.h"
#include "clutter/model/clutter_scan_scope.h"
#include "platform/text/localization.h"

namespace brivane::clutter_ui {

namespace {

// The dialog has no message of its own: a line above its contents says what the choice does.
void addPanelMessage(QFileDialog& dialog, const QString& text) {
    auto* message = new QLabel(text, &dialog);
    message->setObjectName(QStringLiteral("clutterPanelMessage"));
    // Plain text keeps Qt from guessing that the message is rich text and interpreting characters
    // in it as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr) {
        if (dialog.layout() != nullptr)
            dialog.layout()->addWidget(message);
        return;
    }
    // Every row of the dialog's grid moves down one, and the message takes the first.
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        // The position is read before takeAt, which removes the item from the grid along with its
        // cell. Index 0 is then the next item, so the loop ends with an empty grid.
        grid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
        placed.push_back({grid->takeAt(0), row, column, rowSpan, columnSpan});
    }
    const int columns = grid->columnCount();
    // An item at row 2 goes to row 3 with its column and spans unchanged. The alignment is passed
    // again because addItem would otherwise reset it to the default.
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan, p.item->alignment());
    grid->addWidget(message, 0, 0, 1, std::max(1, columns));
}

}  // namespace

void DialogFolderPicker::chooseFolder(QWidget* parent, Chosen chosen) {
    using platform::L;
    // A request made while the dialog is open only brings it forward; the new callback is not
    // kept, and the first one gets the answer.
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
    addPanelMessage(*dialog,
                    kit::qtText(L("clutter.scope.panel.message",
                                  "Clutter will scan every file under the selected folder.")));
    // Accepting emits fileSelected and then finished, while cancelling emits only finished. The
    // shared flag outlives this function and stops finished from reporting a cancel after a folder
    // was chosen.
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
