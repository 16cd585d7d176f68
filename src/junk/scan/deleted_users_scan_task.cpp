/*
 * Reports home folders left behind by accounts that no longer exist. scan asks knownLocalAccounts
 * for the names and user ids still in use, then reports a folder only if neither its name nor its
 * owner is among them. The account query runs on a background queue with a deadline, and its
 * answer passes through a shared, locked box. Without an answer nothing is reported, because every
 * home folder would then look abandoned.
 */
#include "junk/scan/deleted_users_scan_task.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <utility>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/dispatch/dispatch_group.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

using KnownAccounts = DeletedUsersScanTask::KnownAccounts;

// Shared by the waiting scan and the query, so a query that outlives its deadline
// leaves its answer here unread.
struct AccountQueryBox {
    std::mutex lock;
    std::optional<KnownAccounts> accounts;
};

// nullopt means the accounts could not be listed, which the caller must be able to tell from an
// empty list.
std::optional<KnownAccounts> readAccounts(const platform::AccountDatabase& database) {
    const auto all = database.allAccounts();
    if (!all)
        return std::nullopt;
    KnownAccounts known;
    for (const platform::Account& account : *all) {
        known.uids.insert(account.uid);
        // The id is recorded for every account, but a name starting with "_", as macOS service
        // accounts have, is not. A folder with such a name is thus passed over only because of its
        // owner.
        if (!account.name.empty() && !account.name.starts_with("_"))
            known.names.insert(account.name);
    }
    if (const auto current = database.accountForUid(::geteuid()))
        known.currentUserName = current->name;
    return known;
}

bool isIgnoredFolderName(const std::string& name) {
    return name == "Shared" || name == ".localized" || name == "Guest" || name == ".Trash";
}

}  // namespace

// A null account database is accepted; the scan then finds nothing. The adapter is kept by
// reference and must outlive the task.
DeletedUsersScanTask::DeletedUsersScanTask(
    std::shared_ptr<const platform::AccountDatabase> accounts,
    std::optional<std::string> usersFolder, std::chrono::milliseconds accountQueryTimeout,
    FilesystemAdapter& adapter)
    : usersFolder(usersFolder ? std::move(*usersFolder) : platform::systemPath("/Users")),
      accounts_(std::move(accounts)),
      accountQueryTimeout_(accountQueryTimeout),
      adapter_(adapter) {}

std::string DeletedUsersScanTask::name() const {
    return platform::L("junk.scan_task.deleted_users.name", "Deleted Users");
}

std::optional<KnownAccounts> DeletedUsersScanTask::knownLocalAccounts() const {
    if (!accounts_)
        return std::nullopt;
    auto box = std::make_shared<AccountQueryBox>();
    platform::DispatchGroup group;
    // The box and the database are captured as shared pointers, so both stay alive for a query
    // still running after this method has returned.
    group.async(platform::globalQueue(platform::QualityOfService::utility),
                [box, database = accounts_] {
                    // The query runs before the lock is taken, so the lock is held only for
                    // handing over the result.
                    auto known = readAccounts(*database);
                    std::lock_guard guard(box->lock);
                    box->accounts = std::move(known);
                });
    if (!group.wait(accountQueryTimeout_))
        return std::nullopt;
    std::lock_guard guard(box->lock);
    // The result is built before the guard is released, so the move out of the box happens under
    // the lock.
    return std::move(box->accounts);
}

std::vector<ScanItem> DeletedUsersScanTask::scan(const ScanProgress& progress) {
    if (!directoryExists(usersFolder))
        return {};
    const std::optional<KnownAccounts> known = knownLocalAccounts();
    if (!known)
        return {};
    const std::string category = name();
    const RemovalClassification classification{
        RemovalContentClass::userData, Recoverability::irreplaceable,
        RemovalReason::deletedUserResidue, ClassificationConfidence::high};
    std::vector<ScanItem> items;
    for (const auto& child : listFolderEntries(usersFolder)) {
        throwIfScanCancelled();
        if (isIgnoredFolderName(child.name) || child.name == known->currentUserName ||
            known->names.contains(child.name)) {
            continue;
        }
        struct stat status {};
        if (::stat(child.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        // The owner is a second test beside the name: a renamed home folder still belongs to a
        // known id. A folder "old" owned by 503 is reported only if no account is called "old" and
        // none has id 503. The process's own id is tested separately, in case the account list
        // lacks it.
        if (status.st_uid == ::geteuid() || known->uids.contains(status.st_uid))
            continue;
        const std::int64_t bytes = measureJunkFolder(adapter_, child.path, progress);
        if (bytes < 1)
            continue;
        ScanItem item = makeJunkItem(child.path, true, bytes, category, classification);
        // These are a person's files and cannot be regenerated, so the user has to select them
        // deliberately.
        item.isDefaultSelected = false;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace brivane
