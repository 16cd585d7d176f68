// What the junk removal cards say and show: the scoped confirmation, the simulator-runtime
// cards, the universal-binary progress, safe-removal, result, recovery and message cards,
// and the junk-file confirmation, progress and result. Pure functions of the values the
// cards are given, of the dry-run switch and of the current time, so tables test them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "platform/text/local_date_format.h"

namespace brivane {

using JunkWallTime = std::chrono::system_clock::time_point;

// One Remove of the manager that spans several removal kinds.
struct JunkScopedRemovalRequest {
    JunkCleanupManagerCategory category = JunkCleanupManagerCategory::systemJunk;
    std::vector<JunkFileRemovalTarget> files;
    std::vector<UniversalBinaryRemovalTarget> ubs;
    std::vector<SimulatorRuntimeRemovalTarget> runtimes;
};

// A label and its value, as a card's metric tile or metric row shows them.
struct JunkCardFigure {
    std::string title;
    std::string value;
    bool operator==(const JunkCardFigure&) const = default;
};

// A symbol beside a sentence.
struct JunkCardLine {
    std::string_view symbol;
    std::string text;
    bool operator==(const JunkCardLine&) const = default;
};

// The header badge of the result cards.
struct JunkCardBadge {
    std::string_view symbol;
    std::string_view symbolColorHex;
    std::string_view tintHex;
    bool operator==(const JunkCardBadge&) const = default;
};

// completed / total clamped to 0...1; 0 without a total.
double removalProgressFraction(int completed, int total);

// ---- scoped confirmation ----

struct JunkScopedBucket {
    std::string_view symbol;
    std::string label;
    std::string countText;
    std::string sizeText;
    bool operator==(const JunkScopedBucket&) const = default;
};

std::string scopedConfirmationTitle();
std::string scopedConfirmationBody();
// Files, runtimes, binaries, each only when it has targets.
std::vector<JunkScopedBucket> scopedBuckets(const JunkScopedRemovalRequest& request);
// The exact byte sum of every target, never the sum of the rounded rows.
std::string scopedTotalText(const JunkScopedRemovalRequest& request);

// ---- simulator runtimes ----

std::string simulatorConfirmationTitle();
std::string simulatorConfirmationBody();
std::string simulatorConfirmationDeleteTitle();
std::string simulatorTotalText(const std::vector<SimulatorRuntimeRemovalTarget>& targets);
std::string simulatorProgressTitle();
std::string simulatorProgressCounter(int completed, int total);
std::string simulatorResultTitle(bool dryRun);
// Deleted (or would delete), freed, and the runtimes skipped because they are in use and
// those not deleted for any other reason, each when at least 1.
std::vector<JunkCardFigure> simulatorResultRows(const SimulatorRuntimeRemovalReport& report,
                                                bool dryRun);
std::optional<std::string> simulatorDryRunNote(const SimulatorRuntimeRemovalReport& report,
                                               bool dryRun);
std::string simulatorRescanTitle();
std::string simulatorDoneTitle();

// ---- universal-binary progress ----

std::string binaryProgressTitle();
std::string binaryProgressDetail(int completed, int total);

// ---- junk-file cards ----

// In a dry run the method is the dry run itself: nothing is deleted, whatever the category.
std::string removalMethodLabel(JunkCleanupManagerCategory category, bool dryRun = false);
std::string_view fileConfirmationSymbol(JunkCleanupManagerCategory category);
std::vector<JunkCardFigure> fileConfirmationFigures(
    JunkCleanupManagerCategory category, const std::vector<JunkFileRemovalTarget>& targets,
    bool dryRun = false);
std::vector<JunkCardLine> fileConfirmationSafetyLines(JunkCleanupManagerCategory category,
                                                      bool dryRun = false);
// Only the Trash's clean is a permanent delete, in the destructive style; a dry run
// deletes nothing.
bool fileConfirmationIsDestructive(JunkCleanupManagerCategory category, bool dryRun = false);
std::string fileProgressTitle();
std::string fileProgressDetail(int completed, int total, JunkCleanupManagerCategory category);
std::string removalResultTitle(const JunkFileRemovalReport& report, bool dryRun);
std::string removalResultSummary(const JunkFileRemovalReport& report);
JunkCardBadge fileResultBadge(const JunkFileRemovalReport& report);
std::vector<JunkCardFigure> fileResultFigures(const JunkFileRemovalReport& report, bool dryRun);
std::string fileResultFreedSpaceText(const JunkFileRemovalReport& report, bool dryRun);

// ---- universal-binary safe removal ----

// Distinct app paths, compared exactly (letter case counts).
int distinctAppCount(const std::vector<UniversalBinaryRemovalTarget>& targets);
std::vector<JunkCardFigure> safeRemovalFigures(
    const std::vector<UniversalBinaryRemovalTarget>& targets);
// "MM-dd HH:mm" of now plus the retention's exact seconds; none for an immediate purge.
std::optional<std::string> backupExpiryText(UniversalBinaryBackupRetention retention,
                                            JunkWallTime now,
                                            const platform::DateFormatSettings& settings = {});
std::string retentionSummary(UniversalBinaryBackupRetention retention, JunkWallTime now,
                             const platform::DateFormatSettings& settings = {});
std::vector<JunkCardLine> safeRemovalSafetyLines(UniversalBinaryBackupRetention retention,
                                                 JunkWallTime now,
                                                 const platform::DateFormatSettings& settings = {});
std::string safeRemovalTitle();
std::string safeRemovalDescription();
std::string safeRemovalRetentionHeading();
std::string safeRemovalStartTitle();

// ---- universal-binary result ----

// Abbreviated month, day, hour and minutes in the locale's own layout.
std::string recoveryDateText(JunkWallTime time, const platform::DateFormatSettings& settings = {});
// The earliest expiry among the successes whose backup was kept.
std::optional<JunkWallTime> earliestBackupExpiry(const UniversalBinaryRemovalReport& report);
std::string binaryResultTitle(const UniversalBinaryRemovalReport& report, bool dryRun);
std::string binaryResultSummary(const UniversalBinaryRemovalReport& report, bool dryRun,
                                const platform::DateFormatSettings& settings = {});
JunkCardBadge binaryResultBadge(const UniversalBinaryRemovalReport& report);
std::vector<JunkCardFigure> binaryResultFigures(const UniversalBinaryRemovalReport& report,
                                                bool dryRun);
// A dry run's note on what the thinning would have released; none in a live run.
std::optional<std::string> binaryResultDryRunNote(const UniversalBinaryRemovalReport& report,
                                                  bool dryRun);
// "App · Binary" of the first failure.
std::string binaryFailureNameLine(const UniversalBinaryRemovalFailure& failure);

// ---- recovery ----

struct JunkRecoveryRowFlags {
    bool isRestoring = false;
    bool isPurging = false;
    bool isOperationActive = false;
    bool busy() const { return isRestoring || isPurging || isOperationActive; }
    bool operator==(const JunkRecoveryRowFlags&) const = default;
};
JunkRecoveryRowFlags recoveryRowFlags(const UniversalBinaryRestoreState& state,
                                      const platform::Uuid& receipt);
// Whether anything restores or purges now: the footer's delete-all is off then.
bool recoveryOperationActive(const UniversalBinaryRestoreState& state);

std::string recoveryTitle();
std::string recoveryDescription();
std::string recoveryEmptyText();
std::string recoveryPurgeAllTitle();
std::string recoveryRestorableSizeText(const UniversalBinaryThinningReceipt& receipt);
std::string recoveryFinalRemovalText(const UniversalBinaryThinningReceipt& receipt,
                                     JunkWallTime now,
                                     const platform::DateFormatSettings& settings = {});
// "App · binary": the bundle's name without its extension and the binary's file name.
std::string recoveryRowNameLine(const UniversalBinaryThinningReceipt& receipt);
std::string recoveryRowDetailLine(const UniversalBinaryThinningReceipt& receipt, JunkWallTime now,
                                  const platform::DateFormatSettings& settings = {});
std::string recoveryRowDeleteTitle(const JunkRecoveryRowFlags& flags);
std::string recoveryRowRestoreTitle(const JunkRecoveryRowFlags& flags);

// The card's one confirmation banner: opening one closes the other.
struct JunkRecoveryBanners {
    std::optional<UniversalBinaryThinningReceipt> pendingPurge;
    bool confirmingPurgeAll = false;

    void askPurge(const UniversalBinaryThinningReceipt& receipt) {
        pendingPurge = receipt;
        confirmingPurgeAll = false;
    }
    void askPurgeAll() {
        pendingPurge.reset();
        confirmingPurgeAll = true;
    }
    void close() {
        pendingPurge.reset();
        confirmingPurgeAll = false;
    }
};

struct JunkBannerTexts {
    std::string title;
    std::string message;
    std::string confirmTitle;
    bool operator==(const JunkBannerTexts&) const = default;
};
// The banner the state shows, if any; the delete-all message counts every listed receipt.
std::optional<JunkBannerTexts> recoveryBannerTexts(
    const JunkRecoveryBanners& banners,
    const std::vector<UniversalBinaryThinningReceipt>& receipts);

// ---- restore message ----

std::string restoreMessageTitle(UniversalBinaryRestoreMessageKind kind, bool dryRun);
JunkCardBadge restoreMessageBadge(UniversalBinaryRestoreMessageKind kind);

}  // namespace brivane
