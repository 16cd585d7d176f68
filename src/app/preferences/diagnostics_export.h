// The detailed cleanup report a user can review and mail to support: built from the
// removal reports of this run of the application, else from the session file kept on
// disk, else a message that it expired or that there is nothing yet. Also the saving of
// the report and the purge of the local diagnostics data. Building reads the journal and
// up to 1.5 MB of session file, so it runs off the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/preferences/app_version.h"
#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

class JunkDiagnosticsRecorder;
class Tier2DiagnosticsStore;

inline constexpr std::string_view kDiagnosticsReportFileName = "brivane-diagnostics.txt";
inline constexpr int kDiagnosticsSessionMaxAgeDays = 14;
inline constexpr std::size_t kDiagnosticsRecentRuns = 50;

struct DiagnosticsPreviewPayload {
    platform::Uuid id;  // new for every build
    std::string reportText;
    std::int64_t notableCount = 0;
    std::int64_t totalCount = 0;  // 0 for the expired and empty messages
    std::string fileSizeText;
};

// Exactly the keys "appVersion", "macOS" and "fullDiskAccess".
using DiagnosticsContext = std::map<std::string, std::string>;
DiagnosticsContext diagnosticsContext(const AppVersion& version, std::string_view systemVersion,
                                      bool hasFullDiskAccess);

// Where the report comes from: the process-wide recorder, store and journal unless a
// test gives its own. They must outlive every build started on them.
struct DiagnosticsSources {
    JunkDiagnosticsRecorder* recorder = nullptr;
    Tier2DiagnosticsStore* store = nullptr;
    std::string journalPath;
    std::string supportAddress;

    static DiagnosticsSources shared(std::string supportAddress);
};

// Blocking; never fails (an unreadable journal gives its empty sections).
DiagnosticsPreviewPayload buildDiagnosticsPreview(const DiagnosticsSources& sources,
                                                  const DiagnosticsContext& context,
                                                  platform::WallTime now);

// Whole days from `then` to `now`, truncated; 0 below one day and for a time ahead.
std::int64_t wholeDaysSince(platform::WallTime then, platform::WallTime now);
std::string expiredDiagnosticsMessage(std::int64_t days);
std::string emptyDiagnosticsMessage();

struct DiagnosticsPurgeResult {
    // "<path>: <reason>" for each file still there after the deletion.
    std::vector<std::string> failures;

    bool succeeded() const { return failures.empty(); }
};

// Forgets the active session and deletes the session file and its tombstone, empties the
// in-memory session reports, then checks that both files are really gone.
DiagnosticsPurgeResult purgeDiagnosticsData(const DiagnosticsSources& sources);

// The report as UTF-8, replacing the file at `path` at once (readable by the user only:
// it holds file paths). Throws platform::FileWriteError.
void writeDiagnosticsReport(const std::string& path, std::string_view reportText);

}  // namespace brivane
