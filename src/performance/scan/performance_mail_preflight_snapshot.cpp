#include "performance/scan/performance_mail_preflight_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "helper/model/model_hash.h"
#include "platform/core/locations.h"
#include "platform/process/running_applications.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEnvelopeIndexSuffix = "MailData/Envelope Index";

// Mail itself and the agents that keep its database open.
bool isMailProcessName(std::string_view shortName) {
    const std::string name = platform::lowercased(shortName);
    return name == "mail" || name.ends_with("/mail") ||
           name.find("com.apple.mail") != std::string::npos ||
           name.find("mailserviceagent") != std::string::npos;
}

bool anyMailProcess() {
    const std::vector<std::string> names = runningProcessNames();
    return names.empty() || std::any_of(names.begin(), names.end(), isMailProcessName);
}

// Every path under `root`, relative to it, without following links into other folders.
// Folders that cannot be read are left out; an error part-way keeps what was found.
std::vector<std::string> subpaths(const std::string& root) {
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error))
        found.push_back(it->path().lexically_relative(root).generic_string());
    return found;
}

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::int64_t fileBytes(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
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

    std::error_code error;
    if (!fs::is_directory(snapshot.mailRootPath, error))
        return snapshot;
    std::vector<std::string> indexes = subpaths(snapshot.mailRootPath);
    std::erase_if(indexes,
                  [](const std::string& path) { return !path.ends_with(kEnvelopeIndexSuffix); });
    if (indexes.empty())
        return snapshot;
    // Descending in the file browser's order, so "V10" comes before "V9".
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const std::string& a, const std::string& b) {
                         return platform::finderCompare(a, b) > 0;
                     });
    const std::string path = snapshot.mailRootPath + "/" + indexes.front();
    snapshot.envelopeIndexPath = path;
    snapshot.databaseBytes = fileBytes(path);
    snapshot.hasWriteAheadLog = exists(path + "-wal");
    snapshot.hasSharedMemory = exists(path + "-shm");
    return snapshot;
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformanceMailPreflightSnapshot>::operator()(
    const brivane::PerformanceMailPreflightSnapshot& snapshot) const noexcept {
    return brivane::model_hash::values(snapshot.mailRootPath, snapshot.envelopeIndexPath,
                                       snapshot.databaseBytes, snapshot.hasWriteAheadLog,
                                       snapshot.hasSharedMemory, snapshot.isMailRunning);
}
