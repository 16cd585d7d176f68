// Copies that pile up where downloads land ("Setup (1).dmg", "Setup copy.dmg", "Setup
// 副本.dmg"), each proven by size and SHA-256 against the file its name points to, and
// the installers and archives that lie there on their own.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clutter/model/clutter_cancellation_token.h"
#include "clutter/model/clutter_scan_scope.h"
#include "platform/core/digest.h"
#include "platform/fs/folder_walk_result.h"
#include "scan/scan_task.h"

namespace brivane {

struct DuplicateDownloadsResult {
    std::vector<ScanItem> duplicates;
    std::vector<ScanItem> downloads;
    // The listings of the folders it looks in, as they came together.
    platform::FolderTreeWalkResult read;
};

class DuplicateDownloadsTask : public ScanTask {
  public:
    enum class DuplicateNameKind {
        parenthesizedNumber,
        spacedNumber,
        hyphenNumber,
        chineseCopy,
        englishCopy,
    };

    struct DuplicateNameMatch {
        platform::FileURL originalURL;  // the base file, in the same folder
        // The base file's own path: one key per base file, so two base files whose
        // names differ only in letter case are never one group.
        std::string groupKey;
        std::string baseStem;
        DuplicateNameKind kind = DuplicateNameKind::parenthesizedNumber;
    };

    struct DuplicateContentFingerprint {
        std::int64_t logicalSize = 0;
        platform::Sha256Digest hash{};
    };

    DuplicateDownloadsTask(ClutterScanScope scope, ClutterCancellationTokenPtr token,
                           std::set<std::string> standaloneDownloadExtensions = {});

    std::string name() const override;
    // Duplicates then downloads, with the standalone extensions not honoured.
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // Throws CancellationError at its checks (before each folder and each child).
    DuplicateDownloadsResult scan(const ScanProgress& progress,
                                  bool includeStandaloneExtensions) const;

    // The folders examined, each with its category text.
    std::vector<std::pair<platform::FileURL, std::string>> scanRoots() const;
    static std::optional<DuplicateNameMatch> matchDuplicateName(const platform::FileURL& url);

    const ClutterScanScope scope;
    const ClutterCancellationTokenPtr token;
    const std::set<std::string> standaloneDownloadExtensions;

  private:
    struct ScanState;
    std::optional<DuplicateContentFingerprint> contentFingerprint(ScanState& state,
                                                                  const platform::FileURL& url,
                                                                  std::int64_t size) const;
    static void applyDefaultSelection(std::vector<ScanItem>& duplicates);
};

}  // namespace brivane
