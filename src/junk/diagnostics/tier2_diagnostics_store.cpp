/*
 * Stores a session record as key=value header lines, an empty line and a body, and beside it a
 * small tombstone file holding a date. beginSession names the session that may write, and
 * persistSession ignores every other one; loadSession reads the record back and deletes one it
 * finds invalid or expired. sweepSession removes an expired record and then leaves the tombstone
 * that tombstoneWrittenAt reads. The methods that touch the files or the active session take the
 * same mutex, so a write cannot slip between another method's check and its deletion. A failed
 * write is traced and not reported to the caller.
 */
#include "junk/diagnostics/tier2_diagnostics_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "platform/core/errno_text.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/iso8601.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSecondsPerDay = 86'400;

// The body is everything after the first empty line, so it may contain empty lines of its own; the
// header cannot.
struct ParsedFile {
    std::map<std::string, std::string> header;
    std::string body;
};

// None for a file that cannot be opened, fails while being read or is not valid UTF-8. Callers
// cannot tell these apart, and both loadSession and sweepSession leave such a file where it is.
std::optional<std::string> readUtf8File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !platform::isValidUtf8(contents))
        return std::nullopt;
    return contents;
}

// Splits each line at its first '=', so a value may contain more of them: "a=1\nb=x=y" gives a →
// "1" and b → "x=y". Lines without '=' are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> keyValueLines(std::string_view text) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    // Text without a closing line feed still yields its last line: the end is then the text's
    // size, and the next start, one past it, stops the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos)
            values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

// None when the text has no empty line between header and body.
std::optional<ParsedFile> splitSessionFile(const std::string& text) {
    const std::size_t separator = text.find("\n\n");
    if (separator == std::string::npos)
        return std::nullopt;
    return ParsedFile{keyValueLines(std::string_view(text).substr(0, separator)),
                      text.substr(separator + 2)};
}

// None unless the whole value is a number: "12x" stops the parse early, a leading space or plus
// sign does not parse, and a number too large for 64 bits is an error. A minus sign is accepted.
std::optional<std::int64_t> decimal(const std::map<std::string, std::string>& values,
                                    const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end())
        return std::nullopt;
    const std::string& text = found->second;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<platform::WallTime> timestamp(const std::map<std::string, std::string>& values,
                                            const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end())
        return std::nullopt;
    return platform::parseISO8601(found->second);
}

// The bound is strict: with 14 days, a record exactly 1,209,600 seconds old is not yet too old. A
// date ahead of `now` gives a negative age and so counts as not old; loadSession tests for that
// case itself.
bool olderThan(platform::WallTime writtenAt, int maxAgeDays, platform::WallTime now) {
    return now - writtenAt >
           std::chrono::seconds(static_cast<std::int64_t>(maxAgeDays) * kSecondsPerDay);
}

void traceFailure(std::string_view event, const std::string& description) {
    platform::emitTrace(platform::TraceLine(event).add("error", description));
}

// The folder with its missing parents, the folder itself made private (0700).
bool makeFolder(const std::string& folder, std::string& failure) {
    std::error_code error;
    fs::create_directories(fs::path(folder).parent_path(), error);
    if (error) {
        failure = error.message();
        return false;
    }
    // Only this last folder gets mode 0700; the parents above get the default mode. An existing
    // folder is accepted, but mkdir leaves its mode as it was, which is why persistSession sets
    // the mode again before it writes.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failure = platform::errnoText(errno);
        return false;
    }
    return true;
}

}  // namespace

Tier2DiagnosticsStore::Tier2DiagnosticsStore(std::string folderPath, std::size_t maxBodyBytes)
    : folderPath_(std::move(folderPath)), maxBodyBytes_(maxBodyBytes) {}

Tier2DiagnosticsStore& Tier2DiagnosticsStore::shared() {
    static Tier2DiagnosticsStore store(defaultFolderPath());
    return store;
}

std::string Tier2DiagnosticsStore::defaultFolderPath() {
    return platform::homePath(
        "Library/Containers/com.brivane.mac/Data/Library/Application Support/Diagnostics");
}

std::string Tier2DiagnosticsStore::sessionFilePath() const {
    return folderPath_ + "/tier2-session.txt";
}

