/*
 * Collects process and file facts about the Mail data folder without opening the database. The
 * probe asks for running processes first and then searches the folder for index files, so a
 * snapshot that stops early still tells whether Mail runs. The index that sorts first decides
 * which size and side files are read; without one, those fields keep their defaults.
 */
#include "performance/scan/performance_mail_preflight_snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "helper/model/model_hash.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/folder_tree_walk.h"
#include "platform/process/running_applications.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

constexpr std::string_view kEnvelopeIndexSuffix = "MailData/Envelope Index";

// Mail itself and the agents that keep its database open.
bool isMailProcessName(std::string_view shortName) {
    // Compares in lower case, so "Mail" and a path ending in "/Mail" match by whole name, while
    // "Mailbox" does not. The last two tests accept their text anywhere in the name.
    const std::string name = platform::lowercased(shortName);
    return name == "mail" || name.ends_with("/mail") ||
           name.find("com.apple.mail") != std::string::npos ||
           name.find("mailserviceagent") != std::string::npos;
}

bool anyMailProcess() {
    const std::vector<std::string> names = runningProcessNames();
    // An empty list has to be caught first, because any_of gives false for an empty range and
    // would report Mail as not running.
    return names.empty() || std::any_of(names.begin(), names.end(), isMailProcessName);
}

// Every path under `root` that ends with `suffix`, relative to it, without following
// links. Folders that cannot be read are passed over.
std::vector<std::string> subpathsEndingWith(const std::string& root, std::string_view suffix) {
    std::vector<std::string> found;
    // Counts the separator unless the root already ends with one. For "/a/Mail" the prefix is 8,
    // which cuts "/a/Mail/V10/x" down to "V10/x".
    const std::size_t prefix = root.ends_with('/') ? root.size() : root.size() + 1;
    platform::walkFolderTree(root, {}, [&](const platform::FolderTreeEntry& entry) {
        const std::string_view relative = entry.path.substr(prefix);
        // "V10/MailData/Envelope Index" matches, but "V10/MailData/Envelope Index-wal" does not,
        // so side files never compete with the database.
        if (relative.ends_with(suffix))
            found.emplace_back(relative);
        return platform::FolderTreeAction::proceed;
    });
    return found;
}

std::int64_t fileBytes(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a regular file gives the target's size. A missing file, a
    // folder and an empty file all read as 0.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace

std::vector<std::string> runningProcessNames() {
    std::vector<std::string> names;
    for (platform::RunningProcess& process : platform::runningProcesses()) {
        if (!process.shortName.empty())
            names.push_back(std::move(process.shortName));
    }
    return names;
}

PerformanceMailPreflightSnapshot PerformanceMailPreflightSnapshot::probe() {
    PerformanceMailPreflightSnapshot snapshot;
    snapshot.mailRootPath = platform::homePath("Library/Mail");
    snapshot.isMailRunning = anyMailProcess();

    if (!platform::folderExists(snapshot.mailRootPath))
        return snapshot;
    std::vector<std::string> indexes =
        subpathsEndingWith(snapshot.mailRootPath, kEnvelopeIndexSuffix);
    if (indexes.empty())
        return snapshot;
    // Descending in the file browser's order, so "V10" comes before "V9".
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const std::string& a, const std::string& b) {
                         // A strict comparison, as sorting requires: equal names give false and
                         // keep the order in which the walk found them.
                         return platform::finderCompare(a, b) > 0;
                     });
    const std::string path = snapshot.mailRootPath + "/" + indexes.front();
    snapshot.envelopeIndexPath = path;
    snapshot.databaseBytes = fileBytes(path);
    // SQLite names its write-ahead log and shared-memory files by adding these endings to the full
    // database name, so both are looked for next to the chosen index only.
    snapshot.hasWriteAheadLog = platform::itemExists(path + "-wal");
    snapshot.hasSharedMemory = platform::itemExists(path + "-shm");
    return snapshot;
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformanceMailPreflightSnapshot>::operator()(
    const brivane::PerformanceMailPreflightSnapshot& snapshot) const noexcept {
    return brivane::model_hash::values(snapshot.mailRootPath, snapshot.envelopeIndexPath,
                                       snapshot.databaseBytes, snapshot.hasWriteAheadLog,
                                       snapshot.hasSharedMemory, snapshot.isMailRunning);
}
