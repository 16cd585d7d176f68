/*
 * Checks how a path is tied to a running application, either by an identifier in one of its
 * components or by a table passed in as a callable, and how the list of running applications is
 * built and kept. Identifier sets, tables, the clock and the process list are all supplied by the
 * tests, so the results do not depend on what runs on the machine.
 */
#include "junk/removal/running_app_ownership.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "platform/process/running_applications.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

const std::set<std::string> kRunning = {"com.example.editor", "org.mozilla.firefox"};

TEST(RunningAppOwnership, MatchesAComponentThatIsOrExtendsARunningIdentifier) {
    EXPECT_EQ(matchingRunningBundleID("com.example.editor", kRunning), "com.example.editor");
    EXPECT_EQ(matchingRunningBundleID("com.example.editor.helper", kRunning), "com.example.editor");
    // A match needs the whole identifier, alone or followed by a dot and more. The last part
    // alone, a space in place of the dot, and a shorter prefix such as com.example all fail.
    EXPECT_FALSE(matchingRunningBundleID("editor", kRunning));
    EXPECT_FALSE(matchingRunningBundleID("com.example.editor two", kRunning));
    EXPECT_FALSE(matchingRunningBundleID("com.example", kRunning));

    // An empty table, so the three results below rest on the path components alone.
    const auto noTable = [](std::string_view) { return std::set<std::string>{}; };
    EXPECT_TRUE(
        pathBelongsToRunningApp("/h/Library/Caches/com.example.editor/x", kRunning, noTable));
    EXPECT_TRUE(pathBelongsToRunningApp("/h/Library/Containers/com.example.editor.ShareExt/Data",
                                        kRunning, noTable));
    EXPECT_FALSE(pathBelongsToRunningApp("/h/Library/Caches/Editor", kRunning, noTable));

    // Counts the table lookups, to show when the table is asked at all.
    int consulted = 0;
    const auto table = [&](std::string_view path) {
        ++consulted;
        return path.find("Mozilla") != std::string_view::npos
                   ? std::set<std::string>{"org.mozilla.firefox"}
                   : std::set<std::string>{};
    };
    EXPECT_TRUE(pathBelongsToRunningApp("/h/Library/Caches/Mozilla", kRunning, table));
    // With nothing running the answer is false before the table is consulted, so the counter keeps
    // the 1 from the call above.
    EXPECT_FALSE(pathBelongsToRunningApp("/h/Library/Caches/Mozilla", {}, table));
    EXPECT_EQ(consulted, 1);
}

TEST(RunningAppOwnership, TheSnapshotKeepsItsSetForItsLifetime) {
    platform::ManualClock clock;
    // The lambda reads the manual clock by reference on each call, so advance() moves the time the
    // snapshot sees. The clock has to be declared before the override to outlive it.
    platform::ClockOverride override({}, [&] { return clock.monotonic(); });
    // The second entry has no identifier and must not reach the set.
    std::vector<RunningRegularApplication> apps = {{"com.example.editor", "Editor"},
                                                   {std::nullopt, "no identifier"}};
    int listings = 0;
    RunningAppsSnapshot snapshot([&] {
        ++listings;
        return apps;
    });
    EXPECT_EQ(snapshot.runningBundleIDs(), (std::set<std::string>{"com.example.editor"}));
    apps.clear();
    // At an age of exactly 2 s the old set is still returned although apps is now empty. One
    // millisecond more forces a new listing, which makes two in total.
    clock.advance(2s);
    EXPECT_EQ(snapshot.runningBundleIDs().size(), 1u);
    clock.advance(1ms);
    EXPECT_TRUE(snapshot.runningBundleIDs().empty());
    EXPECT_EQ(listings, 2);
}

TEST(RunningAppOwnership, ListsEveryRunningOwnerOnceByName) {
    const std::map<std::string, std::string> names = {
        {"com.b.app", "beta"}, {"com.a.app", "Alpha"}, {"com.c.app", "com.c.app"}};
    const auto table = [](std::string_view path) {
        return path.find("/Shared") != std::string_view::npos
                   ? std::set<std::string>{"com.c.app", "com.not.running"}
                   : std::set<std::string>{};
    };
    // The first two paths both lead to com.b.app, which is reported once. The table names two
    // owners for the last path, but com.not.running is dropped because names does not hold it. The
    // result is not in input order: com.a.app comes from the third path and is listed first.
    const auto owners = collectRunningAppOwners({"/h/Caches/com.b.app", "/h/Caches/com.b.app.sub/x",
                                                 "/h/Containers/com.a.app", "/h/Shared"},
                                                names, table);
    EXPECT_EQ(owners,
              (std::vector<RunningAppOwner>{
                  {"com.a.app", "Alpha"}, {"com.b.app", "beta"}, {"com.c.app", "com.c.app"}}));
    EXPECT_TRUE(collectRunningAppOwners({"/h/Caches/com.b.app"}, {}, table).empty());

    const auto fromSource = runningAppOwnersForPaths({"/h/Caches/com.x.app/y"}, [] {
        // An application without a name is shown under its identifier.
        return std::vector<RunningRegularApplication>{{"com.x.app", std::nullopt}};
    });
    EXPECT_EQ(fromSource, (std::vector<RunningAppOwner>{{"com.x.app", "com.x.app"}}));
}

TEST(RunningAppOwnership, ApplicationsAreProgramsRunFromABundle) {
    testing::TempDir dir;
    // Writes only the Info.plist and returns the path where the executable would be; no executable
    // is created.
    const auto bundle = [&](const std::string& name, const std::string& identifier) {
        dir.write(name + ".app/Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>" +
                      identifier + "</string><key>CFBundleName</key><string>" + name +
                      " Name</string></dict></plist>");
        return dir / (name + ".app/Contents/MacOS/" + name);
    };
    const uid_t me = ::getuid();
    // Only the editor may remain. The helper nested in Editor.app adds no entry of its own,
    // com.brivane.mac is left out, bash lies in no bundle, and the last process belongs to another
    // user.
    const std::vector<platform::RunningProcess> processes = {
        {10, me, "editor", bundle("Editor", "com.example.editor"), true},
        {11, me, "helper", dir / "Editor.app/Contents/Frameworks/Helper.app/Contents/MacOS/helper",
         true},
        {12, me, "brivane", bundle("Brivane", "com.brivane.mac"), true},
        {13, me, "bash", "/usr/bin/bash", true},
        {14, me + 1, "other", bundle("Other", "com.example.other"), true},
    };
    platform::ScopedRunningApplications fake({}, processes);
    // The name is the bundle's CFBundleName, "Editor Name", not the process name "editor".
    EXPECT_EQ(runningRegularApplications(),
              (std::vector<RunningRegularApplication>{{"com.example.editor", "Editor Name"}}));
}

}  // namespace
}  // namespace brivane
