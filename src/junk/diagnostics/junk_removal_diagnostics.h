// Removal results as text for people: the privacy-preserving summary of the journal
// (counts, bytes and rates, never a path), the detailed per-run reconciliation with the
// paths of the items left behind that support reads, its export, and the sentence about
// freed space.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "junk/model/junk_removal_execution_report.h"

namespace brivane {

// Recent runs (newest first, at most `limit`) and the interrupted runs not acknowledged
// in the file at `ackedPath`.
std::string junkRemovalDiagnosticsText(const std::string& journalPath, std::string_view generatedAt,
                                       std::size_t limit, const std::string& ackedPath);
std::string junkRemovalDiagnosticsText(const std::string& journalPath, std::string_view generatedAt,
                                       std::size_t limit);

// Per report, numbered from 1: what was asked for against what was delivered, then every
// item and plan skip worth a look. Empty for no reports; otherwise begins with a line
// feed.
std::string junkRemovalReconciliationText(const std::vector<JunkRemovalExecutionReport>& reports);

// A header naming the support address, the environment lines of `context` by key, then
// the reconciliation text.
std::string detailedJunkRemovalDiagnosticsText(
    const std::vector<JunkRemovalExecutionReport>& reports,
    const std::map<std::string, std::string>& context, std::string_view generatedAt,
    std::string_view supportAddress);

// Writes the summary of the current home's journal to junk-removal-diagnostics.txt
// beside it; its path, or none when it could not be written.
std::optional<std::string> exportJunkRemovalDiagnostics(std::string_view generatedAt);

std::string freedSpaceExplanation(std::int64_t estimatedBytes,
                                  std::optional<std::int64_t> measuredFreedBytes,
                                  CapacityMeasurementQuality quality);

// The outcomes and plan skips a reader of a report should look at: every outcome but
// removed, alreadyGone and dryRun; the skips refused or left for a refused item.
bool isNotableOutcome(JunkRemovalOutcomeKind kind);
bool isNotableSkip(JunkRemovalSkipReason reason);

}  // namespace brivane
