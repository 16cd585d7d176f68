// What one scan could not read, gathered from every walk and listing its tasks make. A
// scan installs one on the threads it runs a task on, as it does its token and its
// measurement memo, so a walk deep inside a task adds to it without being handed it;
// the scan's result then carries it as one walk result. A folder that several walks
// could not read counts once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/directory_listing.h"
#include "platform/fs/folder_walk_result.h"

namespace brivane {

class ScanReadRecord {
  public:
    // One folder that could not be read.
    void addUnreadable(std::string_view path);
    // How one walk ended (its unreadable folders are added one by one).
    void addEnd(platform::FolderTreeWalkEnd end);
    // Everything another record holds.
    void add(const ScanReadRecord& other);

    // The end that leaves most out, each unreadable folder once.
    platform::FolderTreeWalkResult result() const;

    // The record installed on the calling thread, or none.
    static std::shared_ptr<ScanReadRecord> current();

  private:
    mutable std::mutex lock_;
    platform::FolderTreeWalkEnd end_ = platform::FolderTreeWalkEnd::complete;
    std::set<std::string, std::less<>> unreadable_;
};

// Installs a record on the calling thread for the life of the object, then puts back
// what was there before.
class ScopedScanReadRecord {
  public:
    explicit ScopedScanReadRecord(std::shared_ptr<ScanReadRecord> record);
    ~ScopedScanReadRecord();
    ScopedScanReadRecord(const ScopedScanReadRecord&) = delete;
    ScopedScanReadRecord& operator=(const ScopedScanReadRecord&) = delete;

  private:
    std::shared_ptr<ScanReadRecord> previous_;
};

// Told of each folder a walk could not read, for the calling thread's record; empty when
// there is none, so a walk outside a scan pays nothing.
std::function<void(std::string_view)> unreadableFolderNotice();
// A walk's end, for the calling thread's record, when there is one.
void recordWalkEnd(platform::FolderTreeWalkEnd end);

// A folder listing that notes in the calling thread's record a folder that is there but
// could not be listed (a missing folder, or something that is not one, is no loss); none
// then, as the platform's listing.
std::optional<std::vector<platform::DirectoryListingEntry>> listFolderForScan(
    const std::string& path, bool skipHidden = true);
// The same for a listing made elsewhere, from the error it gave.
void recordUnlistedFolder(const std::string& path, int error);

}  // namespace brivane