std::string Tier2DiagnosticsStore::tombstoneFilePath() const {
    return folderPath_ + "/tier2-tombstone.txt";
}

void Tier2DiagnosticsStore::beginSession(const platform::Uuid& runSessionID) {
    const std::lock_guard lock(mutex_);
    // Set under the same lock as the deletion, so a late persistSession of the previous session
    // finds another id and cannot bring its file back.
    activeRunSessionID_ = runSessionID;
    std::remove(sessionFilePath().c_str());
}

void Tier2DiagnosticsStore::persistSession(std::string_view body,
                                           const platform::Uuid& runSessionID,
                                           std::int64_t notableCount, std::int64_t totalCount) {
    const std::lock_guard lock(mutex_);
    // With no session active the empty optional equals no id, so nothing is written before the
    // first beginSession or after purge.
    if (activeRunSessionID_ != runSessionID)
        return;

    std::string kept(body);
    if (body.size() > maxBodyBytes_) {
        // body[cut] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx)
        // the cut lies inside a character and moves back. With a limit of 4, "abc€" has 6 bytes
        // and byte 4 is inside the sign, so the cut moves to 3 and "abc" is kept. A split
        // character would make readUtf8File refuse the whole file later.
        std::size_t cut = maxBodyBytes_;
        while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80)
            --cut;
        kept = std::string(body.substr(0, cut));
        // The item and skip lines (each "  /path ...") that did not fit, the cut one too.
        std::size_t omitted = 0;
        // Counting starts at the beginning of the last line in the kept text and runs over the
        // full body. With "  /a\n  /b\n" and a limit of 7, the kept text ends within the second
        // line, so counting starts at byte 5 and finds one item.
        std::size_t lineStart = kept.rfind('\n');
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        for (std::size_t at = lineStart; at < body.size();) {
            if (body.substr(at, 3) == "  /")
                ++omitted;
            const std::size_t end = body.find('\n', at);
            if (end == std::string_view::npos)
                break;
            at = end + 1;
        }
        // This note comes on top of the limit, so the stored body can be somewhat longer than
        // maxBodyBytes_.
        kept += "\n\u2026 " + std::to_string(omitted) +
                " more items omitted; full detail not persisted\n";
    }

    // No header value may contain a line feed, because splitSessionFile ends the header at the
    // first empty line. The counts are stored as the caller gave them and do not change when the
    // body is cut.
    const std::string text =
        "schemaVersion=1\nwrittenAt=" + platform::formatISO8601(platform::wallNow()) +
        "\nrunSessionID=" + runSessionID.string() +
        "\nnotableCount=" + std::to_string(notableCount) +
        "\ntotalCount=" + std::to_string(totalCount) + "\n\n" + kept;

    std::string failure;
    if (!makeFolder(folderPath_, failure)) {
        traceFailure("tier2.diagnostics.persist.fail", failure);
        return;
    }
    ::chmod(folderPath_.c_str(), 0700);
    try {
        // Made 0600 from the start, never readable by others even for a moment.
        platform::writeFileAtomically(sessionFilePath(), text, 0600);
    } catch (const std::exception& error) {
        traceFailure("tier2.diagnostics.persist.fail", error.what());
    }
}

std::optional<Tier2DiagnosticsStore::Envelope> Tier2DiagnosticsStore::loadSession(int maxAgeDays) {
    const std::lock_guard lock(mutex_);
    const std::string path = sessionFilePath();
    const std::optional<std::string> text = readUtf8File(path);
    if (!text)
        return std::nullopt;
    // Deletes the file while the lock is still held, so a rejected record is gone for the next
    // call too.
    const auto reject = [&]() -> std::optional<Envelope> {
        std::remove(path.c_str());
        return std::nullopt;
    };
    const std::optional<ParsedFile> file = splitSessionFile(*text);
    if (!file)
        return reject();
    const std::optional<std::int64_t> schema = decimal(file->header, "schemaVersion");
    if (!schema || *schema != 1)
        return reject();
    const std::optional<platform::WallTime> writtenAt = timestamp(file->header, "writtenAt");
    if (!writtenAt || file->body.empty())
        return reject();
    const platform::WallTime now = platform::wallNow();
    // A record dated ahead of the clock would never look old to olderThan, so it is refused
    // separately. Setting the clock back therefore loses a record written before the change.
    if (*writtenAt > now || olderThan(*writtenAt, maxAgeDays, now))
        return reject();

    Envelope envelope;
    envelope.writtenAt = *writtenAt;
    // From here on nothing rejects the record: a missing id stays none, and a count that is
    // missing or unreadable becomes 0.
    if (const auto id = file->header.find("runSessionID"); id != file->header.end())
        envelope.runSessionID = platform::Uuid::parse(id->second);
    envelope.notableCount = decimal(file->header, "notableCount").value_or(0);
    envelope.totalCount = decimal(file->header, "totalCount").value_or(0);
    envelope.body = file->body;
    return envelope;
}

