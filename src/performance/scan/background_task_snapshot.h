// The system's registry of login items and background items, as `sfltool dumpbtm`
// prints it: a flat list of records, each with the user id of its section. The dump is
// taken in-process or by the privileged helper; every failure gives the empty snapshot,
// which callers read as "no background-task data".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_command_request.h"
#include "helper/model/performance_privileged_response.h"
#include "platform/process/process_runner.h"

namespace brivane {

// One record. No optional field is ever empty or "(null)"; such values are absent.
struct BTMItem {
    std::string uuid;
    std::string name;
    std::optional<std::string> developerName;
    std::optional<std::string> teamIdentifier;
    // Without its trailing hexadecimal annotation.
    std::string type;
    // A bracketed, comma-separated flag list, without its hexadecimal annotation.
    std::string disposition;
    std::string identifier;
    std::optional<std::string> url;
    std::optional<std::string> executablePath;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> parentIdentifier;
    // The user id of the section the record is in; -1 outside any section or when the
    // section's number did not read.
    std::int64_t uid = -1;

    // "[enabled, allowed, visible]" gives "enabled", "allowed" and "visible".
    std::vector<std::string> dispositionTokens() const;
    // Why the system keeps the item from running, when it does.
    std::optional<std::string> disabledReason() const;

    bool operator==(const BTMItem&) const = default;
};

// Sends one request to the privileged helper and returns its reply; throws when the
// helper cannot be reached or does not answer.
using BTMHelperSend =
    std::function<PerformancePrivilegedResponse(const PerformanceCommandRequest& request)>;

// Bounds on the in-process dump, so a stuck or runaway tool cannot hold up a scan.
struct BTMInProcessFetchLimits {
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds terminationGrace{std::chrono::seconds(1)};
    // A dump cut at this size is incomplete and is not used.
    std::size_t outputLimit = 8 * 1024 * 1024;
};

struct BTMSnapshot {
    // In the order the dump lists them.
    std::vector<BTMItem> items;

    // The one snapshot without items, made once; every failed fetch returns it.
    static const BTMSnapshot& empty();

    // Never fails: records that lack a required key are dropped, and text that is not a
    // dump gives no items.
    static BTMSnapshot parse(std::string_view text);

    // Runs the dump tool as the current user. Blocks until it ends or its time-out
    // passes: never call it on the main thread.
    static BTMSnapshot fetchInProcess(
        platform::ProcessRunner& runner = platform::defaultProcessRunner(),
        const BTMInProcessFetchLimits& limits = {});

    // Asks the privileged helper for the dump. Blocks while `send` does. A reply to
    // another request or of another kind, or one the helper had to cut short, is not
    // used.
    static BTMSnapshot fetchViaHelper(const BTMHelperSend& send);

    // The first item whose URL names exactly this path ("file:///A.app/" names "/A.app").
    std::optional<BTMItem> itemForPath(std::string_view path) const;

    bool operator==(const BTMSnapshot&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::BTMItem> {
    std::size_t operator()(const brivane::BTMItem& item) const noexcept;
};

template <>
struct std::hash<brivane::BTMSnapshot> {
    std::size_t operator()(const brivane::BTMSnapshot& snapshot) const noexcept;
};
