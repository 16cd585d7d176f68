#include "junk/journal/junk_removal_audit_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
                                             std::size_t batchThreshold)
    : filePath_(std::move(filePath)),
      saltProvider_(std::move(saltProvider)),
      maxAuditBytes_(maxAuditBytes),
      batchThreshold_(batchThreshold) {}

const std::shared_ptr<JunkRemovalAuditStore>& JunkRemovalAuditStore::shared() {
    static const std::shared_ptr<JunkRemovalAuditStore> store =
        std::make_shared<JunkRemovalAuditStore>(junkRemovalAuditJournalPath(),
                                                [] { return auditPathSalt(); });
    return store;
}

bool JunkRemovalAuditStore::recordRunStart(const platform::Uuid& runID, std::string_view origin,
                                           std::int64_t plannedCount, std::int64_t plannedBytes) {
    JunkRemovalAuditEvent event = makeAuditEventHeader(runID, origin, kAuditKindRunStarted);
    event.plannedCount = plannedCount;
    event.plannedBytes = plannedBytes;
    const std::lock_guard lock(mutex_);
    return writeWithBatch({std::move(event)}, false);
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
    return writeWithBatch({event}, tier == JunkRemovalAuditDurabilityTier::critical);
}

bool JunkRemovalAuditStore::recordRunSummary(const platform::Uuid& runID, std::string_view origin,
                                             const JunkRemovalExecutionReport& report) {
    JunkRemovalAuditEvent event =
        makeRunSummaryEvent(runID, origin, platform::Uuid::random(), makeRunSummaryPayload(report));
    const std::lock_guard lock(mutex_);
    return writeWithBatch({std::move(event)}, false);
}

std::string JunkRemovalAuditStore::pathHash(const platform::FileURL& url) const {
    const std::string salt = saltProvider_ ? saltProvider_() : std::string();
    const platform::Sha256Digest digest =
        platform::sha256(salt + platform::standardizePath(url.path()));
    return platform::toHex(std::span<const std::uint8_t>(digest.data(), 8));
}

bool JunkRemovalAuditStore::writeWithBatch(std::vector<JunkRemovalAuditEvent> events,
                                           bool fullSync) {
    std::vector<JunkRemovalAuditEvent> lines = std::move(batchBuffer_);
    batchBuffer_.clear();
    lines.insert(lines.end(), std::make_move_iterator(events.begin()),
                 std::make_move_iterator(events.end()));
    return writeEvents(lines, fullSync);
}

bool JunkRemovalAuditStore::writeEvents(const std::vector<JunkRemovalAuditEvent>& events,
                                        bool fullSync) {
    if (events.empty())
        return true;
    std::string buffer;
    bool everyEventEncoded = true;
    for (const JunkRemovalAuditEvent& event : events) {
        if (const std::optional<std::string> line = encodeAuditEvent(event)) {
            buffer += *line;
            buffer += '\n';
        } else {
            everyEventEncoded = false;
        }
    }
    if (buffer.empty())
        return failed("no event could be encoded");

    const std::string folder = folderOf(filePath_);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return failed(error.message());

    // lstat: a link standing at the journal's name is never followed, not even to size it.
    struct stat status {};
    bool newFile = ::lstat(filePath_.c_str(), &status) != 0;
    if (!newFile && static_cast<std::uint64_t>(status.st_size) > maxAuditBytes_) {
        // One rename replaces the old generation: there is no moment without one.
        if (std::rename(filePath_.c_str(), previousGenerationPath(filePath_).c_str()) == 0)
            newFile = true;
    }

    // Whoever can write the journal's folder could plant a link at its name and have the
    // events appended to a file of their choosing.
    platform::UniqueFd file(::open(
        filePath_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
    if (!file) {
        const int openError = errno;
        if (openError == ELOOP)
            return failed("the journal is a symbolic link; refusing to write through it");
        return failed(platform::errnoText(openError));
    }
    // What a crash left half written stays a line of its own, which readers skip.
    if (!endsWithLineFeed(file.get()))
        buffer.insert(buffer.begin(), '\n');
    if (const int writeError = platform::writeFully(file.get(), buffer); writeError != 0)
        return failed(platform::errnoText(writeError));
    if (fullSync) {
        if (const int syncError = platform::flushToStorageDevice(file.get()); syncError != 0)
            return failed(platform::errnoText(syncError));
        // A new file is only found again once its folder entry is on the device too.
        if (newFile) {
            const platform::UniqueFd folderFd(
                ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folderFd)
                platform::flushToStorageDevice(folderFd.get());
        }
    }
    if (::close(file.release()) != 0)
        return failed(platform::errnoText(errno));
    return everyEventEncoded;
}

}  // namespace brivane
