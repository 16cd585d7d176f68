// Showing a file selected in the desktop's file manager without waiting for it: the
// file manager's "show items" call goes out on the session bus and the caller returns at
// once; when no file manager answers, or the call fails, the folder holding the file
// opens instead.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brivane::platform::qt {

// The file manager as the session bus offers it (org.freedesktop.FileManager1).
class FileManagerBus {
  public:
    virtual ~FileManagerBus() = default;
    // Sends ShowItems for the file URLs and returns without waiting. `answered` runs
    // later on the calling thread's event loop: true once the file manager has taken the
    // call, false when the call failed, timed out or found no file manager.
    virtual void showItems(const std::vector<std::string>& fileURLs,
                           std::function<void(bool answered)> answered) = 0;
};

inline constexpr std::chrono::milliseconds kFileManagerTimeout{3000};

// The session bus. Needs a QCoreApplication; the thread that calls showItems needs an
// event loop (the main thread's).
std::shared_ptr<FileManagerBus> sessionFileManagerBus(
    std::chrono::milliseconds timeout = kFileManagerTimeout);
// The bus at a D-Bus address ("unix:path=..."), under its own connection name.
std::shared_ptr<FileManagerBus> fileManagerBusAt(
    const std::string& address, std::chrono::milliseconds timeout = kFileManagerTimeout);

// Opens a folder in the file manager; returns without waiting for the desktop.
using FolderOpener = std::function<void(const std::string& folderPath)>;
// The folder's URL handed to the desktop (platform::openURL) on a utility queue.
FolderOpener backgroundFolderOpener();

class FileRevealer {
  public:
    // Without a bus, the folder opens at once.
    FileRevealer(std::shared_ptr<FileManagerBus> bus, FolderOpener openFolder);

    // Shows the file or folder at `path` selected; on the main thread. Returns at once.
    void reveal(const std::string& path) const;

  private:
    std::shared_ptr<FileManagerBus> bus_;
    FolderOpener openFolder_;
};

// The application's: the session bus, then the folder. From any thread (the work hops
// to the main thread); without a Qt application object only the folder opens.
void revealInFileManager(const std::string& path);

}  // namespace brivane::platform::qt
