/*
 * Reads the background-task registry dump into a list of items, either by running the dump tool in
 * this process or by asking the privileged helper for its output. Both routes check the result
 * before parse() walks the text line by line, and both return the empty snapshot on failure. The
 * return value therefore does not tell a failed fetch from a dump without items; most failures
 * leave a trace line instead. itemForPath() then looks up an item by the path its URL names.
 */
#include "performance/scan/background_task_snapshot.h"

#include <exception>
#include <map>
#include <utility>

#include "helper/model/model_hash.h"
#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_tool_paths.h"
#include "performance/scan/tool_output.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/core/uuid.h"
#include "platform/text/localization.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

constexpr std::string_view kSectionMarker = "Records for UID ";
// Starts the raw value the dump puts after a readable one, as in "[enabled, allowed] (0x3)".
constexpr std::string_view kHexAnnotation = " (0x";
// The note the helper appends to output it had to cut at its capture limit.
constexpr std::string_view kHelperTruncationNote = "[output truncated at ";

using Record = std::map<std::string, std::string, std::less<>>;

// Returns a view into the text passed in, so that text must outlive the result.
std::string_view trimmingSpacesAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The user id a "Records for UID <n> : ..." line opens; -1 when <n> is not a number.
std::int64_t sectionUID(std::string_view line) {
    // The marker must be in the line; parse() checks that before calling. "Records for UID 501 :
    // x" leaves "501 : x", and cutting at the next space gives 501.
    std::string_view rest = line.substr(line.find(kSectionMarker) + kSectionMarker.size());
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return -1;
    rest.remove_prefix(start);
    return tool_output::parseSignedInteger(rest.substr(0, rest.find(' '))).value_or(-1);
}

// "#12:", or "#:" alone.
bool isRecordHeader(std::string_view line) {
    // Text after the colon rules a line out: "#1: name" is no header and is read as an ordinary
    // key and value.
    if (line.size() < 2 || line.front() != '#' || line.back() != ':')
        return false;
    // Compiled once and kept, since this runs for many lines of a dump. The star also accepts an
    // empty middle, which lets "#:" through.
    static const platform::Regex numeric = platform::Regex::compile(R"(\p{N}*)");
    return numeric.matches(line.substr(1, line.size() - 2));
}

// The value, trimmed; none when that leaves nothing or the dump's "(null)".
std::optional<std::string> presentValue(const Record& record, std::string_view key) {
    // A missing key gives the same answer as an empty value, so callers need only one test.
    const auto found = record.find(key);
    if (found == record.end())
        return std::nullopt;
    std::string value = platform::trimmingWhitespace(found->second);
    if (value.empty() || value == "(null)")
        return std::nullopt;
    return value;
}

std::optional<BTMItem> itemFromRecord(const Record& record, std::int64_t uid) {
    auto uuid = presentValue(record, "UUID");
    auto name = presentValue(record, "Name");
    auto identifier = presentValue(record, "Identifier");
    auto type = presentValue(record, "Type");
    auto disposition = presentValue(record, "Disposition");
    // These five fields are required, and a record lacking one is dropped without a trace. The
    // others stay optional.
    if (!uuid || !name || !identifier || !type || !disposition)
        return std::nullopt;
    BTMItem item;
    item.uuid = std::move(*uuid);
    item.name = std::move(*name);
    item.developerName = presentValue(record, "Developer Name");
    item.teamIdentifier = presentValue(record, "Team Identifier");
    item.type = std::move(*type);
    item.disposition = std::move(*disposition);
    item.identifier = std::move(*identifier);
    item.url = presentValue(record, "URL");
    item.executablePath = presentValue(record, "Executable Path");
    item.bundleIdentifier = presentValue(record, "Bundle Identifier");
    item.parentIdentifier = presentValue(record, "Parent Identifier");
    item.uid = uid;
    return item;
}

