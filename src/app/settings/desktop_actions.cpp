/*
 * Puts text on the clipboard and supplies a save panel as a callable that a caller can replace
 * with another SavePathProvider. The panel only asks for a path and writes no file.
 */
#include "app/settings/desktop_actions.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>

namespace brivane::settings {

void copyTextToClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

SavePathProvider fileDialogSavePathProvider() {
    return [](QWidget* parent, const SavePanelRequest& request,
              std::function<void(std::optional<std::string>)> chosen) {
        auto* dialog = new QFileDialog(parent, request.message,
                                       QDir::home().filePath(request.suggestedFileName));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(QStringLiteral("Plain text (*.txt)"));
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Save As:"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Shared by both handlers, which run after this function has returned. It keeps a
        // rejection that follows a selection from calling chosen a second time with no path.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(
            dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString& file) {
                *answered = true;
                chosen(file.isEmpty() ? std::nullopt : std::optional(file.toStdString()));
            });
        QObject::connect(dialog, &QDialog::rejected, dialog, [chosen, answered] {
            if (!*answered) {
                *answered = true;
                chosen(std::nullopt);
            }
        });
        // Returns at once, so the handlers capture copies and never the request reference, which
        // may be gone by then.
        dialog->open();
    };
}

}  // namespace brivane::settings
