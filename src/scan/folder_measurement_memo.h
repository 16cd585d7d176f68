// The folder sizes one scan has measured, so that tasks looking at overlapping folders
// (a browser's cache inside a cache folder another task sizes whole, one folder two
// tasks both list) walk each tree once. A scan installs one on the threads it runs its
// tasks on; it lives only as long as that scan, so the next scan measures afresh.
//
// An entry is the folder's device and inode with the options it was measured under,
// and is trusted only while the folder's own change and modification times are the
// ones read before it was measured: a folder replaced (a link in its place, another
// folder under the name) or changed in itself is measured again.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "platform/core/clock.h"

namespace brivane {

struct MemoizedFolderSize {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
};

class FolderMeasurementMemo {
  public:
    // A folder's identity as its own (links not followed) status gives it, with the
    // measuring options that change the result.
    struct Key {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t options = 0;
        auto operator<=>(const Key&) const = default;
    };
    struct Stamp {
        platform::WallTime changed;
        platform::WallTime modified;
        bool operator==(const Stamp&) const = default;
    };
    static Key keyOf(const struct stat& status, std::int64_t options);
    static Stamp stampOf(const struct stat& status);

    // The size already measured, or none. Never waits.
    std::optional<MemoizedFolderSize> find(const Key& key, const Stamp& stamp) const;

    // What a measuring caller holds: either the size (measured already, or by another
    // thread while this one waited) or the duty to measure and `finish`. Letting go
    // without finishing lets a waiting thread measure for itself.
    class Claim {
      public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&&) = delete;
        ~Claim();
        const std::optional<MemoizedFolderSize>& size() const { return size_; }
        // Records the whole measurement and wakes those waiting for it.
        void finish(MemoizedFolderSize size);

      private:
        friend class FolderMeasurementMemo;
        FolderMeasurementMemo* memo_ = nullptr;
        Key key_;
        Stamp stamp_;
        std::optional<MemoizedFolderSize> size_;
    };
    // With `mayWait`, a folder another thread is measuring is waited for; otherwise
    // the caller measures it too.
    Claim claim(const Key& key, const Stamp& stamp, bool mayWait);

    // Sizes of folders measured whole inside a tree walked for another folder.
    void record(const Key& key, const Stamp& stamp, MemoizedFolderSize size);

    // The memo installed on the calling thread, or none.
    static std::shared_ptr<FolderMeasurementMemo> current();

  private:
    struct Entry {
        Stamp stamp;
        std::optional<MemoizedFolderSize> size;  // none while being measured
        std::thread::id measurer;
    };
    void release(const Key& key, const Stamp& stamp, const std::optional<MemoizedFolderSize>& size);

    mutable std::mutex lock_;  // never held across file-system work
    std::condition_variable measured_;
    std::map<Key, Entry> entries_;
};

// Installs a memo on the calling thread for the life of the object, then puts back
// what was there before.
class ScopedFolderMeasurementMemo {
  public:
    explicit ScopedFolderMeasurementMemo(std::shared_ptr<FolderMeasurementMemo> memo);
    ~ScopedFolderMeasurementMemo();
    ScopedFolderMeasurementMemo(const ScopedFolderMeasurementMemo&) = delete;
    ScopedFolderMeasurementMemo& operator=(const ScopedFolderMeasurementMemo&) = delete;

  private:
    std::shared_ptr<FolderMeasurementMemo> previous_;
};

}  // namespace brivane
