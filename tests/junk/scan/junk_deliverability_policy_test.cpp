#include "junk/scan/junk_deliverability_policy.h"

#include <gtest/gtest.h>

#include "junk/scan/fake_scan_task.h"
#include "scan/deletion_safety_guard.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::fakeItem;

TEST(JunkDeliverabilityPolicyTest, OnlyEverClearsASelection) {
    const testing::ScopedHome home;
    const std::string caches = home.path() + "/Library/Caches/";
    const std::string locked = caches + "locked";
    const JunkDeliverabilityPolicy policy(
        [](const platform::FileURL& url) { return DeletionSafetyGuard::isWithinSafeBoundary(url); },
        [&](const std::string& path) { return path != locked; });
    struct Case {
        const char* title;
        ScanItem item;
        bool selectedAfter;
        bool privilegedAfter;
    };
    auto with = [](ScanItem item, auto&& change) {
        change(item);
        return item;
    };
    const Case cases[] = {
        {"unselected stays as its task left it",
         with(fakeItem(home.path() + "/Documents/x", "C", false),
              [](ScanItem& i) { i.classification.reset(); }),
         false, false},
        {"no classification",
         with(fakeItem(caches + "a"), [](ScanItem& i) { i.classification.reset(); }), false, false},
        {"an excluded place", fakeItem(home.path() + "/Library/Mobile Documents/com~apple~Notes/x"),
         false, false},
        {"user content", fakeItem(caches + "Telegram Desktop/tdata/user_data/m"), false, false},
        {"outside the deletion boundary", fakeItem(home.path() + "/Documents/report"), false,
         false},
        {"needs privilege", fakeItem(locked), false, true},
        {"passes every rule",
         with(fakeItem(caches + "ok"), [](ScanItem& i) { i.requiresPrivilegedRemoval = true; }),
         true, true},
    };
    for (const Case& c : cases) {
        ScanItem item = c.item;
        policy.applyDeliverabilityPolicy(item);
        EXPECT_EQ(item.isDefaultSelected, c.selectedAfter) << c.title;
        EXPECT_EQ(item.requiresPrivilegedRemoval, c.privilegedAfter) << c.title;
    }
}

}  // namespace
}  // namespace brivane
