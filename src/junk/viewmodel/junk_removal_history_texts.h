// What one row of the removal history and the interrupted-runs notice say: pure
// functions of a digest or a count, looked up in the localized table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "junk/model/junk_removal_run_digest.h"

namespace brivane {

// "Smart Care" for "smartcare."..., "Cleanup" (with " · " and the rest) for "junk."...,
// any other origin as it stands.
std::string removalRunOriginLabel(std::string_view origin);
// "Stopped" for a cancelled run, "Disk Full" for one the full disk stopped, "Done" for any
// other.
std::string removalRunStatusText(const JunkRemovalRunDigest& digest);
// The status word's colour: amber for a stopped run, green otherwise.
std::string_view removalRunStatusColorHex(const JunkRemovalRunDigest& digest);
// "Succeeded 1,234 · Not removed 2 · Estimated 5 MB · Measured —", with " · Not started
// 40" after "Not removed" when items were never started; for a dry run, whose status says
// it was one, "Would remove 1,234 · Would not remove 2 · Estimated 5 MB".
std::string removalRunSummaryText(const JunkRemovalRunDigest& digest);

// The diagnostics card's texts.
std::string removalDiagnosticsTitle();
std::string recentRunsTitle();
std::string recentRunsEmptyText();
// The notice of runs that did not close: a crash's words, and for runs that wrote their
// closing marker, that the journal could not record all of them (disk full).
std::string interruptedRunsTitle(const std::vector<JunkRemovalInterruptedRun>& runs = {});
std::string interruptedRunsMessage(const std::vector<JunkRemovalInterruptedRun>& runs);
// The crash's sentences alone, for `count` runs.
std::string interruptedRunsMessage(std::size_t count);
// That lines of the journal could not be read and are left out of the lists; none
// when every line was read.
std::optional<std::string> unreadableJournalLinesText(std::size_t count);
std::string exportedDiagnosticsText(std::string_view path);
std::string exportDiagnosticsButtonTitle();

}  // namespace brivane