// More careful than loadSession: a file without a separator or a readable date is left alone, and
// only one shown to be expired is deleted.
void Tier2DiagnosticsStore::sweepSession(int maxAgeDays,
                                         const std::optional<platform::Uuid>& currentRunSessionID) {
    const std::lock_guard lock(mutex_);
    const std::string path = sessionFilePath();
    const std::optional<std::string> text = readUtf8File(path);
    if (!text)
        return;
    const std::optional<ParsedFile> file = splitSessionFile(*text);
    if (!file)
        return;
    const std::optional<platform::WallTime> writtenAt = timestamp(file->header, "writtenAt");
    if (!writtenAt || !olderThan(*writtenAt, maxAgeDays, platform::wallNow()))
        return;
    // The current session's record is kept however old it is.
    if (currentRunSessionID) {
        const auto id = file->header.find("runSessionID");
        if (id != file->header.end() && platform::Uuid::parse(id->second) == *currentRunSessionID)
            return;
    }
    std::error_code error;
    // fs::remove returns false without an error when the file no longer exists. No tombstone is
    // written then, since this call swept nothing away.
    if (!fs::remove(path, error) || error) {
        traceFailure("tier2.diagnostics.sweep.fail",
                     error ? error.message() : std::string("the file was gone"));
        return;
    }
    writeTombstone(*writtenAt);
}

// The date is that of the swept record, not of the sweep. This must not lock mutex_ itself:
// sweepSession already holds it, and a std::mutex cannot be locked twice by one thread.
void Tier2DiagnosticsStore::writeTombstone(platform::WallTime writtenAt) {
    const std::string text =
        "schemaVersion=1\nwrittenAt=" + platform::formatISO8601(writtenAt) + "\n";
    std::string failure;
    if (!makeFolder(folderPath_, failure)) {
        traceFailure("tier2.diagnostics.tombstone.fail", failure);
        return;
    }
    try {
        platform::writeFileAtomically(tombstoneFilePath(), text, 0600);
    } catch (const std::exception& error) {
        traceFailure("tier2.diagnostics.tombstone.fail", error.what());
    }
}

// The first writtenAt line decides, even when its date cannot be parsed; the schema version is not
// looked at, and the date may be of any age.
std::optional<platform::WallTime> Tier2DiagnosticsStore::tombstoneWrittenAt() {
    const std::lock_guard lock(mutex_);
    const std::optional<std::string> text = readUtf8File(tombstoneFilePath());
    if (!text)
        return std::nullopt;
    std::size_t start = 0;
    while (start <= text->size()) {
        const std::size_t end = std::min(text->find('\n', start), text->size());
        const std::string_view line = std::string_view(*text).substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (!line.empty() && equals != std::string_view::npos &&
            line.substr(0, equals) == "writtenAt") {
            return platform::parseISO8601(line.substr(equals + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

void Tier2DiagnosticsStore::purge() {
    const std::lock_guard lock(mutex_);
    // With the id cleared, a session still running can no longer write its record back; writing
    // needs a new beginSession.
    activeRunSessionID_.reset();
    std::remove(sessionFilePath().c_str());
    std::remove(tombstoneFilePath().c_str());
}

void sweepJunkSessionDiagnostics() {
    Tier2DiagnosticsStore::shared().sweepSession(14, std::nullopt);
}

}  // namespace brivane
