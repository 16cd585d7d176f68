// What the running-application prompt shows and what it answers, as plain values, so the
// card can be driven by the running-application gate or by a test: the owners with their
// quit states, and the callbacks its buttons call.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shared/running_app_owner.h"

namespace brivane::settings {

// The user's answer: quit everything listed and clean (reopening them afterwards when
// `relaunch`), leave the running ones alone and clean the rest, or clean nothing.
struct RunningAppPromptDecision {
    enum class Kind { quitAndClean, skip, cancel };

    Kind kind = Kind::cancel;
    bool relaunch = false;  // quitAndClean only

    bool operator==(const RunningAppPromptDecision&) const = default;
};

// The pending question and the gate's quit state of its owners.
struct RunningAppPromptState {
    std::vector<RunningAppOwner> owners = {};  // shown in this order
    std::set<std::string> quitted = {};        // bundle IDs seen gone
    std::set<std::string> quitPending = {};    // bundle IDs asked to quit, not yet gone
    bool isQuittingAll = false;

    bool operator==(const RunningAppPromptState&) const = default;
};

struct RunningAppPromptActions {
    std::function<void(const RunningAppPromptDecision&)> onDecision;
    std::function<void(const RunningAppOwner&)> onQuitSingle;
    // The bundle of the owner's first running instance, for its icon; empty when none
    // runs any more (the generic icon is shown then).
    std::function<std::string(const std::string& bundleID)> bundlePath;
};

}  // namespace brivane::settings