// The path a URL text names: a file URL's path (no trailing slash), or a bare path.
std::optional<std::string> pathOfURL(std::string_view text) {
    if (auto url = platform::FileURL::parse(text))
        return url->path();
    if (!text.starts_with('/'))
        return std::nullopt;
    // Stops at one character so that the root "/" survives; "/Applications/Foo.app/" becomes
    // "/Applications/Foo.app".
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

// Whether the helper's output ends with its note that the capture limit cut it short.
bool endsWithTruncationNote(std::string_view output) {
    // Blanks and line ends after the note are stripped first, or the last line would come out
    // empty.
    output = trimmingSpacesAndTabs(output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.remove_suffix(1);
    const std::size_t lineStart = output.rfind('\n');
    const std::string_view last =
        lineStart == std::string_view::npos ? output : output.substr(lineStart + 1);
    // Only the last line counts, and both its start and end must fit, as in "[output truncated at
    // 4096 bytes]". The same words earlier in the dump do not discard it.
    return last.starts_with(kHelperTruncationNote) && last.ends_with(" bytes]");
}

std::string descriptionOf(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the stored exception's type is recovered. The pointer must not be
        // null, so call this only with a caught exception.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

std::vector<std::string> BTMItem::dispositionTokens() const {
    // Strips the brackets and splits at commas: "[enabled, allowed, notified]" gives "enabled",
    // "allowed" and "notified".
    std::string_view text = disposition;
    const auto isEdge = [](char c) { return c == '[' || c == ']' || c == ' '; };
    while (!text.empty() && isEdge(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isEdge(text.back()))
        text.remove_suffix(1);

    std::vector<std::string> tokens = platform::splitNonEmpty(text, ',');
    for (std::string& token : tokens)
        token = std::string(trimmingSpacesAndTabs(token));
    return tokens;
}

std::optional<std::string> BTMItem::disabledReason() const {
    const std::vector<std::string> tokens = dispositionTokens();
    // Compares whole tokens, so a longer token that merely contains the word does not count.
    const auto has = [&](std::string_view token) {
        for (const auto& t : tokens) {
            if (t == token)
                return true;
        }
        return false;
    };
    // Tested first, so an item that is both disabled and disallowed reports the system's reason,
    // not the user's.
    if (has("disabled"))
        return platform::L("performance.btm.disabled_reason.system_unregistered",
                           "BTM: Not registered by the system (disabled)");
    if (has("disallowed"))
        return platform::L("performance.btm.disabled_reason.user_disallowed",
                           "BTM: Turned off in System Settings");
    return std::nullopt;
}

const BTMSnapshot& BTMSnapshot::empty() {
    // Built on first use and shared by reference; the fetch functions return copies of it.
    static const BTMSnapshot snapshot;
    return snapshot;
}

BTMSnapshot BTMSnapshot::parse(std::string_view text) {
    BTMSnapshot snapshot;
    std::int64_t uid = -1;
    std::optional<Record> current;
    // Closes the open record, if there is one, and stores it under the uid in force at that
    // moment. Safe to call with no record open.
    const auto finish = [&] {
        if (current) {
            if (auto item = itemFromRecord(*current, uid))
                snapshot.items.push_back(std::move(*item));
        }
        current.reset();
    };

    std::size_t start = 0;
    // The "<=" gives text without a final newline its last line and handles empty text in one
    // pass. For "a\nb" the start goes 0, 2, 4 and the loop ends, since 4 is past the size of 3.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimmingSpacesAndTabs(text.substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;

        // Section lines and record headers contain colons too, so both are tested before the key
        // and value branch.
        if (line.find(kSectionMarker) != std::string_view::npos) {
            // Must come before the uid changes, or the last record of one user would be filed
            // under the next.
            finish();
            uid = sectionUID(line);
        } else if (isRecordHeader(line)) {
            finish();
            current.emplace();
        } else if (const std::size_t colon = line.find(':');
                   current && colon != std::string_view::npos) {
            const std::string_view key = trimmingSpacesAndTabs(line.substr(0, colon));
            std::string_view value = trimmingSpacesAndTabs(line.substr(colon + 1));
            // Cuts the annotation only when the value also ends in ")", so "[enabled, allowed]
            // (0x3)" becomes "[enabled, allowed]" while other text is left whole.
            if (const std::size_t annotation = value.find(kHexAnnotation);
                annotation != std::string_view::npos && value.ends_with(')'))
                value = value.substr(0, annotation);
            // A key that appears twice in a record keeps its last value.
            current->insert_or_assign(std::string(key), std::string(value));
        }
    }
    // No header follows the last record, so it has to be closed here.
    finish();
    return snapshot;
}

BTMSnapshot BTMSnapshot::fetchInProcess(platform::ProcessRunner& runner,
                                        const BTMInProcessFetchLimits& limits) {
    // The time-out and the cap keep a stuck or runaway tool from holding up the scan.
    platform::ProcessRequest request = tool_output::request(
        platform::systemPath(PerformanceToolPaths::sfltool), {"dumpbtm"}, limits.timeout,
        limits.terminationGrace, tool_output::CapturedStream::standardOutput);
    request.outputLimit = limits.outputLimit;

    const platform::ProcessResult result = runner.run(request);
    // Only a normal exit goes on to the checks below; a tool that could not start, ran out of
    // time, was cancelled or was killed ends here.
    switch (result.outcome) {
        case platform::ProcessOutcome::launchFailed:
            platform::emitTrace(
                platform::TraceLine("btm.fetch.error").add("error", result.launchError));
            return empty();
        case platform::ProcessOutcome::timedOut:
        case platform::ProcessOutcome::cancelled:
            platform::emitTrace(platform::TraceLine("btm.fetch.timeout")
                                    .add("mode", "in-process")
                                    .addDuration("elapsed", result.elapsedSeconds));
            return empty();
        case platform::ProcessOutcome::killedBySignal:
            platform::emitTrace(
                platform::TraceLine("btm.fetch.failure").add("signal", result.terminationSignal));
            return empty();
        case platform::ProcessOutcome::exited:
            break;
    }
    if (result.exitStatus != 0) {
        platform::emitTrace(
            platform::TraceLine("btm.fetch.failure").add("status", result.exitStatus));
        return empty();
    }
    // A dump cut at the cap may end inside a record, so none of it is trusted.
    if (result.standardOutputTruncated) {
        platform::emitTrace(platform::TraceLine("btm.fetch.failure")
                                .add("mode", "in-process")
                                .add("truncated", true)
                                .add("limit", limits.outputLimit));
        return empty();
    }
    const auto dump = tool_output::text(result, tool_output::CapturedStream::standardOutput);
    // Output that yields no text gives the empty snapshot with no trace line.
    if (!dump)
        return empty();
    BTMSnapshot snapshot = parse(*dump);
    platform::emitTrace(platform::TraceLine("btm.fetch.ok")
                            .add("mode", "in-process")
                            .add("items", snapshot.items.size()));
    return snapshot;
}

BTMSnapshot BTMSnapshot::fetchViaHelper(const BTMHelperSend& send) {
    const PerformanceCommandRequest request =
        PerformancePrivilegedOperationPolicy::canonicalRequest(
            PerformancePrivilegedOperation::dumpBTM());

    const auto failed = [](std::string_view description) {
        platform::emitTrace(
            platform::TraceLine("btm.fetch.error").add("mode", "helper").add("error", description));
        return empty();
    };
    // Calling an empty function object would throw; testing first gives the trace a clear
    // description.
    if (!send)
        return failed("no helper transport");
    PerformancePrivilegedResponse response;
    try {
        // Whatever the transport throws ends here as a trace line, so a broken connection costs
        // the registry data and not the scan.
        response = send(request);
    } catch (...) {
        return failed(descriptionOf(std::current_exception()));
    }
    // A reply to some other request is dropped before anything else in it is looked at, and
    // without a trace.
    if (response.requestID != request.requestID)
        return empty();
    if (response.capability != PerformancePrivilegedCapability::dumpBTM) {
        platform::emitTrace(platform::TraceLine("btm.fetch.error")
                                .add("mode", "helper")
                                .add("response-mismatch", "capability")
                                .add("capability", rawValue(response.capability)));
        return empty();
    }
    // The output is read only after the id and capability match, since until then the status may
    // belong to another operation.
    if (response.terminationStatus != 0) {
        platform::emitTrace(platform::TraceLine("btm.fetch.failure")
                                .add("mode", "helper")
                                .add("status", response.terminationStatus));
        return empty();
    }
    // The helper keeps only the first part of a very large dump; the rest is missing and
    // the last record may be cut, so none of it is trusted.
    if (endsWithTruncationNote(response.standardOutput)) {
        platform::emitTrace(
            platform::TraceLine("btm.fetch.failure").add("mode", "helper").add("truncated", true));
        return empty();
    }
    BTMSnapshot snapshot = parse(response.standardOutput);
    platform::emitTrace(platform::TraceLine("btm.fetch.ok")
                            .add("mode", "helper")
                            .add("items", snapshot.items.size())
                            .add("bytes", response.standardOutput.size()));
    return snapshot;
}

std::optional<BTMItem> BTMSnapshot::itemForPath(std::string_view path) const {
    // The first match in dump order wins, even if another user's section lists the same path. The
    // comparison is exact, with no case folding and no resolving of links.
    for (const BTMItem& item : items) {
        // parse() already turns such values into none, so this matters only for items filled in
        // another way.
        if (!item.url || item.url->empty() || *item.url == "(null)")
            continue;
        if (const auto itemPath = pathOfURL(*item.url); itemPath && *itemPath == path)
            return item;
    }
    return std::nullopt;
}

}  // namespace brivane

std::size_t std::hash<brivane::BTMItem>::operator()(const brivane::BTMItem& item) const noexcept {
    // The uid takes part, so the same record listed under two users counts as two different
    // values.
    return brivane::model_hash::values(item.uuid, item.name, item.developerName,
                                       item.teamIdentifier, item.type, item.disposition,
                                       item.identifier, item.url, item.executablePath,
                                       item.bundleIdentifier, item.parentIdentifier, item.uid);
}

std::size_t std::hash<brivane::BTMSnapshot>::operator()(
    const brivane::BTMSnapshot& snapshot) const noexcept {
    return brivane::model_hash::of(snapshot.items);
}
