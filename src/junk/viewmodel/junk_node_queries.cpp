/*
 * Answers questions about a findings tree by recursion and flattens its selected leaves into
 * removal targets. The target builders start from leafNodes and then divide the leaves by kind: a
 * simulator runtime ID is tested first, then the path, then the universal-binary category, so that
 * no leaf lands in two lists. The tree is only read. Inner nodes contribute nothing of their own;
 * their counts, sizes and selection come from the leaves below them.
 */
#include "junk/viewmodel/junk_node_queries.h"

#include <sys/stat.h>

#include <functional>
#include <limits>

#include "platform/core/file_url.h"
#include "platform/fs/app_bundle_path.h"
#include "platform/plist/plist.h"
#include "platform/text/text.h"

namespace brivane {

// The bound is tested before adding, because signed overflow is undefined. With a = max - 1 and b
// = 5, a exceeds max - 5 and the result is max; max - b itself cannot overflow while b is
// positive, and the negative case mirrors this.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b)
        return std::numeric_limits<std::int64_t>::min();
    return a + b;
}

namespace {

void collectLeaves(const ScanNodePtr& node, ScanNodeList& into) {
    // An unselected leaf ends the walk here without being added. Children are dereferenced
    // unchecked, so a child list must hold no null pointers.
    if (isJunkLeaf(*node)) {
        if (node->isSelected())
            into.push_back(node);
        return;
    }
    for (const auto& child : *node->children())
        collectLeaves(child, into);
}

bool isRealDirectory(const std::string& path) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link to a folder is not a real directory here,
    // and neither is a path that cannot be read.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The executable a bundle's Info.plist names, inside its Contents/MacOS; none when the
// name is missing or would reach outside that folder.
std::optional<std::string> bundleExecutable(const std::string& appPath) {
    try {
        const platform::PlistValue info =
            platform::readPropertyListFile(appPath + "/Contents/Info.plist");
        const std::optional<std::string> name = info.stringForKey("CFBundleExecutable");
        // The name becomes the last component of a path, so a slash or a dot name is refused:
        // "../x" would lead out of Contents/MacOS.
        if (!name || name->empty() || *name == "." || *name == ".." ||
            name->find('/') != std::string::npos) {
            return std::nullopt;
        }
        return appPath + "/Contents/MacOS/" + *name;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string bundleName(const std::string& appPath) {
    std::string name = platform::FileURL(appPath).lastPathComponent();
    // Drops the extension in any letter case: "Foo.APP" becomes "Foo". A name that is just ".app"
    // is kept, as nothing would remain.
    if (name.size() > 4 && platform::lowercased(name.substr(name.size() - 4)) == ".app")
        name.resize(name.size() - 4);
    return name;
}

}  // namespace

bool isJunkLeaf(const ScanNode& node) {
    return !node.children() || node.children()->empty();
}

bool isLeafSelected(const ScanNode& node) {
    if (isJunkLeaf(node))
        return node.isSelected();
    for (const auto& child : *node.children()) {
        if (isLeafSelected(*child))
            return true;
    }
    return false;
}

int leafCount(const ScanNode& node) {
    if (isJunkLeaf(node))
        return 1;
    int count = 0;
    for (const auto& child : *node.children())
        count += leafCount(*child);
    return count;
}

int selectedLeafCount(const ScanNode& node) {
    if (isJunkLeaf(node))
        return node.isSelected() ? 1 : 0;
    int count = 0;
    for (const auto& child : *node.children())
        count += selectedLeafCount(*child);
    return count;
}

bool isAtDefaultSelection(const ScanNode& node) {
    if (isJunkLeaf(node))
        return node.isSelected() == node.isDefaultSelected();
    for (const auto& child : *node.children()) {
        if (!isAtDefaultSelection(*child))
            return false;
    }
    return true;
}

// Despite its name it returns selected leaves only; a null node gives an empty list.
ScanNodeList leafNodes(const ScanNodePtr& node) {
    ScanNodeList leaves;
    if (node)
        collectLeaves(node, leaves);
    return leaves;
}

ScanNodeList leafNodes(const ScanNodeList& nodes) {
    ScanNodeList leaves;
    for (const auto& node : nodes) {
        if (node)
            collectLeaves(node, leaves);
    }
    return leaves;
}

std::int64_t selectedBytes(const ScanNode& node) {
    if (isJunkLeaf(node))
        return node.isSelected() ? node.totalSize() : 0;
    std::int64_t total = 0;
    // Saturates at each level, so a huge subtree holds the total at the maximum instead of
    // wrapping to a negative size.
    for (const auto& child : *node.children())
        total = saturatingAdd(total, selectedBytes(*child));
    return total;
}

bool isUniversalBinaryLeaf(const ScanNode& node) {
    return isUniversalBinaryRootName(node.category());
}

std::vector<JunkFileRemovalTarget> selectedFileRemovalTargets(const ScanNodeList& nodes) {
    std::vector<JunkFileRemovalTarget> targets;
    for (const auto& leaf : leafNodes(nodes)) {
        if (leaf->simctlRuntimeID() || !leaf->path() || isUniversalBinaryLeaf(*leaf))
            continue;
        targets.push_back({platform::Uuid::random(), *leaf->path(), leaf->name(), leaf->totalSize(),
                           leaf->classification()});
    }
    return targets;
}

std::vector<platform::FileURL> unselectedFindingURLs(const ScanNodeList& nodes) {
    std::vector<platform::FileURL> urls;
    // A std::function because the lambda calls itself, which it can do only through a named
    // variable captured by reference.
    const std::function<void(const ScanNodePtr&)> visit = [&](const ScanNodePtr& node) {
        if (!node)
            return;
        if (!isJunkLeaf(*node)) {
            for (const auto& child : *node->children())
                visit(child);
        } else if (!node->isSelected() && node->path()) {
            urls.emplace_back(*node->path());
        }
    };
    for (const auto& node : nodes)
        visit(node);
    return urls;
}

std::vector<SimulatorRuntimeRemovalTarget> selectedSimulatorRuntimeTargets(
    const ScanNodeList& nodes) {
    std::vector<SimulatorRuntimeRemovalTarget> targets;
    for (const auto& leaf : leafNodes(nodes)) {
        if (leaf->simctlRuntimeID()) {
            targets.push_back({platform::Uuid::random(), *leaf->simctlRuntimeID(), leaf->name(),
                               leaf->totalSize()});
        }
    }
    return targets;
}

std::vector<UniversalBinaryRemovalTarget> selectedUniversalBinaryTargets(
    const ScanNodeList& nodes) {
    std::vector<UniversalBinaryRemovalTarget> targets;
    for (const auto& leaf : leafNodes(nodes)) {
        if (!leaf->path() || leaf->simctlRuntimeID() || !isUniversalBinaryLeaf(*leaf))
            continue;
        const std::string path = platform::standardizePath(*leaf->path());
        // Nested bundles resolve to the outermost one: for /A.app/Contents/B.app the target's app
        // is /A.app. A binary outside any bundle gives no target.
        const std::optional<std::string> app = platform::outermostAppBundlePath(path);
        if (!app)
            continue;
        std::string binary = path;
        if (platform::isAppBundleName(platform::FileURL(path).lastPathComponent())) {
            // A bundle is a folder: what gets thinned is the executable it names.
            if (!isRealDirectory(path))
                continue;
            // The nested bundle's own Info.plist is read, not that of the outermost app.
            const std::optional<std::string> executable = bundleExecutable(path);
            if (!executable)
                continue;
            binary = *executable;
        }
        targets.push_back({platform::Uuid::random(), *app, binary, leaf->name(), bundleName(*app),
                           leaf->totalSize()});
    }
    return targets;
}

}  // namespace brivane
