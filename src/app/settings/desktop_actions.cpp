#include "app/settings/desktop_actions.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "platform/process/workspace.h"

namespace brivane::settings {

void copyTextToClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

void revealInFileManager(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() != nullptr &&
        bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
        if (bus.call(call, QDBus::Block, 3000).type() != QDBusMessage::ErrorMessage) {
            return;
        }
    }
    platform::openURL(QUrl::fromLocalFile(QFileInfo(file).absolutePath()).toString().toStdString());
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
        dialog->open();
    };
}

}  // namespace brivane::settings
