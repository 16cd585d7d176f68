#include "junk/journal/junk_removal_audit_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "platform/core/digest.h"
#include "platform/core/errno_text.h"
#include "platform/core/fd_io.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/system_log.h"
#include "platform/core/trace.h"
#include "platform/core/unique_fd.h"
#include "platform/plist/user_defaults.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

bool failed(const std::string& description) {
    platform::emitTrace(platform::TraceLine("junk.audit.write.fail").add("error", description));
    return false;
}

std::string folderOf(const std::string& path) {
    return platform::FileURL(path).deletingLastPathComponent().path();
}

bool isOutOfRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// An exclusive lock on the journal's folder while it lives: a second instance's appends,
// cut-backs and rotations wait for this one's. Without a lock (a file system that has
// none) the write goes on as before.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (fd_ && ::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                platform::emitTrace(platform::TraceLine("junk.audit.lock.fail")
                                        .add("error", platform::errnoText(errno)));
                break;
            }
        }
    }

  private:
    platform::UniqueFd fd_;
};

// Whether the file's last byte is a line feed; an empty file counts as ending in one.
bool endsWithLineFeed(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size <= 0)
        return true;
    char last = '\n';
    return ::pread(fd, &last, 1, status.st_size - 1) != 1 || last == '\n';
}

}  // namespace

std::string junkRemovalAuditJournalPath() {
    return platform::homePath("Library/Logs/Brivane/junk-removal-audit.jsonl");
}

std::string previousGenerationPath(std::string_view journalPath) {
    const platform::FileURL journal(journalPath);
    return journal.deletingPathExtension().path() + ".previous.jsonl";
}

namespace {

// Where the next generation is made, its reserve kept, before a rotation during a run.
std::string nextGenerationPath(std::string_view journalPath) {
    const platform::FileURL journal(journalPath);
    return journal.deletingLastPathComponent()
        .appendingPathComponent("." + journal.lastPathComponent() + ".next")
        .path();
}

}  // namespace

std::string junkRemovalAuditReservePath(std::string_view journalPath) {
    const platform::FileURL journal(journalPath);
    return journal.deletingLastPathComponent()
        .appendingPathComponent("." + journal.lastPathComponent() + ".reserve")
        .path();
}

std::string auditPathSalt(platform::UserDefaults& defaults) {
    // Two first hashes at once must not each make a salt of their own.
    static std::mutex creation;
    const std::lock_guard lock(creation);
    if (auto salt = defaults.stringForKey(kJunkAuditPathSaltKey))
        return *salt;
    std::string salt = platform::Uuid::random().string();
    defaults.setString(kJunkAuditPathSaltKey, salt);
    return salt;
}

std::string auditPathSalt() {
    return auditPathSalt(platform::UserDefaults::standard());
}

JunkRemovalAuditStore::JunkRemovalAuditStore(std::string filePath, SaltProvider saltProvider,
                                             std::uint64_t maxAuditBytes,
                                             std::size_t batchThreshold, Appender appender)
    : filePath_(std::move(filePath)),
      saltProvider_(std::move(saltProvider)),
      maxAuditBytes_(maxAuditBytes),
      batchThreshold_(batchThreshold),
      appender_(appender ? std::move(appender) : Appender(&JunkRemovalAuditStore::appendToFile)) {}

const std::shared_ptr<JunkRemovalAuditStore>& JunkRemovalAuditStore::shared() {
    static const std::shared_ptr<JunkRemovalAuditStore> store =
        std::make_shared<JunkRemovalAuditStore>(junkRemovalAuditJournalPath(),
                                                [] { return auditPathSalt(); });
    return store;
}

bool JunkRemovalAuditStore::recordRunStart(const platform::Uuid& runID, std::string_view origin,
                                           std::int64_t plannedCount, std::int64_t plannedBytes,
                                           bool dryRun) {
    JunkRemovalAuditEvent event = makeAuditEventHeader(runID, origin, kAuditKindRunStarted);
    event.plannedCount = plannedCount;
    event.plannedBytes = plannedBytes;
    if (dryRun)
        event.dryRun = true;
    const std::lock_guard lock(mutex_);
    // A dry run removes nothing and writes little; a live run keeps room for its closing
    // records, however full the disk gets while it runs.
    if (!dryRun && openRuns_++ == 0) {
        needsReserve_ = false;
        // What an earlier version kept aside is of no use now.
        ::unlink(junkRemovalAuditReservePath(filePath_).c_str());
    }
    return write(event, false, true);
}

