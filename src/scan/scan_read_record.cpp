#include "scan/scan_read_record.h"

#include <cerrno>
#include <utility>

#include "platform/core/trace.h"

namespace brivane {

namespace {

thread_local std::shared_ptr<ScanReadRecord> installedRecord;

}  // namespace

void ScanReadRecord::addUnreadable(std::string_view path) {
    std::lock_guard guard(lock_);
    if (unreadable_.find(path) == unreadable_.end())
        unreadable_.emplace(path);
}

void ScanReadRecord::addEnd(platform::FolderTreeWalkEnd end) {
    std::lock_guard guard(lock_);
    if (end > end_)
        end_ = end;
}

void ScanReadRecord::add(const ScanReadRecord& other) {
    if (&other == this)
        return;
    std::set<std::string, std::less<>> unreadable;
    platform::FolderTreeWalkEnd end;
    {
        std::lock_guard guard(other.lock_);
        unreadable = other.unreadable_;
        end = other.end_;
    }
    std::lock_guard guard(lock_);
    unreadable_.merge(unreadable);
    if (end > end_)
        end_ = end;
}

platform::FolderTreeWalkResult ScanReadRecord::result() const {
    std::lock_guard guard(lock_);
    return {end_, static_cast<std::int64_t>(unreadable_.size())};
}

std::shared_ptr<ScanReadRecord> ScanReadRecord::current() {
    return installedRecord;
}

ScopedScanReadRecord::ScopedScanReadRecord(std::shared_ptr<ScanReadRecord> record)
    : previous_(std::exchange(installedRecord, std::move(record))) {}

ScopedScanReadRecord::~ScopedScanReadRecord() {
    installedRecord = std::move(previous_);
}

std::function<void(std::string_view)> unreadableFolderNotice() {
    if (!installedRecord)
        return {};
    return [record = installedRecord](std::string_view path) { record->addUnreadable(path); };
}

void recordWalkEnd(platform::FolderTreeWalkEnd end) {
    if (installedRecord)
        installedRecord->addEnd(end);
}

void recordUnlistedFolder(const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR)
        return;
    platform::emitTrace(
        platform::TraceLine("scan.listing.unreadable").add("path", path).add("errno", error));
    if (!installedRecord)
        return;
    installedRecord->addUnreadable(path);
    installedRecord->addEnd(error == EMFILE || error == ENFILE
                                ? platform::FolderTreeWalkEnd::outOfDescriptors
                                : platform::FolderTreeWalkEnd::rootUnreadable);
}

std::optional<std::vector<platform::DirectoryListingEntry>> listFolderForScan(
    const std::string& path, bool skipHidden) {
    int error = 0;
    auto entries = platform::listDirectory(path, skipHidden, &error);
    if (!entries)
        recordUnlistedFolder(path, error);
    return entries;
}

}  // namespace brivane
