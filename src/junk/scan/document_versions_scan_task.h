// The document revision store in the home folder: its database folder and database
// files. Irreplaceable history, so never selected by default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class DocumentVersionsScanTask : public ScanTask {
  public:
    explicit DocumentVersionsScanTask(
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // "db-V1", or a name ending in ".sqlite", "-wal" or "-shm"; letter case counts.
    static bool isRevisionStoreEntryName(std::string_view name);

  private:
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
