/*
 * Turns folder events from the Trash into main-thread notifications about applications that left
 * enough behind. start() hangs a watcher on the folder; its batches arrive on the serial queue_,
 * where handleEvents() filters and deduplicates them and reportTrashedApp() reads the bundle's
 * identity and weighs its leftovers. The watcher, the running flag and the dedup table belong to
 * that queue, so start(), isRunning() and the destructor enter it with sync() instead of taking a
 * lock.
 */
#include "applications/trash/trash_app_monitor.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/locations.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/trash.h"
#include "platform/plist/plist.h"
#include "scan/file_size.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"

namespace brivane {

namespace {

constexpr std::uint32_t kCreatedOrRenamed =
    platform::kFolderEventItemCreated | platform::kFolderEventItemRenamed;
// The closing dot keeps the match to whole labels: "com.apple.Notes" is passed over,
// "com.applepie.Notes" is not.
constexpr std::array<std::string_view, 3> kPassedOverPrefixes = {"com.apple.", "com.brivane.",
                                                                 "com.tarnwick."};
// Package folders skipped, allocated sizes, the path-size cache used and filled.
constexpr ScanOptions kSizeOptions =
    ScanOptions::skipPackages | ScanOptions::allocatedSize | ScanOptions::useSizeCache;

std::optional<std::string> nonEmptyString(const platform::PlistValue& info, std::string_view key) {
    auto value = info.stringForKey(key);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

}  // namespace

TrashAppMonitor::TrashAppMonitor() : TrashAppMonitor(Settings{}) {}

TrashAppMonitor::TrashAppMonitor(Settings settings)
    : settings_(std::move(settings)),
      queue_("com.brivane.apps.trashmonitor", platform::QueueKind::serial,
             platform::QualityOfService::utility) {}

// The watcher's callback holds a bare `this`, so the members may go only once it can no longer
// run. Stopping on the queue keeps stop() from overlapping a batch.
TrashAppMonitor::~TrashAppMonitor() {
    queue_.sync([this] {
        if (watcher_)
            watcher_->stop();
    });
    // Batches the watcher handed over before it stopped still refer to this monitor.
    queue_.sync([] {});
}

TrashAppMonitor& TrashAppMonitor::shared() {
    static auto* monitor = new TrashAppMonitor();
    return *monitor;
}

bool TrashAppMonitor::start() {
    return queue_.sync([this] {
        if (isRunning_)
            return true;
        const std::string folder =
            settings_.trashFolder.empty() ? platform::homeTrash().files : settings_.trashFolder;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        auto watcher = std::make_unique<platform::FolderWatcher>(
            folder, queue_, [this](const auto& events) { handleEvents(events); },
            settings_.latency);
        if (!watcher->start())
            return false;
        // Stored only after a successful start: a failed one leaves the monitor as it was, and
        // start() can be called again.
        watcher_ = std::move(watcher);
        isRunning_ = true;
        return true;
    });
}

bool TrashAppMonitor::isRunning() const {
    return queue_.sync([this] { return isRunning_; });
}

void TrashAppMonitor::handleEvents(const std::vector<platform::FolderEvent>& events) {
    const platform::MonotonicTime now = platform::monotonicNow();
    // Drops entries that no longer block anything, which also keeps the table small. With 5000 ms,
    // an entry 4999 ms old stays and one 5000 ms old goes.
    std::erase_if(recentlyHandled_,
                  [&](const auto& entry) { return now - entry.second >= settings_.dedupWindow; });
    for (const platform::FolderEvent& event : events) {
        if (!event.path.ends_with(".app") || (event.flags & kCreatedOrRenamed) == 0)
            continue;
        // One path can occur several times in a batch; the entry made by the first has age 0 and
        // stops the rest, unless the window is zero. A skipped event does not renew the time, so
        // steady events get through once a window.
        if (const auto seen = recentlyHandled_.find(event.path);
            seen != recentlyHandled_.end() && now - seen->second < settings_.dedupWindow) {
            continue;
        }
        recentlyHandled_[event.path] = now;
        if (!platform::itemExists(event.path))
            continue;
        reportTrashedApp(event.path);
    }
}

std::optional<TrashAppMonitor::BundleInfo> TrashAppMonitor::readBundleInfo(
    const platform::FileURL& app) const {
    platform::PlistValue info;
    try {
        info = platform::readPropertyListFile(app.path() + "/Contents/Info.plist");
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!info.isDictionary())
        return std::nullopt;
    const auto bundleID = nonEmptyString(info, "CFBundleIdentifier");
    // Anyone can write a trashed application's Info.plist: an identifier of any other
    // shape could name a folder outside the Library's.
    if (!bundleID || !hasReverseDNSShape(*bundleID))
        return std::nullopt;
    for (const std::string_view prefix : kPassedOverPrefixes) {
        if (bundleID->starts_with(prefix))
            return std::nullopt;
    }
    // A set that is present but empty protects nothing; only an absent one turns to the knowledge
    // base.
    const std::set<std::string>& protectedIDs = settings_.protectedBundleIDs
                                                    ? *settings_.protectedBundleIDs
                                                    : KnowledgeBase::shared().protectedBundleIDs;
    if (protectedIDs.contains(*bundleID))
        return std::nullopt;
    std::string displayName =
        info.stringForKey("CFBundleDisplayName")
            .value_or(info.stringForKey("CFBundleName")
                          .value_or(app.deletingPathExtension().lastPathComponent()));
    return BundleInfo{*bundleID, std::move(displayName)};
}

std::int64_t TrashAppMonitor::leftoverQuickBytes(const std::string& bundleID) {
    // Callers need not have gone through readBundleInfo(), so the shape is checked again before
    // the identifier becomes part of paths.
    if (!hasReverseDNSShape(bundleID))
        return 0;
    const std::string library = platform::homePath("Library");
    const std::array<std::string, 7> locations = {
        library + "/Caches/" + bundleID,
        library + "/Containers/" + bundleID,
        library + "/Preferences/" + bundleID + ".plist",
        library + "/Application Support/" + bundleID,
        library + "/Logs/" + bundleID,
        library + "/Saved Application State/" + bundleID + ".savedState",
        library + "/Cookies/" + bundleID + ".binarycookies",
    };
    std::int64_t total = 0;
    for (const std::string& location : locations) {
        struct stat info {};
        // lstat() looks at a link itself, so a linked folder fails S_ISDIR below and is not
        // walked. A missing location adds nothing.
        if (::lstat(location.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // Saturating, because a sum that wrapped to a negative number would fall below the
            // threshold.
            total = addSaturating(
                total,
                DefaultFilesystemAdapter::shared().measureSize(location, kSizeOptions).bytes);
        } else {
            total = addSaturating(total, allocatedFileSize(info));
        }
    }
    return total;
}

void TrashAppMonitor::reportTrashedApp(const std::string& path) const {
    const platform::FileURL url(path, true);
    const auto info = readBundleInfo(url);
    if (!info)
        return;
    const std::int64_t leftover = leftoverQuickBytes(info->bundleID);
    // Exactly the threshold is not enough: by default 1,000,000 bytes stay silent and 1,000,001
    // are reported.
    if (leftover <= settings_.leftoverThreshold)
        return;
    // Must not wait for the main thread, which may itself be waiting for this queue in start() or
    // isRunning(). The block owns copies and no `this`, so it may run after the monitor is gone.
    platform::mainQueue().async([info = *info, leftover, url] {
        platform::NotificationCenter::defaultCenter().post(
            kUninstallDetected, nullptr,
            platform::UserInfo{{"bundleID", info.bundleID},
                               {"displayName", info.displayName},
                               {"leftoverBytes", leftover},
                               {"appURL", url}});
    });
}

}  // namespace brivane