bool JunkRemovalAuditStore::appendEvent(const JunkRemovalAuditEvent& event,
                                        JunkRemovalAuditDurabilityTier tier) {
    const std::lock_guard lock(mutex_);
    switch (tier) {
        case JunkRemovalAuditDurabilityTier::critical:
            return write(event, true, true);
        case JunkRemovalAuditDurabilityTier::standard:
            return write(event, false, true);
        case JunkRemovalAuditDurabilityTier::batched:
            if (!take(event))
                return false;
            if (pendingEnds_.size() >= batchThreshold_)
                return writeLines(false);
            return true;
    }
    return false;
}

bool JunkRemovalAuditStore::appendWriteAheadEvent(const JunkRemovalAuditEvent& event,
                                                  JunkRemovalAuditDurabilityTier tier) {
    const std::lock_guard lock(mutex_);
    // An attempt that is not in the journal is not made, so it is not kept either.
    return write(event, tier == JunkRemovalAuditDurabilityTier::critical, false);
}

bool JunkRemovalAuditStore::recordRunSummary(const platform::Uuid& runID, std::string_view origin,
                                             const JunkRemovalExecutionReport& report) {
    JunkRemovalAuditEvent event =
        makeRunSummaryEvent(runID, origin, platform::Uuid::random(), makeRunSummaryPayload(report));
    const std::lock_guard lock(mutex_);
    const bool written = write(event, false, true);
    // The run is over either way: nothing more of it needs the room.
    if (!report.dryRun && openRuns_ > 0 && --openRuns_ == 0)
        releaseReserve();
    return written;
}

bool JunkRemovalAuditStore::needsReserve() {
    const std::lock_guard lock(mutex_);
    return needsReserve_;
}

std::size_t JunkRemovalAuditStore::pendingEventCount() {
    const std::lock_guard lock(mutex_);
    return pendingEnds_.size();
}

std::string JunkRemovalAuditStore::pathHash(const platform::FileURL& url) const {
    const std::string salt = saltProvider_ ? saltProvider_() : std::string();
    const platform::Sha256Digest digest =
        platform::sha256(salt + platform::standardizePath(url.path()));
    return platform::toHex(std::span<const std::uint8_t>(digest.data(), 8));
}

bool JunkRemovalAuditStore::take(const JunkRemovalAuditEvent& event) {
    const std::optional<std::string> line = encodeAuditEvent(event);
    if (!line) {
        // Left out alone: it would fail again on every later write.
        platform::emitTrace(platform::TraceLine("junk.audit.write.fail")
                                .add("error", "an event could not be encoded"));
        return false;
    }
    pending_ += *line;
    pending_ += '\n';
    pendingEnds_.push_back(pending_.size());
    return true;
}

bool JunkRemovalAuditStore::write(const JunkRemovalAuditEvent& event, bool fullSync,
                                  bool keepOnFailure) {
    const std::size_t start = pending_.size();
    const bool taken = take(event);
    const std::size_t held = pending_.size();
    if (writeLines(fullSync))
        return taken;
    // The event's line is still whole in memory unless a failed cut-back left it in the
    // file, and nothing came after it.
    const std::size_t dropped = held - pending_.size();
    if (taken && !keepOnFailure && dropped <= start) {
        pending_.resize(pending_.size() - (held - start));
        pendingEnds_.pop_back();
    }
    return false;
}

std::size_t JunkRemovalAuditStore::dropLinesInFile(std::size_t bytesInFile) {
    std::size_t lines = 0;
    while (lines < pendingEnds_.size() && pendingEnds_[lines] <= bytesInFile)
        ++lines;
    if (lines == 0)
        return 0;
    const std::size_t bytes = pendingEnds_[lines - 1];
    pending_.erase(0, bytes);
    pendingEnds_.erase(pendingEnds_.begin(), pendingEnds_.begin() + static_cast<long>(lines));
    for (std::size_t& end : pendingEnds_)
        end -= bytes;
    return bytes;
}

JunkRemovalAuditStore::AppendResult JunkRemovalAuditStore::appendToFile(int fd,
                                                                        std::string_view bytes,
                                                                        bool fullSync) {
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        return {errno};
    // What a crash left half written stays a line of its own, which readers skip.
    std::string buffer;
    if (!endsWithLineFeed(fd))
        buffer += '\n';
    const std::size_t prefix = buffer.size();
    buffer += bytes;
    int error = platform::writeFully(fd, buffer);
    if (error == 0 && fullSync)
        error = platform::flushToStorageDevice(fd);
    if (error == 0)
        return {};
    // All or nothing: the events are written again later, and only once.
    if (::ftruncate(fd, opened.st_size) == 0)
        return {error};
    const int cutError = errno;
    struct stat now {};
    std::size_t left = bytes.size();
    if (::fstat(fd, &now) == 0) {
        const auto grown =
            static_cast<std::size_t>(std::max<off_t>(now.st_size - opened.st_size, 0));
        left = grown > prefix ? std::min(grown - prefix, bytes.size()) : 0;
    }
    platform::emitTrace(platform::TraceLine("junk.audit.cutback.fail")
                            .add("error", platform::errnoText(cutError))
                            .add("left", left));
    return {error, left, true};
}

