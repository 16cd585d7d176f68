// Home folders under /Users that belong to no account any more: the residue of deleted
// users. A folder is judged by its owner's uid against the account database (a folder
// renamed away from its owner's name is still its owner's), and when the accounts cannot
// be read in time nothing is reported. Irreplaceable data: never selected by default.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system/account_database.h"
#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class DeletedUsersScanTask : public ScanTask {
  public:
    static constexpr std::chrono::milliseconds kDefaultAccountQueryTimeout{10000};

    struct KnownAccounts {
        std::set<std::string> names;  // without the system accounts ("_" names)
        std::set<uid_t> uids;         // every account's
        std::optional<std::string> currentUserName;
    };

    // No users folder: the system's "/Users".
    explicit DeletedUsersScanTask(
        std::shared_ptr<const platform::AccountDatabase> accounts =
            platform::systemAccountDatabase(),
        std::optional<std::string> usersFolder = std::nullopt,
        std::chrono::milliseconds accountQueryTimeout = kDefaultAccountQueryTimeout,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The accounts, read within the time-out; none when they cannot be read by then.
    std::optional<KnownAccounts> knownLocalAccounts() const;

    std::string usersFolder;

  private:
    std::shared_ptr<const platform::AccountDatabase> accounts_;
    std::chrono::milliseconds accountQueryTimeout_;
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
