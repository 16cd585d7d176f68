// The junk module's vocabulary: the scan state the junk screens switch on, the five
// manager categories with their texts and the rule that finds a category's node, the
// item list's sort orders, and the values that carry removal requests, progress and
// results between the screens and the view model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "junk/binaries/universal_binary_thinning_receipt.h"
#include "junk/model/junk_removal_execution_report.h"
#include "junk/simulators/simulator_cleanup_provider.h"
#include "platform/core/uuid.h"
#include "scan/removal_classification.h"
#include "scan/scan_node.h"

namespace brivane {

struct JunkCleanupState {
    enum class Case { idle, permissionRequired, preparing, scanning, review, cancelled, failed };

    Case kind = Case::idle;
    // The newest scanned path (scanning) or the error's description (failed).
    std::string payload;

    static JunkCleanupState idle() { return {Case::idle, {}}; }
    static JunkCleanupState permissionRequired() { return {Case::permissionRequired, {}}; }
    static JunkCleanupState preparing() { return {Case::preparing, {}}; }
    static JunkCleanupState scanning(std::string activePath) {
        return {Case::scanning, std::move(activePath)};
    }
    static JunkCleanupState review() { return {Case::review, {}}; }
    static JunkCleanupState cancelled() { return {Case::cancelled, {}}; }
    static JunkCleanupState failed(std::string message) {
        return {Case::failed, std::move(message)};
    }

    // The case name, with the payload in parentheses for the two payload cases.
    std::string description() const;

    bool operator==(const JunkCleanupState&) const = default;
};

// The page the junk module shows.
enum class JunkCleanupScreen { idle, scanning, review, detail, execution };

enum class JunkCleanupManagerCategory {
    systemJunk,
    mailAttachments,
    trashBins,
    universalBinaries,
    xcodeJunk,
};

const std::vector<JunkCleanupManagerCategory>& allJunkCleanupManagerCategories();
std::string title(JunkCleanupManagerCategory category);
std::string subtitle(JunkCleanupManagerCategory category);
// Whether a root node's name names the category: trimmed, then the localized title, then
// the category's own fixed name.
bool matchesRootNodeName(JunkCleanupManagerCategory category, std::string_view name);
// Whether a name denotes the universal-binary group: a case-insensitive containment test.
bool isUniversalBinaryRootName(std::string_view name);
// The category's accent, six hex digits, and its symbol name, as the cards draw them.
std::string_view categoryAccentHex(JunkCleanupManagerCategory category);
std::string_view categoryGlyphName(JunkCleanupManagerCategory category);

enum class JunkManagerSortOrder { size, name, selected };

const std::vector<JunkManagerSortOrder>& allJunkManagerSortOrders();
std::string_view rawValue(JunkManagerSortOrder order);
std::string title(JunkManagerSortOrder order);
// A stable sort: nodes the order does not tell apart keep their input order.
void sortNodes(ScanNodeList& nodes, JunkManagerSortOrder order);
// sortNodes in two steps, for a long list that is read a screen at a time: the nodes in
// the order of their sizes, equal ones in input order, and the runs [first, second) of
// positions among which the name still decides (every node, by name), each to be put in
// order by sortRunByName. Either step alone leaves the list's order unfinished.
std::vector<std::pair<std::size_t, std::size_t>> sortNodesButNameRuns(ScanNodeList& nodes,
                                                                      JunkManagerSortOrder order);
void sortRunByName(ScanNodeList::iterator first, ScanNodeList::iterator last);

struct JunkFileRemovalTarget {
    platform::Uuid id;
    std::string path;
    std::string displayName;
    std::int64_t size = 0;
    std::optional<RemovalClassification> classification;

    bool operator==(const JunkFileRemovalTarget&) const = default;
};

struct JunkFileRemovalSuccess {
    platform::Uuid id;
    std::string displayName;
    std::string path;
    std::int64_t freedBytes = 0;
    // Files go permanently, so never set by the junk-file removal.
    std::optional<std::string> trashedPath;
    // Gone before its turn: done, but nothing of it was removed or freed by this run.
    bool alreadyGone = false;

    bool operator==(const JunkFileRemovalSuccess&) const = default;
};

struct JunkFileRemovalFailure {
    platform::Uuid id;
    std::string displayName;
    std::string path;
    std::string message;

    bool operator==(const JunkFileRemovalFailure&) const = default;
};

struct JunkFileRemovalProtection {
    platform::Uuid id;
    std::string displayName;
    std::string path;
    std::string message;

    bool operator==(const JunkFileRemovalProtection&) const = default;
};

struct JunkFileRemovalReport {
    platform::Uuid id;
    JunkCleanupManagerCategory category = JunkCleanupManagerCategory::systemJunk;
    std::vector<JunkFileRemovalSuccess> successes;
    std::vector<JunkFileRemovalFailure> failures;
    std::vector<JunkFileRemovalProtection> protections;
    std::int64_t blockedCount = 0;
    JunkRemovalTerminationReason terminationReason = JunkRemovalTerminationReason::completed;
    std::int64_t estimatedRemovedBytes = 0;
    std::optional<std::int64_t> measuredFreedBytes;
    CapacityMeasurementQuality measurementQuality = CapacityMeasurementQuality::unavailable;
    // False when the audit journal could not take the whole run (a full disk).
    bool journalComplete = true;
    // The planned items never started: after a stop, or once the disk was full.
    std::int64_t notAttemptedCount = 0;

