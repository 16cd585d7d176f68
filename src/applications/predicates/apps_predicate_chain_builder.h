// The chain of five predicates the applications scan asks about every leftover resource:
// system components and personal folders, this product's own files and those of another
// cleaner, knowledge-base protected content, files of processes that must not be
// touched, and group containers that are not one application's alone. Each link counts
// its answers by name in one shared statistics object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "applications/model/application_model.h"
#include "scan/scan_predicate.h"
#include "scan/scan_task.h"

namespace brivane {

// Answers counted per link name since the last drain; safe from any thread.
class AppsPredicateStats {
  public:
    struct Counters {
        std::int64_t accept = 0;
        std::int64_t reject = 0;
        std::int64_t softReject = 0;
    };

    void record(const std::string& name, PredicateResult result);
    // "name[a=1 r=2 s=0] ...", most rejects first, and empties the counters;
    // "(no evaluations)" when nothing was counted since the last drain.
    std::string drainSummary();

  private:
    std::mutex lock_;
    std::map<std::string, Counters> counters_;
};

// Forwards to `inner` and counts the answer under `name`.
class LoggingPredicate final : public ScanPredicate {
  public:
    LoggingPredicate(std::shared_ptr<const ScanPredicate> inner, std::string name,
                     std::shared_ptr<AppsPredicateStats> stats);
    PredicateResult evaluate(const ScanItem& item) const override;

    const std::shared_ptr<const ScanPredicate> inner;
    const std::string name;
    const std::shared_ptr<AppsPredicateStats> stats;
};

// Judges a resource by its url; the scan item form asks about the item's url.
class UrlPredicate : public ScanPredicate {
  public:
    PredicateResult evaluate(const ScanItem& item) const final { return evaluate(item.url); }
    virtual PredicateResult evaluate(const platform::FileURL& url) const = 0;
};

// Soft-rejects a group container that no application, or more than one, claims.
class AppGroupContainerPredicate final : public UrlPredicate {
  public:
    AppGroupContainerPredicate(std::map<std::string, std::set<std::string>> owners,
                               std::string groupContainersRoot);
    using UrlPredicate::evaluate;
    PredicateResult evaluate(const platform::FileURL& url) const override;

    const std::map<std::string, std::set<std::string>> owners;
    const std::string groupContainersRoot;
};

// Rejects this product's own files, and those of another cleaner, wherever they lie.
class SelfProtectionPredicate final : public UrlPredicate {
  public:
    explicit SelfProtectionPredicate(std::vector<std::string> blockedFilesystemPrefixes);
    using UrlPredicate::evaluate;
    PredicateResult evaluate(const platform::FileURL& url) const override;

    // The product's bundle and Library folders and the other cleaner's, with the home
    // folder of the moment of the call; system locations below the system root.
    static std::vector<std::string> defaultBlockedPrefixes();

    const std::vector<std::string> blockedFilesystemPrefixes;
};

// Rejects system components (seen below the system root, "/var/..." also in its
// "/private" form) and the user's personal folders (installers in Downloads excepted).
class SystemComponentPredicate final : public UrlPredicate {
  public:
    // `homeDirectory`: the home the personal folders are taken from.
    SystemComponentPredicate(std::set<std::string> permitExactPaths, std::string homeDirectory);
    using UrlPredicate::evaluate;
    PredicateResult evaluate(const platform::FileURL& url) const override;

    static const std::vector<std::string_view>& systemPrefixes();
    static const std::vector<std::string_view>& personalFolders();

    const std::set<std::string> permitExactPaths;
    const std::string homeDirectory;
};

struct AppsPredicateChain {
    // "system", "selfProtect", "kb", "activeProc", "appGroup", in this order.
    ScanPredicates links;
    std::shared_ptr<AppsPredicateStats> stats;
};

// One chain per scan, over the applications as discovery returned them.
AppsPredicateChain buildAppsPredicateChain(const std::vector<ApplicationModel>& applications);

}  // namespace brivane
