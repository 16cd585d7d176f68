/*
 * Asks the desktop's file manager over D-Bus to show a file selected, and opens the file's folder
 * when that does not work out. A request starts in revealInFileManager, which moves to the main
 * thread, keeps one session bus connection for later calls and hands the path to a FileRevealer.
 * The revealer sends the file's URL through a FileManagerBus and leaves the folder opener to the
 * answer callback, so nothing here blocks on the desktop. The callback needs a running event loop
 * on the calling thread.
 */
#include "platform/qt/file_revealer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <utility>

#include "platform/core/file_url.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/process/workspace.h"

namespace brivane::platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");

// The connection is a handle to a bus shared by name inside Qt, so copying it into this object
// opens nothing new. One timeout applies to each call sent through it.
class QtFileManagerBus final : public FileManagerBus {
  public:
    QtFileManagerBus(QDBusConnection connection, std::chrono::milliseconds timeout)
        : connection_(std::move(connection)), timeout_(timeout) {}

    void showItems(const std::vector<std::string>& fileURLs,
                   std::function<void(bool)> answered) override {
        QStringList urls;
        for (const auto& url : fileURLs)
            urls << QString::fromStdString(url);
        // The service name is passed twice because the interface carries the same name as the
        // service.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kService,
                                                           QStringLiteral("ShowItems"));
        call << urls << QString();  // no start-up notification id
        if (!connection_.isConnected()) {
            // No session bus: fail as a call would, from the event loop, never from here.
            QTimer::singleShot(0, [answered = std::move(answered)] { answered(false); });
            return;
        }
        auto* watcher = new QDBusPendingCallWatcher(
            connection_.asyncCall(call, static_cast<int>(timeout_.count())));
        // The watcher is also the context object, so the callback goes away with it. It has no
        // parent and must free itself.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                             // Deleted later, not at once, because the watcher is still emitting
                             // the signal that runs this lambda.
                             finished->deleteLater();
                             answered(!finished->isError());
                         });
    }

  private:
    QDBusConnection connection_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::shared_ptr<FileManagerBus> sessionFileManagerBus(std::chrono::milliseconds timeout) {
    return std::make_shared<QtFileManagerBus>(QDBusConnection::sessionBus(), timeout);
}

std::shared_ptr<FileManagerBus> fileManagerBusAt(const std::string& address,
                                                 std::chrono::milliseconds timeout) {
    // Qt keeps connections by name and returns the existing one when a name is reused, so each
    // address gets a name of its own and does not collide with the session bus.
    const QString name =
        QStringLiteral("com.brivane.file-manager.") + QString::fromStdString(address);
    return std::make_shared<QtFileManagerBus>(
        QDBusConnection::connectToBus(QString::fromStdString(address), name), timeout);
}

FolderOpener backgroundFolderOpener() {
    return [](const std::string& folderPath) {
        // The URL is built before the hop, so the queued task owns a plain string and depends on
        // nothing of the caller's.
        const std::string url = FileURL(folderPath, true).absoluteString();
        globalQueue(QualityOfService::utility).async([url] { openURL(url); });
    };
}

FileRevealer::FileRevealer(std::shared_ptr<FileManagerBus> bus, FolderOpener openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

void FileRevealer::reveal(const std::string& path) const {
    const FileURL item(path);
    const std::string folder = item.deletingLastPathComponent().path();
    if (!bus_) {
        openFolder_(folder);
        return;
    }
    // The opener and the folder are captured by value because the answer can arrive after this
    // revealer is gone, as with the temporary one in revealInFileManager.
    bus_->showItems({item.absoluteString()}, [openFolder = openFolder_, folder](bool answered) {
        if (!answered)
            openFolder(folder);
    });
}

void revealInFileManager(const std::string& path) {
    if (!isMainThread()) {
        mainQueue().async([path] { revealInFileManager(path); });
        return;
    }
    // Made on first use, on the main thread: the session bus needs the application object.
    static std::shared_ptr<FileManagerBus> bus;
    // Without an application object the pointer stays null, so this call goes straight to the
    // folder, and a later call tries the bus again.
    if (!bus && QCoreApplication::instance() != nullptr)
        bus = sessionFileManagerBus();
    FileRevealer(bus, backgroundFolderOpener()).reveal(path);
}

}  // namespace brivane::platform::qt
