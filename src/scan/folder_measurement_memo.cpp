/*
 * Keeps folder sizes in a map under one mutex, so that threads can share a measurement in place of
 * repeating it. A caller turns a `stat` result into a key and a stamp and passes them to `claim`,
 * which gives a known size, the duty to measure, or neither when the caller should measure
 * alongside. `finish`, or the claim's destructor, ends the duty through `release`, which wakes the
 * waiters. A thread reaches its memo through `current`, which reads a thread-local pointer set by
 * the scoped installer.
 */
#include "scan/folder_measurement_memo.h"

#include <utility>

#include "platform/fs/file_times.h"

namespace brivane {

namespace {

thread_local std::shared_ptr<FolderMeasurementMemo> installedMemo;

}  // namespace

FolderMeasurementMemo::Key FolderMeasurementMemo::keyOf(const struct stat& status,
                                                        std::int64_t options) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            options};
}

FolderMeasurementMemo::Stamp FolderMeasurementMemo::stampOf(const struct stat& status) {
    const platform::FileTimes times = platform::fileTimesOf(status);
    return {times.statusChange, times.modification};
}

std::optional<MemoizedFolderSize> FolderMeasurementMemo::find(const Key& key,
                                                              const Stamp& stamp) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end() || found->second.stamp != stamp)
        return std::nullopt;
    // An entry still being measured has a matching stamp but no size, so it also comes back as
    // none.
    return found->second.size;
}

FolderMeasurementMemo::Claim FolderMeasurementMemo::claim(const Key& key, const Stamp& stamp,
                                                          bool mayWait) {
    Claim claim;
    std::unique_lock guard(lock_);
    for (;;) {
        const auto found = entries_.find(key);
        if (found == entries_.end() || found->second.stamp != stamp) {
            // Unknown, or known as the folder was before: this caller measures it.
            entries_.insert_or_assign(key, Entry{stamp, std::nullopt, std::this_thread::get_id()});
            // Only this path sets `memo_`; on a claim returned by the other paths `finish` does
            // nothing.
            claim.memo_ = this;
            claim.key_ = key;
            claim.stamp_ = stamp;
            return claim;
        }
        Entry& entry = found->second;
        if (entry.size) {
            claim.size_ = entry.size;
            return claim;
        }
        // Being measured. A thread never waits for itself, and a caller that may not
        // wait measures alongside.
        if (!mayWait || entry.measurer == std::this_thread::get_id())
            return claim;
        // Waiting drops the lock, so the entry may be gone or replaced on waking; the loop looks
        // it up afresh.
        measured_.wait(guard);
    }
}

void FolderMeasurementMemo::record(const Key& key, const Stamp& stamp, MemoizedFolderSize size) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    // A folder another thread is measuring keeps its claim; it finishes on its own.
    if (found != entries_.end() && found->second.stamp == stamp && !found->second.size)
        return;
    entries_.insert_or_assign(key, Entry{stamp, size, {}});
}

void FolderMeasurementMemo::release(const Key& key, const Stamp& stamp,
                                    const std::optional<MemoizedFolderSize>& size) {
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(key);
        // The entry may have been replaced under a newer stamp meanwhile; a late release must
        // leave that one alone.
        if (found != entries_.end() && found->second.stamp == stamp && !found->second.size) {
            if (size)
                found->second.size = size;
            else
                entries_.erase(found);
        }
    }
    // Waiters for different folders share this condition variable, so all are woken to check their
    // own.
    measured_.notify_all();
}

FolderMeasurementMemo::Claim::Claim(Claim&& other) noexcept
    : memo_(std::exchange(other.memo_, nullptr)),
      key_(other.key_),
      stamp_(other.stamp_),
      size_(std::move(other.size_)) {}

FolderMeasurementMemo::Claim::~Claim() {
    if (memo_ != nullptr)
        memo_->release(key_, stamp_, std::nullopt);
}

void FolderMeasurementMemo::Claim::finish(MemoizedFolderSize size) {
    if (memo_ == nullptr)
        return;
    // Clearing `memo_` first keeps the destructor from releasing again.
    std::exchange(memo_, nullptr)->release(key_, stamp_, size);
}

std::shared_ptr<FolderMeasurementMemo> FolderMeasurementMemo::current() {
    return installedMemo;
}

ScopedFolderMeasurementMemo::ScopedFolderMeasurementMemo(
    std::shared_ptr<FolderMeasurementMemo> memo)
    : previous_(std::exchange(installedMemo, std::move(memo))) {}

// Nested installers must end in reverse order, on the thread that made them.
ScopedFolderMeasurementMemo::~ScopedFolderMeasurementMemo() {
    installedMemo = std::move(previous_);
}

}  // namespace brivane
