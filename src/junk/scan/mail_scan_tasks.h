// The Mail application's data: attachment folders and trash mailboxes inside the Mail
// store, and the entries of Mail's download folders. None is selected by default: the
// user decides.
#pragma once

#include <string>
#include <vector>

#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class MailAttachmentsScanTask : public ScanTask {
  public:
    explicit MailAttachmentsScanTask(
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());
    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // Every folder named exactly "Attachments" below the version folder, not descended
    // into; an empty list when the scan is cancelled part way.
    static std::vector<std::string> findAttachmentFolders(const std::string& versionFolder);

  private:
    FilesystemAdapter& adapter_;
};

class MailTrashScanTask : public ScanTask {
  public:
    explicit MailTrashScanTask(FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());
    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // Folders whose lower-cased name holds "trash", "废纸篓" or "deleted" and that are
    // mailboxes (extension "mbox", or a "Messages" folder inside); not descended into.
    static std::vector<std::string> findTrashMailboxes(const std::string& versionFolder);

  private:
    FilesystemAdapter& adapter_;
};

class MailDownloadsScanTask : public ScanTask {
  public:
    explicit MailDownloadsScanTask(FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());
    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

  private:
    FilesystemAdapter& adapter_;
};

// The folders directly in ~/Library/Mail whose names begin with "V", in listing order.
std::vector<std::string> mailStoreVersionFolders();

}  // namespace brivane
