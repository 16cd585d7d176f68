// The vocabulary of one Smart Care card: the phase and role it is drawn in, their groups,
// and every text the card shows for its module.
#pragma once

#include <string>

#include "smartcare/any_scanner_module.h"

namespace brivane {

enum class SmartCareCardPhase {
    pending,
    active,
    cleaning,
    completed,
    review,
    skipped,
    done,
    stopped,
    failed,
    dimmed,
};

enum class SmartCareCardRole { hero, compact, wide };

// active, cleaning
bool isRunningPhase(SmartCareCardPhase phase);
// review, skipped, done
bool isResultPhase(SmartCareCardPhase phase);
// pending, stopped, failed, dimmed
bool isWaitingPhase(SmartCareCardPhase phase);

// The hero card's title while its module runs: scanning, or cleaning in `cleaning`.
std::string heroTitle(const std::string& moduleID, SmartCareCardPhase phase);
// The status under a waiting card's name; empty for the other phases.
std::string shortStatus(SmartCareCardPhase phase);
// The large result text of the completed and result phases.
std::string resultLine(const AnyScannerModule& module);
// The small text under the result line.
std::string statusLine(const AnyScannerModule& module, SmartCareCardPhase phase);
std::string viewButtonLabel();

// The card's opacity in a phase.
double cardOpacity(SmartCareCardPhase phase);

// In `done`: the module's clean threw or left failed items, so the card shows a warning
// instead of the check, and its status line names the failure.
bool cleanFailed(const AnyScannerModule& module);
// The module's last clean was a dry run: nothing was removed, moved or run, so the card
// in `done` shows no check.
bool cleanWasDryRun(const AnyScannerModule& module);
// "Cleaned · 2 failed" ("Moved to Trash · 2 not moved" for the clutter, the dry-run line
// in front after a dry run), or the clean's error ("Cleaned · failed") for a card in
// `done` whose clean failed; empty otherwise.
std::string failedCleanStatusLine(const AnyScannerModule& module);

// "phase" names for tests and traces.
std::string describe(SmartCareCardPhase phase);
std::string describe(SmartCareCardRole role);

}  // namespace brivane
