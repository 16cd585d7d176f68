// Browser-engine cache folders inside applications' own folders under Application
// Support (compiled code, GPU and shader caches, finished crash reports, service-worker
// storage), found one level below each application folder. Not a task of its own: the
// user cache task runs it as one phase.
#pragma once

#include <string>
#include <vector>

#include "platform/core/file_url.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"
#include "scan/scan_task.h"

namespace brivane {

class ApplicationSupportMarkerScanner {
  public:
    struct Candidate {
        platform::FileURL url;
        platform::FileURL ownerURL;  // the application folder holding it
        std::string cacheName;

        bool operator==(const Candidate& other) const {
            return url == other.url && ownerURL == other.ownerURL && cacheName == other.cacheName;
        }
    };

    static const std::vector<std::string>& markerFolderNames();
    // Component lists with the text each is shown as.
    static const std::vector<std::pair<std::vector<std::string>, std::string>>& nestedMarkerPaths();
    // Counted only in application folders that hold a marker.
    static const std::vector<std::string>& genericCacheFolderNames();

    explicit ApplicationSupportMarkerScanner(
        platform::FileURL applicationSupportURL,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
        const KnowledgeBase& knowledgeBase = KnowledgeBase::shared());

    // One finding per non-empty candidate, in candidate order. Throws CancellationError.
    std::vector<ScanItem> scan(const std::string& category, const ScanProgress& progress) const;

    // De-duplicated and in the file browser's order of their paths.
    std::vector<Candidate> collectCandidates() const;

    platform::FileURL applicationSupportURL;

  private:
    FilesystemAdapter& adapter_;
    const KnowledgeBase& knowledgeBase_;
};

}  // namespace brivane
