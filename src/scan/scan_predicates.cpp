#include "scan/scan_predicates.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_url.h"
#include "platform/fs/entry_folder.h"
#include "platform/fs/trash.h"
#include "platform/process/running_applications.h"
#include "platform/text/text.h"
#include "scan/scan_exclusions.h"

namespace brivane {

PredicateResult FileReachablePredicate::evaluate(const ScanItem& item) const {
    const std::string& path = item.url.path();
    if (path.empty())
        return PredicateResult::reject;
    // access() finds the item (links followed) before it judges it, so nothing there is
    // refused by it alone; a replaced check needs the item looked for first.
    if (!isReadable_)
        return ::access(path.c_str(), R_OK) == 0 ? PredicateResult::accept
                                                 : PredicateResult::reject;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return PredicateResult::reject;
    return isReadable_(path) ? PredicateResult::accept : PredicateResult::reject;
}

PredicateResult FileReachablePredicate::evaluateInFolder(const ScanItem& item,
                                                         const platform::EntryFolder& folder,
                                                         std::string_view name) const {
    if (isReadable_)
        return evaluate(item);
    return folder.mayRead(name) ? PredicateResult::accept : PredicateResult::reject;
}

namespace {

PredicateResult sizeVerdict(const std::optional<struct stat>& status, std::int64_t minimumSize) {
    if (!status || !S_ISREG(status->st_mode))
        return PredicateResult::accept;
    // The allocated size is always known here, so the logical size is never needed.
    const std::int64_t size = static_cast<std::int64_t>(status->st_blocks) * 512;
    return size > minimumSize ? PredicateResult::accept : PredicateResult::reject;
}

}  // namespace

PredicateResult FileSizePredicate::evaluate(const ScanItem& item) const {
    struct stat status {};
    if (item.url.path().empty() || ::lstat(item.url.path().c_str(), &status) != 0)
        return PredicateResult::accept;
    return sizeVerdict(status, minimumSize);
}

PredicateResult FileSizePredicate::evaluateInFolder(const ScanItem&,
                                                    const platform::EntryFolder& folder,
                                                    std::string_view name) const {
    return sizeVerdict(folder.entryStatus(name), minimumSize);
}

std::vector<platform::Regex> compileProtectedRegexes() {
    // Compiled once for the process: every scan asks for them, and one compiled pattern
    // serves many threads at once.
    static const std::vector<platform::Regex> compiled = [] {
        std::vector<std::string> texts;
        for (const ProtectedEntry& entry : protectedEntries())
            texts.push_back(entry.pattern);
        for (const std::string& text : protectedPathRegexTexts())
            texts.push_back(text);
        return compileProtectedPatterns(texts);
    }();
    return compiled;
}

KnowledgeBasePredicate::KnowledgeBasePredicate(std::vector<std::string> protectedSubstrings,
                                               std::vector<platform::Regex> regexPatterns,
                                               std::set<std::string> protectedBundleIDs)
    : protectedSubstrings(std::move(protectedSubstrings)),
      regexPatterns(std::move(regexPatterns)),
      protectedBundleIDs(std::move(protectedBundleIDs)) {}

PredicateResult KnowledgeBasePredicate::evaluate(const ScanItem& item) const {
    return evaluate(item.url);
}

PredicateResult KnowledgeBasePredicate::evaluate(const platform::FileURL& url) const {
    const std::string& path = url.path();
    if (isTrashPath(path))
        return PredicateResult::accept;
    for (const std::string& substring : protectedSubstrings) {
        if (path.find(substring) != std::string::npos)
            return PredicateResult::reject;
    }
    const std::string subject = protectedPatternSubject(path);
    for (const platform::Regex& regex : regexPatterns) {
        if (regex.search(subject))
            return PredicateResult::reject;
    }
    return PredicateResult::accept;
}

const std::vector<std::string>& KnowledgeBasePredicate::defaultProtectedSubstrings() {
    static const std::vector<std::string> substrings = {
        "com.apple.LaunchServices",
        "com.apple.coresymbolicationd",
        ".Spotlight-V100",
        ".DS_Store",
        ".localized",
        ".fseventsd",
        "com.brivane.",
        ".photoslibrary",
        ".backupdb",
        ".vmwarevm",
        "Parallels",
    };
    return substrings;
}

const std::set<std::string>& KnowledgeBasePredicate::defaultProtectedBundleIDs() {
    static const std::set<std::string> identifiers = {
        "com.apple.finder", "com.apple.dock",     "com.apple.SystemUIServer",
        "com.apple.Safari", "com.apple.dt.Xcode", "com.apple.mail",
    };
    return identifiers;
}

const std::shared_ptr<const KnowledgeBasePredicate>& KnowledgeBasePredicate::defaultInstance() {
    static const std::shared_ptr<const KnowledgeBasePredicate> instance =
        std::make_shared<const KnowledgeBasePredicate>(
            defaultProtectedSubstrings(), compileProtectedRegexes(), defaultProtectedBundleIDs());
    return instance;
}

const std::set<std::string>& processIgnoreBundleIDs() {
    static const std::set<std::string> identifiers = {
        "com.apple.finder",
        "com.apple.dock",
        "com.apple.SystemUIServer",
        "com.apple.WindowServer",
        "com.apple.loginwindow",
        "com.apple.Spotlight",
        "com.apple.notificationcenterui",
        "com.apple.controlcenter",
        "com.apple.SecurityAgent",
        "com.apple.authd",
        "com.brivane.mac",
    };
    return identifiers;
}

ProcessIgnorePredicate::ProcessIgnorePredicate(bool captureRunningApps)
    : snapshotTime(std::chrono::system_clock::now()) {
    if (!captureRunningApps)
        return;
    for (const platform::RunningApplication& application : platform::runningApplications()) {
        if (application.bundleIdentifier)
            runningBundleIDs.insert(*application.bundleIdentifier);
        if (application.localizedName)
            runningAppNames.insert(platform::lowercased(*application.localizedName));
    }
}

PredicateResult ProcessIgnorePredicate::evaluate(const ScanItem& item) const {
    const std::string& path = item.url.path();
    for (const std::string& identifier : processIgnoreBundleIDs()) {
        if (path.find(identifier) != std::string::npos)
            return PredicateResult::reject;
    }
    return PredicateResult::accept;
}

bool isTrashPath(std::string_view path) {
    // Standardised there, so ".../Trash/../Documents" is not taken for the Trash.
    return platform::isInTrash(path);
}

}  // namespace brivane
