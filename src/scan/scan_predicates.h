// The item filters a scan runs its findings through: reachability, size, the
// knowledge base's protected content, and the processes that must never be touched.
// Each looks only at the item's URL and may be evaluated from many threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_url.h"
#include "platform/text/regex.h"
#include "scan/scan_predicate.h"

namespace brivane {

// Rejects an item when nothing exists at its path (links followed) or it cannot be read.
class FileReachablePredicate : public ScanPredicate {
  public:
    using ReadabilityCheck = std::function<bool(const std::string& path)>;

    FileReachablePredicate() = default;
    // Tests replace the readability check: a process running as root can read anything.
    explicit FileReachablePredicate(ReadabilityCheck isReadable)
        : isReadable_(std::move(isReadable)) {}

    PredicateResult evaluate(const ScanItem& item) const override;
    PredicateResult evaluateInFolder(const ScanItem& item, const platform::EntryFolder& folder,
                                     std::string_view name) const override;
    bool looksInFolders() const override { return !isReadable_; }

  private:
    ReadabilityCheck isReadable_;
};

// Rejects regular files whose size is not above the minimum; accepts everything else,
// also what cannot be read.
class FileSizePredicate : public ScanPredicate {
  public:
    explicit FileSizePredicate(std::int64_t minimumSize) : minimumSize(minimumSize) {}

    PredicateResult evaluate(const ScanItem& item) const override;
    PredicateResult evaluateInFolder(const ScanItem& item, const platform::EntryFolder& folder,
                                     std::string_view name) const override;
    bool looksInFolders() const override { return true; }

    std::int64_t minimumSize;
};

// The 15 protected entry patterns followed by the 11 protected path patterns, each
// compiled case-insensitively; a text that does not compile is left out. Compiled once
// for the process; each call gives a copy sharing the compiled patterns.
std::vector<platform::Regex> compileProtectedRegexes();

// Rejects protected content by substring and pattern; accepts everything in a Trash.
// Never answers softReject.
class KnowledgeBasePredicate : public ScanPredicate {
  public:
    KnowledgeBasePredicate(std::vector<std::string> protectedSubstrings,
                           std::vector<platform::Regex> regexPatterns,
                           std::set<std::string> protectedBundleIDs);

    PredicateResult evaluate(const ScanItem& item) const override;
    PredicateResult evaluate(const platform::FileURL& url) const;

    // The lists the shared instance is built from; the junk scan engine and the
    // applications scan build instances of their own from them.
    static const std::vector<std::string>& defaultProtectedSubstrings();
    static const std::set<std::string>& defaultProtectedBundleIDs();
    // The shared instance (with compileProtectedRegexes()), built once on first use.
    static const std::shared_ptr<const KnowledgeBasePredicate>& defaultInstance();

    const std::vector<std::string> protectedSubstrings;
    const std::vector<platform::Regex> regexPatterns;
    // Carried for the builders; the verdict does not read it.
    const std::set<std::string> protectedBundleIDs;
};

// The identifiers of system processes and of this application, built once.
const std::set<std::string>& processIgnoreBundleIDs();

// Rejects an item whose path names one of processIgnoreBundleIDs() (case-sensitive
// substring). The running-application snapshot is kept but not consulted.
class ProcessIgnorePredicate : public ScanPredicate {
  public:
    // With captureRunningApps the running applications' bundle identifiers and
    // lowercased localized names are collected; otherwise both sets stay empty.
    explicit ProcessIgnorePredicate(bool captureRunningApps);

    PredicateResult evaluate(const ScanItem& item) const override;

    std::set<std::string> runningBundleIDs;
    std::set<std::string> runningAppNames;
    std::chrono::system_clock::time_point snapshotTime;
};

// The desktop's Trash folders (the home's and each volume's) and what lies in them, as
// the platform's Trash names them.
bool isTrashPath(std::string_view path);

}  // namespace brivane