bool JunkRemovalAuditStore::writeLines(bool fullSync) {
    if (pending_.empty())
        return true;
    const std::string folder = folderOf(filePath_);
    std::error_code created;
    fs::create_directories(folder, created);
    if (created)
        return failed(created.message());

    const FolderLock lock(folder);
    rotateIfDue();
    // lstat: a link standing at the journal's name is never followed, not even to size it.
    struct stat status {};
    const bool newFile = ::lstat(filePath_.c_str(), &status) != 0;
    // Whoever can write the journal's folder could plant a link at its name and have the
    // events appended to a file of their choosing.
    platform::UniqueFd file(::open(
        filePath_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
    AppendResult result;
    if (!file)
        result.error = errno;
    else
        result = appender_(file.get(), pending_, fullSync);
    if (result.cutBackFailed) {
        static const platform::SystemLog log("com.brivane", "JunkRemovalAudit");
        log.error("The junk removal journal could not be cut back after a failed write; " +
                  std::to_string(result.bytesLeft) +
                  " bytes of it stay in the file, its last line torn.");
        // What is in the file whole is not written again.
        dropLinesInFile(result.bytesLeft);
    }
    if (isOutOfRoom(result.error) && openRuns_ > 0)
        needsReserve_ = true;
    if (result.error == ELOOP)
        return failed("the journal is a symbolic link; refusing to write through it");
    if (result.error != 0)
        return failed(platform::errnoText(result.error));
    // A new file is only found again once its folder entry is on the device too.
    if (fullSync && newFile) {
        const platform::UniqueFd folderFd(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folderFd)
            platform::flushToStorageDevice(folderFd.get());
    }
    if (openRuns_ > 0)
        keepReserve(file.get());
    if (::close(file.release()) != 0)
        return failed(platform::errnoText(errno));
    pending_.clear();
    pendingEnds_.clear();
    return true;
}

void JunkRemovalAuditStore::keepReserve(int fd) {
    const int error = platform::keepRoomPastEnd(fd, reserveBytes());
    if (error == 0 || error == EOPNOTSUPP) {
        // Without a way to keep room here, a full disk shows first as a failed write.
        return;
    }
    if (isOutOfRoom(error) && !needsReserve_) {
        needsReserve_ = true;
        platform::emitTrace(platform::TraceLine("junk.audit.reserve.needed"));
    } else if (!isOutOfRoom(error)) {
        platform::emitTrace(platform::TraceLine("junk.audit.reserve.fail")
                                .add("error", platform::errnoText(error)));
    }
}

void JunkRemovalAuditStore::releaseReserve() {
    const std::string folder = folderOf(filePath_);
    const FolderLock lock(folder);
    const platform::UniqueFd file(
        ::open(filePath_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (file && platform::releaseRoomPastEnd(file.get()) != 0) {
        platform::emitTrace(platform::TraceLine("junk.audit.reserve.release.fail")
                                .add("error", platform::errnoText(errno)));
    }
}

void JunkRemovalAuditStore::rotateIfDue() {
    struct stat status {};
    if (::lstat(filePath_.c_str(), &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) <= maxAuditBytes_)
        return;
    const std::string previous = previousGenerationPath(filePath_);
    if (openRuns_ == 0) {
        // One rename replaces the old generation: there is no moment without one.
        std::rename(filePath_.c_str(), previous.c_str());
        return;
    }
    // During a run the new generation keeps its reserve before the old one gives its
    // room back; where that room cannot be had, the journal grows on and rotates later.
    const std::string next = nextGenerationPath(filePath_);
    ::unlink(next.c_str());
    const platform::UniqueFd fresh(
        ::open(next.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
    if (!fresh)
        return;
    const int kept = platform::keepRoomPastEnd(fresh.get(), reserveBytes());
    if ((kept != 0 && kept != EOPNOTSUPP) ||
        std::rename(filePath_.c_str(), previous.c_str()) != 0 ||
        std::rename(next.c_str(), filePath_.c_str()) != 0) {
        ::unlink(next.c_str());
        return;
    }
    const platform::UniqueFd old(
        ::open(previous.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (old)
        platform::releaseRoomPastEnd(old.get());
}

}  // namespace brivane