    // Every item asked for that is still in place: the failures and the items a safety
    // rule kept, refused before removal started included.
    std::size_t notRemovedCount() const { return failures.size() + protections.size(); }
    // The successes that were gone already, and the ones this run removed.
    std::size_t alreadyGoneCount() const;
    std::size_t removedCount() const { return successes.size() - alreadyGoneCount(); }

    bool operator==(const JunkFileRemovalReport&) const = default;
};

struct UniversalBinaryRemovalTarget {
    platform::Uuid id;
    std::string appPath;
    std::string binaryPath;
    std::string displayName;
    std::string appName;
    std::int64_t size = 0;

    bool operator==(const UniversalBinaryRemovalTarget&) const = default;
};

struct UniversalBinaryRemovalSuccess {
    platform::Uuid id;
    std::string displayName;
    std::string appName;
    std::int64_t freedBytes = 0;
    std::string backupPath;
    bool backupRetained = false;
    std::optional<std::chrono::system_clock::time_point> backupExpiresAt;

    bool operator==(const UniversalBinaryRemovalSuccess&) const = default;
};

struct UniversalBinaryRemovalFailure {
    platform::Uuid id;
    std::string displayName;
    std::string appName;
    std::string message;

    bool operator==(const UniversalBinaryRemovalFailure&) const = default;
};

struct UniversalBinaryRemovalReport {
    platform::Uuid id;
    std::vector<UniversalBinaryRemovalSuccess> successes;
    std::vector<UniversalBinaryRemovalFailure> failures;

    bool operator==(const UniversalBinaryRemovalReport&) const = default;
};

struct SimulatorRuntimeRemovalTarget {
    platform::Uuid id;
    std::string runtimeID;
    std::string displayName;
    std::int64_t size = 0;

    bool operator==(const SimulatorRuntimeRemovalTarget&) const = default;
};

// idle; running(category, total, completed, activeName); finished(report).
struct JunkFileRemovalState {
    enum class Case { idle, running, finished };

    Case kind = Case::idle;
    JunkCleanupManagerCategory category = JunkCleanupManagerCategory::systemJunk;
    int total = 0;
    int completed = 0;
    std::string activeName;
    std::optional<JunkFileRemovalReport> report;

    static JunkFileRemovalState idle() { return {}; }
    static JunkFileRemovalState running(JunkCleanupManagerCategory category, int total,
                                        int completed, std::string activeName) {
        return {Case::running, category, total, completed, std::move(activeName), std::nullopt};
    }
    static JunkFileRemovalState finished(JunkFileRemovalReport report) {
        const JunkCleanupManagerCategory category = report.category;
        return {Case::finished, category, 0, 0, {}, std::move(report)};
    }

    bool operator==(const JunkFileRemovalState&) const = default;
};

// idle; running(total, completed, activeName); finished(report).
template <class Report>
struct RemovalProgressState {
    enum class Case { idle, running, finished };

    Case kind = Case::idle;
    int total = 0;
    int completed = 0;
    std::string activeName;
    std::optional<Report> report;

    static RemovalProgressState idle() { return {}; }
    static RemovalProgressState running(int total, int completed, std::string activeName) {
        return {Case::running, total, completed, std::move(activeName), std::nullopt};
    }
    static RemovalProgressState finished(Report report) {
        return {Case::finished, 0, 0, {}, std::move(report)};
    }
};

using UniversalBinaryRemovalState = RemovalProgressState<UniversalBinaryRemovalReport>;
using SimulatorRuntimeRemovalUIState = RemovalProgressState<SimulatorRuntimeRemovalReport>;

bool operator==(const UniversalBinaryRemovalState& a, const UniversalBinaryRemovalState& b);
bool operator==(const SimulatorRuntimeRemovalUIState& a, const SimulatorRuntimeRemovalUIState& b);

enum class UniversalBinaryRestoreMessageKind { restored, failed, purged };

struct UniversalBinaryRestoreState {
    enum class Case { idle, browsing, restoring, purging, purgingAll, message };

    Case kind = Case::idle;
    // The receipt worked on (restoring, purging).
    std::optional<platform::Uuid> receiptID;
    UniversalBinaryRestoreMessageKind messageKind = UniversalBinaryRestoreMessageKind::restored;
    std::string text;

    static UniversalBinaryRestoreState idle() { return {}; }
    static UniversalBinaryRestoreState browsing() { return {Case::browsing, {}, {}, {}}; }
    static UniversalBinaryRestoreState restoring(platform::Uuid id) {
        return {Case::restoring, id, {}, {}};
    }
    static UniversalBinaryRestoreState purging(platform::Uuid id) {
        return {Case::purging, id, {}, {}};
    }
    static UniversalBinaryRestoreState purgingAll() { return {Case::purgingAll, {}, {}, {}}; }
    static UniversalBinaryRestoreState message(UniversalBinaryRestoreMessageKind kind,
                                               std::string text) {
        return {Case::message, {}, kind, std::move(text)};
    }

    bool operator==(const UniversalBinaryRestoreState&) const = default;
};

}  // namespace brivane
