/*
 * Turns a finished uninstall report into text and appends it to a log file. uninstallLogRecord()
 * builds a summary line followed by an indented line for each outcome, and
 * appendUninstallLogRecord() writes that text while holding a lock shared by the whole process. A
 * failure to open, write or close comes back as a message; nullopt means that all three went
 * through.
 */
#include "applications/uninstall/uninstall_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/text/iso8601.h"
#include "platform/text/utf8.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

using Case = UninstallationOutcome::ResourceResult::Case;

std::string outcomeWord(Case kind, bool dryRun) {
    switch (kind) {
        case Case::removed:
            return dryRun ? "would move to Trash" : "moved to Trash";
        case Case::failed:
            return "failed";
        case Case::skippedRunning:
            return "kept: in use by a running application";
        case Case::skippedSoftReject:
            return "kept: not certainly this application's";
        case Case::skippedShared:
            return "kept: shared with another application";
        case Case::skippedProtected:
            return "kept: protected";
        case Case::requiresPrivilege:
            return "kept: needs administrator rights";
    }
    return "unknown";
}

}  // namespace

// Every result other than removed counts as kept, failures included: five outcomes of which three
// are removed give "3 moved, 2 kept".
std::string uninstallLogRecord(const UninstallationReport& report, bool dryRun) {
    std::size_t removed = 0;
    for (const auto& outcome : report.outcomes)
        removed += outcome.result.kind == Case::removed ? 1 : 0;
    const std::size_t kept = report.outcomes.size() - removed;
    // Names and paths come from disk: what would break the line is spelled out.
    std::string text =
        platform::formatISO8601(report.finishedAt) + (dryRun ? " dry run" : " live") +
        (report.intent.kind == UninstallationIntent::Case::reset ? " reset " : " uninstall ") +
        "\"" + platform::visibleName(report.app.displayName) + "\" (" +
        platform::visibleName(report.app.url.path()) + "): " + std::to_string(removed) +
        (dryRun ? " would move, " : " moved, ") + std::to_string(kept) + " kept, " +
        formatByteCount(report.bytesReclaimed) +
        (dryRun ? " would be reclaimed; nothing was moved\n" : " reclaimed\n");
    for (const auto& outcome : report.outcomes) {
        text += "  " + outcomeWord(outcome.result.kind, dryRun);
        text += "  " + platform::visibleName(outcome.resource.url.path());
        // A failure shows its reason in preference to its detail, and falls back to the detail
        // when the reason is empty.
        if (outcome.result.kind == Case::failed && !outcome.result.reason.empty())
            text += " \u2014 " + platform::visibleName(outcome.result.reason);
        else if (outcome.detail && !outcome.detail->empty())
            text += " \u2014 " + platform::visibleName(*outcome.detail);
        text += "\n";
    }
    return text;
}

std::optional<std::string> appendUninstallLogRecord(const std::string& path,
                                                    const UninstallationReport& report,
                                                    bool dryRun) {
    if (path.empty())
        return std::string("No log file is named.");
    // Uninstalls of a batch run side by side: one record at a time, each whole.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    std::error_code error;
    // The error is not read: if the folder could not be made, the open below fails and its errno
    // is what the caller gets.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // O_APPEND places each write at the current end of the file, and O_NOFOLLOW makes the open
    // fail if the last component of the path is a link.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return std::string(std::strerror(errno));
    const std::string record = uninstallLogRecord(report, dryRun);
    std::size_t written = 0;
    std::optional<std::string> failure;
    // One write() may take less than it was given: after 200 of 500 bytes, the next call starts at
    // offset 200 and offers the remaining 300.
    while (written < record.size()) {
        const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno and could repeat without end, so it stops the loop and is
        // reported as ENOSPC.
        if (n <= 0) {
            failure = std::string(std::strerror(n < 0 ? errno : ENOSPC));
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // close() can still report an error from earlier writes; a failure already noted keeps its own
    // message.
    if (::close(fd) != 0 && !failure)
        failure = std::string(std::strerror(errno));
    return failure;
}

}  // namespace brivane
