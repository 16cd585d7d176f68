#include "junk/journal/junk_removal_audit_store.h"

#include <fcntl.h>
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
    const bool written = writeWithBatch({std::move(event)}, false);
    // A dry run removes nothing and writes little; a live run keeps room for its outcomes
    // and summary, however full the disk gets while it runs.
    if (!dryRun) {
        const std::uint64_t items = plannedCount > 0 ? static_cast<std::uint64_t>(plannedCount) : 0;
        setReserveAside(std::clamp(items * kReserveBytesPerItem + kMinimumReserveBytes,
                                   kMinimumReserveBytes, kMaximumReserveBytes));
    }
    return written;
}

bool JunkRemovalAuditStore::appendEvent(const JunkRemovalAuditEvent& event,
                                        JunkRemovalAuditDurabilityTier tier) {
    const std::lock_guard lock(mutex_);
    switch (tier) {
        case JunkRemovalAuditDurabilityTier::critical:
            return writeWithBatch({event}, true);
        case JunkRemovalAuditDurabilityTier::standard:
            return writeWithBatch({event}, false);
        case JunkRemovalAuditDurabilityTier::batched:
            batchBuffer_.push_back(event);
            if (batchBuffer_.size() >= batchThreshold_)
                return writeWithBatch({}, false);
            return true;
    }
    return false;
}

bool JunkRemovalAuditStore::appendWriteAheadEvent(const JunkRemovalAuditEvent& event,
                                                  JunkRemovalAuditDurabilityTier tier) {
    const std::lock_guard lock(mutex_);
    // An attempt that is not in the journal is not made, so it is not kept either.
    return writeWithBatch({event}, tier == JunkRemovalAuditDurabilityTier::critical, false);
}

bool JunkRemovalAuditStore::recordRunSummary(const platform::Uuid& runID, std::string_view origin,
                                             const JunkRemovalExecutionReport& report) {
    JunkRemovalAuditEvent event =
        makeRunSummaryEvent(runID, origin, platform::Uuid::random(), makeRunSummaryPayload(report));
    const std::lock_guard lock(mutex_);
    return writeWithBatch({std::move(event)}, false);
}

std::size_t JunkRemovalAuditStore::pendingEventCount() {
    const std::lock_guard lock(mutex_);
    return batchBuffer_.size();
}

std::string JunkRemovalAuditStore::pathHash(const platform::FileURL& url) const {
    const std::string salt = saltProvider_ ? saltProvider_() : std::string();
    const platform::Sha256Digest digest =
        platform::sha256(salt + platform::standardizePath(url.path()));
    return platform::toHex(std::span<const std::uint8_t>(digest.data(), 8));
}

bool JunkRemovalAuditStore::writeWithBatch(std::vector<JunkRemovalAuditEvent> events, bool fullSync,
                                           bool keep) {
    std::vector<JunkRemovalAuditEvent> lines = std::move(batchBuffer_);
    batchBuffer_.clear();
    const std::size_t buffered = lines.size();
    lines.insert(lines.end(), std::make_move_iterator(events.begin()),
                 std::make_move_iterator(events.end()));
    if (writeEvents(lines, fullSync))
        return true;
    // Nothing of a failed write is in the file, so its events wait for the next one.
    if (!keep)
        lines.resize(buffered);
    batchBuffer_ = std::move(lines);
    return false;
}

int JunkRemovalAuditStore::appendToFile(const std::string& path, std::string_view bytes,
                                        bool fullSync) {
    // lstat: a link standing at the journal's name is never followed, not even to size it.
    struct stat status {};
    const bool newFile = ::lstat(path.c_str(), &status) != 0;
    // Whoever can write the journal's folder could plant a link at its name and have the
    // events appended to a file of their choosing.
    platform::UniqueFd file(::open(
        path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
    if (!file)
        return errno;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0)
        return errno;
    // What a crash left half written stays a line of its own, which readers skip.
    std::string buffer;
    if (!endsWithLineFeed(file.get()))
        buffer += '\n';
    buffer += bytes;
    int error = platform::writeFully(file.get(), buffer);
    if (error == 0 && fullSync)
        error = platform::flushToStorageDevice(file.get());
    if (error != 0) {
        // All or nothing: the events are written again later, and only once.
        (void)::ftruncate(file.get(), opened.st_size);
        return error;
    }
    // A new file is only found again once its folder entry is on the device too.
    if (fullSync && newFile) {
        const platform::UniqueFd folderFd(
            ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folderFd)
            platform::flushToStorageDevice(folderFd.get());
    }
    if (::close(file.release()) != 0)
        return errno;
    return 0;
}

void JunkRemovalAuditStore::setReserveAside(std::uint64_t bytes) {
    const std::string reserve = junkRemovalAuditReservePath(filePath_);
    std::error_code ignored;
    fs::create_directories(folderOf(filePath_), ignored);
    platform::UniqueFd file(
        ::open(reserve.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    // Written, not just sized: a file with holes keeps no blocks for later.
    const std::string zeros(65'536, '\0');
    for (auto size = static_cast<std::uint64_t>(status.st_size); size < bytes;) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), bytes - size));
        if (::pwrite(file.get(), zeros.data(), chunk, static_cast<off_t>(size)) !=
            static_cast<ssize_t>(chunk))
            break;  // what was written is still kept
        size += chunk;
    }
}

bool JunkRemovalAuditStore::writeEvents(const std::vector<JunkRemovalAuditEvent>& events,
                                        bool fullSync) {
    if (events.empty())
        return true;
    std::string buffer;
    for (const JunkRemovalAuditEvent& event : events) {
        if (const std::optional<std::string> line = encodeAuditEvent(event)) {
            buffer += *line;
            buffer += '\n';
        } else {
            // Left out alone: it would fail again on every later write.
            platform::emitTrace(platform::TraceLine("junk.audit.write.fail")
                                    .add("error", "an event could not be encoded"));
        }
    }
    if (buffer.empty())
        return true;

    const std::string folder = folderOf(filePath_);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return failed(error.message());

    struct stat status {};
    if (::lstat(filePath_.c_str(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_size) > maxAuditBytes_) {
        // One rename replaces the old generation: there is no moment without one.
        std::rename(filePath_.c_str(), previousGenerationPath(filePath_).c_str());
    }

    int appendError = appender_(filePath_, buffer, fullSync);
    // The disk is full: the reserve set aside at the run's start makes room once.
    if ((appendError == ENOSPC || appendError == EDQUOT) &&
        ::unlink(junkRemovalAuditReservePath(filePath_).c_str()) == 0) {
        appendError = appender_(filePath_, buffer, fullSync);
    }
    if (appendError == ELOOP)
        return failed("the journal is a symbolic link; refusing to write through it");
    if (appendError != 0)
        return failed(platform::errnoText(appendError));
    return true;
}

}  // namespace brivane
