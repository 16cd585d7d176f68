// Times the findings tree: filing 100,000 findings into a tree, then one click on the
// largest root, which rewrites every node below it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "scan/scan_node.h"
#include "scan/scan_tree_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<brivane::ScanItem> makeItems(std::size_t count) {
    // A fixed seed keeps runs comparable.
    std::mt19937_64 random(20240501);
    // Two of the eight names hold accented letters, so the builder also handles group names that
    // are not plain ASCII.
    const std::vector<std::string> groups = {
        "System Junk", "User Junk",    "Développeur", "Mail Attachments",
        "Trash",       "Applications", "Large Files", "Caf\u00e9 Files",
    };
    std::uniform_int_distribution<int> groupPick(0, static_cast<int>(groups.size()) - 1);
    std::uniform_int_distribution<int> categoryPick(0, 24);
    // Three of the 43 equally likely values are negative, so about 7% of the items carry no
    // sub-category.
    std::uniform_int_distribution<int> subCategoryPick(-3, 39);  // negative: no sub-category
    // The median size is e^10, about 22,000 bytes, with a long tail of far larger files.
    std::lognormal_distribution<double> sizePick(10.0, 2.5);
    std::bernoulli_distribution selectedPick(0.7);

    std::vector<brivane::ScanItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        brivane::ScanItem item;
        // The draws share one generator, so adding, removing or reordering one changes the items
        // made after it and breaks comparison with earlier runs.
        const int group = groupPick(random);
        const int category = categoryPick(random);
        const int subCategory = subCategoryPick(random);
        item.group = groups[static_cast<std::size_t>(group)];
        item.category = "Category " + std::to_string(category);
        if (subCategory >= 0)
            item.subCategory = "Sub-category " + std::to_string(subCategory);
        item.url = brivane::platform::FileURL(
            "/Users/bench/Library/Caches/g" + std::to_string(group) + "/c" +
            std::to_string(category) + "/item-" + std::to_string(i) + ".cache");
        item.size = static_cast<std::int64_t>(sizePick(random));
        item.isDefaultSelected = selectedPick(random);
        items.push_back(std::move(item));
    }
    return items;
}

// Walks the tree recursively. A node without a child list is a leaf and counts 1, while a node
// whose list is present but empty adds 0.
std::size_t leafCount(const brivane::ScanNode& node) {
    if (!node.children())
        return 1;
    std::size_t count = 0;
    for (const auto& child : *node.children())
        count += leafCount(*child);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // An argument that is not a number parses as 0, which makes an empty item list.
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    const std::vector<brivane::ScanItem> items = makeItems(count);

    auto start = Clock::now();
    brivane::ScanNodeList roots = brivane::buildScanTree(items);
    const double buildSeconds = secondsSince(start);
    if (roots.empty()) {
        std::printf("no roots built\n");
        return 1;
    }
    std::printf("buildScanTree: %zu items, %zu roots: %.3f s\n", items.size(), roots.size(),
                buildSeconds);

    brivane::ScanNode& root = *roots.front();
    // Counted before the clock restarts, so this walk stays out of the toggle's time.
    const std::size_t leaves = leafCount(root);
    start = Clock::now();
    root.toggleSelection();
    const double toggleSeconds = secondsSince(start);
    std::printf("toggleSelection on root '%s' (%zu leaves, now %s): %.6f s\n", root.name().c_str(),
                leaves, std::string(brivane::selectionStateName(root.selectionState())).c_str(),
                toggleSeconds);
    // The exit status also reports whether the tree still agrees with itself after the toggle, so
    // a fast but wrong rewrite fails the run.
    return root.checkInvariants().empty() ? 0 : 1;
}
