// The junk scan task for per-user application caches: the entries of ~/Library/Caches,
// the knowledge base's cache folders and application cache rules, and browser-engine
// caches inside applications' support folders. One folder found several ways becomes one
// finding, the most conservative classification of its sources deciding its selection.
// Also how a cache folder is presented: its owner, display name and container.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/file_url.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"
#include "scan/scan_task.h"

namespace brivane {

class UserCacheScanTask : public ScanTask {
  public:
    struct CachePresentation {
        std::optional<std::string> subCategory;  // the owner
        std::string displayName;
        std::optional<platform::FileURL> containerURL;

        bool operator==(const CachePresentation&) const = default;
    };

    explicit UserCacheScanTask(bool isResultAutoselectable = true,
                               const KnowledgeBase& knowledgeBase = KnowledgeBase::shared(),
                               FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    bool isResultAutoselectable() const override { return isResultAutoselectable_; }
    // Throws CancellationError, dropping everything found so far.
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    CachePresentation cachePresentation(
        const platform::FileURL& folder,
        const std::optional<KnowledgeBase::AppCacheRule>& rule = std::nullopt) const;
    static CachePresentation cachePresentation(
        const platform::FileURL& folder, const std::optional<KnowledgeBase::AppCacheRule>& rule,
        const KnowledgeBase& knowledgeBase);
    // The folder up to the component after the first "Application Support" (else
    // "Containers", else "Group Containers") that has one; none otherwise.
    static std::optional<platform::FileURL> containerRoot(const platform::FileURL& url);
    static std::string ownerName(const platform::FileURL& url,
                                 const std::optional<std::string>& hint = std::nullopt,
                                 const KnowledgeBase& knowledgeBase = KnowledgeBase::shared());
    static std::optional<std::string> ownerAlias(
        const std::string& name, const KnowledgeBase& knowledgeBase = KnowledgeBase::shared());

    static std::vector<std::string> resolveGlob(const std::string& pattern);
    // One item per standardised path, at its first position.
    static std::vector<ScanItem> conservativeDeduplicate(const std::vector<ScanItem>& items);
    static bool isBetterPresented(const ScanItem& candidate, const ScanItem& incumbent);

  private:
    ScanItem makeItem(const std::string& path, std::int64_t size,
                      const CachePresentation& presentation, bool selected) const;

    bool isResultAutoselectable_;
    const KnowledgeBase& knowledgeBase_;
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
