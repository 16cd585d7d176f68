// Folder sizing and file listing for every feature that shows how much space a folder
// takes: a fast tree walk with an optional deadline, cancellation through the thread's
// scan token, a size cache and fallbacks. Both operations are synchronous, never
// throw, and run on the caller's (background) thread; many threads may call at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/fs/folder_walk_result.h"
#include "scan/scan_task.h"

namespace brivane {

namespace platform {
class ProcessRunner;
}

class PathSizeCache;

struct ScanOptions {
    std::int64_t rawValue = 0;

    constexpr ScanOptions() = default;
    constexpr explicit ScanOptions(std::int64_t raw) : rawValue(raw) {}

    // Do not descend into package folders (see isPackageFolderName).
    static const ScanOptions skipPackages;
    // Do not descend into folders whose name begins with ".".
    static const ScanOptions skipHiddenFolders;
    // Size the folders named in foldableFolderNames with one du call (measurement only).
    static const ScanOptions foldKnownFolders;
    // Count allocated bytes (blocks x 512) instead of the logical size.
    static const ScanOptions allocatedSize;
    // Also walk into other volumes mounted below the folder.
    static const ScanOptions crossVolumes;
    // Consult and fill the size cache (measurement only).
    static const ScanOptions useSizeCache;

    constexpr bool contains(ScanOptions other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr ScanOptions operator|(ScanOptions other) const {
        return ScanOptions(rawValue | other.rawValue);
    }
    bool operator==(const ScanOptions&) const = default;
};

inline constexpr ScanOptions ScanOptions::skipPackages{1};
inline constexpr ScanOptions ScanOptions::skipHiddenFolders{2};
inline constexpr ScanOptions ScanOptions::foldKnownFolders{4};
inline constexpr ScanOptions ScanOptions::allocatedSize{8};
inline constexpr ScanOptions ScanOptions::crossVolumes{16};
inline constexpr ScanOptions ScanOptions::useSizeCache{32};

// How a size was obtained. measureSize yields fts, ftsPartial, nsFileManager and
// skipped; ftsFailed is the walk's signal to fall back.
enum class MeasurementStrategy {
    fts,
    ftsPartial,
    ftsFailed,
    nsFileManager,
    duFallback,
    spotlight,
    skipped,
};

// The case name, as callers print it in their trace lines.
std::string_view measurementStrategyName(MeasurementStrategy strategy);

struct DirectoryMeasurement {
    std::int64_t bytes = 0;
    std::int64_t itemCount = 0;  // the regular files counted
    MeasurementStrategy strategy = MeasurementStrategy::fts;
    // Stopped early, by the deadline, by cancellation or for want of descriptors.
    bool timedOut = false;
    // The walk's own result, as it came: how it ended and the folders it could not read.
    platform::FolderTreeWalkResult read;

    bool operator==(const DirectoryMeasurement&) const = default;
};

struct FilesystemFileSnapshot {
    std::string path;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t hardLinkCount = 0;

    bool operator==(const FilesystemFileSnapshot&) const = default;
};

// A point on the monotonic clock (platform::monotonicNow) after which a walk stops, so
// that setting the wall clock neither cuts a walk short nor lets it run on.
using ScanDeadline = std::optional<platform::MonotonicTime>;

class FilesystemAdapter {
  public:
    virtual ~FilesystemAdapter() = default;
    // The size of the folder at the absolute path. The progress callback receives the
    // path of every hundredth file counted. What the walk could not read is in the
    // result and goes to the calling thread's scan record too.
    virtual DirectoryMeasurement measureSize(const std::string& path, ScanOptions options,
                                             ScanDeadline deadline = std::nullopt,
                                             const ScanProgress& progress = {}) = 0;
    // The regular files below the folder, in walk order. What the walk could not read
    // goes to the calling thread's scan record (scan/scan_read_record.h).
    virtual std::vector<FilesystemFileSnapshot> listFiles(const std::string& path,
                                                          ScanOptions options,
                                                          ScanDeadline deadline = std::nullopt,
                                                          const ScanProgress& progress = {}) = 0;
};

// Whether a folder name ends with a package extension (".app", ".bundle", ...),
// ignoring letter case.
bool isPackageFolderName(std::string_view name);
// Whether a folder name is one of the known heavy developer and cache folders
// ("node_modules", ".git", ...), compared exactly.
bool isFoldableFolderName(std::string_view name);

class DefaultFilesystemAdapter : public FilesystemAdapter {
  public:
    static constexpr std::chrono::milliseconds defaultDuTimeout{5000};

    explicit DefaultFilesystemAdapter(PathSizeCache& cache);
    DefaultFilesystemAdapter(PathSizeCache& cache, platform::ProcessRunner& runner,
                             std::chrono::milliseconds duTimeout = defaultDuTimeout);

    // The instance every caller uses, over PathSizeCache::shared().
    static DefaultFilesystemAdapter& shared();

    DirectoryMeasurement measureSize(const std::string& path, ScanOptions options,
                                     ScanDeadline deadline = std::nullopt,
                                     const ScanProgress& progress = {}) override;
    std::vector<FilesystemFileSnapshot> listFiles(const std::string& path, ScanOptions options,
                                                  ScanDeadline deadline = std::nullopt,
                                                  const ScanProgress& progress = {}) override;

    // The fast walk behind measureSize: strategy fts, ftsPartial when stopped, or
    // ftsFailed when it cannot start.
    virtual DirectoryMeasurement measureWithFTS(const std::string& path, ScanOptions options,
                                                ScanDeadline deadline,
                                                const ScanProgress& progress);
    // The fast listing; none (as distinct from an empty list) when it cannot start.
    virtual std::optional<std::vector<FilesystemFileSnapshot>> listFilesWithFTS(
        const std::string& path, ScanOptions options, ScanDeadline deadline,
        const ScanProgress& progress);
    // The slow listing listFiles falls back to; always a list.
    std::vector<FilesystemFileSnapshot> listFilesWithEnumerator(const std::string& path,
                                                                ScanOptions options,
                                                                ScanDeadline deadline,
                                                                const ScanProgress& progress);
    // A folded folder's size from "du -skPx"; 0 when du cannot start, runs past its
    // time-out or prints nothing usable.
    std::int64_t duFolderSize(const std::string& path);

  private:
    PathSizeCache& cache_;
    platform::ProcessRunner& runner_;
    std::chrono::milliseconds duTimeout_;
};

// The KiB figure at the start of du's output ("123\t/path"); none when there is no
// decimal number there.
std::optional<std::int64_t> parseDuKilobytes(std::string_view output);

}  // namespace brivane
