/*
 * Checks how the text printed by osascript is parsed and how the scan turns it into a report of
 * login items. installOsascript puts a shell script in the tool's place that prints a prepared
 * listing, and scan() then runs it under the given time limit while collecting the progress
 * labels. The tests follow the listing from there: names paired with paths, flags for a refused or
 * unstartable tool, owners taken from bundles on the machine, safety decisions, and what remains
 * after a cancel. The script and the bundles must be in place before scan() is called.
 */
#include "performance/scan/items/login_items_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "performance/scan/performance_machine.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using testing::PerformanceMachine;
using Entry = LoginItemListingEntry;

// Expected for an item that may be handled without confirmation. An item that needs confirmation
// shows the message of its decision instead.
const std::string kLoginItemSubtitle = "This app opens automatically when you log in.";

// The listing as the osascript run prints it: name and path of each item.
std::string listing(const std::vector<Entry>& entries) {
    // The record separator follows the last entry too, so a listing ends with a separator and an
    // empty list gives an empty text.
    std::string text;
    for (const Entry& entry : entries)
        text += entry.name + kLoginItemFieldSeparator + entry.path + kLoginItemRecordSeparator;
    return text;
}

// An osascript stand-in that prints `output` (octal escapes for the separators) and exits
// with `status`; it also keeps its arguments, one per line.
void installOsascript(const PerformanceMachine& machine, const std::string& output, int status = 0,
                      const std::string& before = "") {
    std::string escaped;
    // The text ends up as a printf format inside a single-quoted shell word, so both layers need
    // escaping. A quote closes the word, adds an escaped quote and opens it again: it's becomes
    // it'\''s. A percent sign is doubled, since printf would otherwise take it as the start of a
    // conversion.
    for (const char c : output) {
        if (c == kLoginItemFieldSeparator)
            escaped += "\\037";
        else if (c == kLoginItemRecordSeparator)
            escaped += "\\036";
        else if (c == '\'')
            escaped += "'\\''";
        else if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    // The script saves its arguments first, then runs `before`, then prints and exits. A delay in
    // `before` thus holds back the output, not the args file. The redirection overwrites that
    // file, so it describes the latest run only.
    PerformanceMachine::installTool(
        "/usr/bin/osascript", "printf '%s\\n' \"$@\" > '" + machine.root.dir() / "args" + "'\n" +
                                  before + "printf '" + escaped + "\\n'\nexit " +
                                  std::to_string(status) + "\n");
}

class LoginItemsScan : public ::testing::Test {
  protected:
    // The default is ample for a listing that ends by itself, however busy the machine.
    PerformanceOptimizationReport scan(std::chrono::milliseconds timeLimit = 60s) {
        // The services are fetched anew for each scan, so the limits set here do not carry over
        // from one call to the next. The short grace keeps a timed-out run from lasting much
        // longer than its limit.
        PerformanceItemScanServices services = machine_.services();
        services.listingLimits.timeLimit = timeLimit;
        services.listingLimits.terminationGrace = 200ms;
        labels_.clear();
        return scanLoginItems(services, [this](const std::string& label) {
            labels_.push_back(label);
            if (onLabel_)
                onLabel_(label);
        });
    }

    PerformanceMachine machine_;
    std::vector<std::string> labels_;
    std::function<void(const std::string&)> onLabel_;
};

// "missing value" is how AppleScript prints an absent value; in either field it becomes an empty
// string, and the other field stays where it was. White space around a name is trimmed, and a
// comma in it separates nothing. In the second input, "A" has no field separator and the "B"
// record has two, so both are dropped, while "C" is read even though no record separator follows
// it.
TEST(LoginItemListing, ParsesRecordsWithoutShiftingPaths) {
    EXPECT_EQ(parseLoginItemListing(listing({{"Foo, Inc.", "/Applications/Foo.app"},
                                             {" B ", "missing value"},
                                             {"missing value", "/Applications/M.app"},
                                             {"C", ""}})),
              (std::vector<Entry>{{"Foo, Inc.", "/Applications/Foo.app"},
                                  {"B", ""},
                                  {"", "/Applications/M.app"},
                                  {"C", ""}}));
    // A record whose fields cannot be told apart is left out, and only it.
    EXPECT_EQ(
        parseLoginItemListing(std::string("A") + kLoginItemRecordSeparator + "B" +
                              kLoginItemFieldSeparator + "/b" + kLoginItemFieldSeparator + "x" +
                              kLoginItemRecordSeparator + "C" + kLoginItemFieldSeparator + "/c"),
        (std::vector<Entry>{{"C", "/c"}}));
    EXPECT_TRUE(parseLoginItemListing("").empty());
}

TEST_F(LoginItemsScan, PairsEveryNameWithItsOwnPath) {
    // The fourth entry has a path but no name. The parser keeps such a record, but the scan leaves
    // it out, and the neighbours must still keep their own paths.
    installOsascript(machine_, listing({{"A", "/Applications/A.app"},
                                        {"Foo, Inc.", "/Applications/Foo.app"},
                                        {"B", "missing value"},
                                        {"missing value", "/Applications/Nameless.app"},
                                        {"C", "/Applications/C.app"}}));
    const PerformanceOptimizationReport report = scan();
    EXPECT_FALSE(report.loginItemsAutomationDenied);
    EXPECT_TRUE(report.quickActions.empty() && report.maintenanceTasks.empty() &&
                report.backgroundItems.empty());

    std::vector<std::pair<std::string, std::string>> items;
    for (const PerformanceTask& task : report.loginItems) {
        // The origin is dereferenced on the next line, so a task without one has to end the test
        // here. std::get throws if the origin is of another kind, which fails the test as well.
        ASSERT_TRUE(task.loginItemOrigin());
        const auto& origin = std::get<LoginItemOrigin::AppleScript>(task.loginItemOrigin()->value);
        EXPECT_EQ(origin.path, task.targetPath());
        items.emplace_back(origin.name, origin.path);
    }
    // Four items remain out of five. "B" came without a path, so its name stands in as the path
    // and as the target.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                         {"A", "/Applications/A.app"},
                         {"Foo, Inc.", "/Applications/Foo.app"},
                         {"B", "B"},
                         {"C", "/Applications/C.app"}}));
    // The first label announces the listing itself. After it comes one label for each item kept,
    // showing its target path, so the nameless entry leaves no trace here either.
    EXPECT_EQ(labels_,
              (std::vector<std::string>{"System Events/Login Items", "/Applications/A.app",
                                        "/Applications/Foo.app", "B", "/Applications/C.app"}));

    // One run of the script runner, the script in "-e" lines.
    const std::string args = testing::readFile(machine_.root.dir() / "args");
    EXPECT_TRUE(args.starts_with("-e\n")) << args;
    EXPECT_NE(args.find("path of loginItem"), std::string::npos);
}

TEST_F(LoginItemsScan, AListingThatFailsIsFlagged) {
    const struct {
        const char* name;
        std::string output;
        int status;
        std::string before;
        bool denied;
        std::size_t items;
    } cases[] = {
        {"empty and fine", "", 0, "", false, 0},
        {"refused", "", 1, "", true, 0},
        {"refused after printing", listing({{"A", "/Applications/A.app"}}), 1, "", true, 1},
        {"timed out", listing({{"A", "/Applications/A.app"}}), 0, "sleep 5\n", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installOsascript(machine_, c.output, c.status, c.before);
        // Only the case with a `before` command gets the short limit. Its five-second sleep comes
        // ahead of the printing, so the 300ms run out before the script has written anything, and
        // no item is expected.
        const PerformanceOptimizationReport report = scan(c.before.empty() ? 60s : 300ms);
        // A nonzero exit sets the flag but does not discard what was printed: the third case exits
        // with 1 and still yields its one item. An empty listing with status 0 is a valid answer
        // and sets no flag.
        EXPECT_EQ(report.loginItemsAutomationDenied, c.denied);
        EXPECT_FALSE(report.loginItemsUnavailable);
        EXPECT_EQ(report.loginItems.size(), c.items);
    }
}

// A tool that cannot start refused no permission: login items are unavailable, and
// nothing asks for Automation access.
TEST_F(LoginItemsScan, AToolThatCannotStartIsUnavailableNotDenied) {
    // The first case removes the file, which does not throw if there was none. The second installs
    // the script again and then leaves only the owner's read and write bits, so the file exists
    // but cannot be executed. Neither case depends on what the one before it left behind.
    const std::string tool = PerformanceMachine::system("/usr/bin/osascript");
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(tool); }},
        {"not executable",
         [&] {
             installOsascript(machine_, listing({{"A", "/Applications/A.app"}}));
             std::filesystem::permissions(
                 tool, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const PerformanceOptimizationReport report = scan();
        EXPECT_TRUE(report.loginItemsUnavailable);
        EXPECT_FALSE(report.loginItemsAutomationDenied);
        EXPECT_TRUE(report.loginItems.empty());
    }
}

TEST_F(LoginItemsScan, OwnersFromTheBundleInThePathOrTheName) {
    // The listing further down names plain paths such as /Applications/Outer.app, while the
    // bundles lie under the machine's own root. The owners' paths are expected in the latter form.
    const std::string outer = PerformanceMachine::writeAppBundle(
        PerformanceMachine::system("/Applications/Outer.app"), "Outer Suite", "com.outer.suite");
    PerformanceMachine::writeAppBundle(outer + "/Contents/Library/LoginItems/Inner.app",
                                       "Inner Helper", "com.outer.inner");
    const std::string calendar = PerformanceMachine::writeAppBundle(
        PerformanceMachine::system("/System/Applications/Calendar.app"), std::nullopt);
    const std::string notes = PerformanceMachine::system("/Users/Shared/notes-launcher");
    PerformanceMachine::writeFile(notes, "#!/bin/sh\n");
    // Only the outer bundle has a signature, so a team identifier in a result shows which bundle
    // was asked.
    PerformanceMachine::installCodesign({{outer, "OUTER12345"}});
    installOsascript(machine_, listing({{"Inner",
                                         "/Applications/Outer.app/Contents/Library/LoginItems/"
                                         "Inner.app"},
                                        {"Calendar", ""},
                                        {"Gone", "/Applications/Gone.app"},
                                        {"Launcher", "/Users/Shared/notes-launcher"},
                                        {"Nothing", ""}}));

    const auto items = scan().loginItems;
    ASSERT_EQ(items.size(), 5u);

    // The path runs through two bundles, and the outer one is the owner: the name is "Outer
    // Suite", not "Inner Helper".
    const PerformanceOwnership& inner = *items[0].ownership();
    EXPECT_EQ(inner.displayName, "Outer Suite");
    EXPECT_EQ(inner.bundleID, "com.outer.suite");
    EXPECT_EQ(inner.appPath, outer);
    // The confidence tells how the owner was found: 0.84 for a bundle in the item's path, 0.7 for
    // a bundle found by the item's name and 0.4 when there is just the name.
    EXPECT_EQ(inner.confidence, 0.84);
    EXPECT_EQ(inner.teamIdentifier, "OUTER12345");
    EXPECT_EQ(inner.developerName, "OUTER12345 Developer");
    EXPECT_FALSE(inner.vendor);
    // The title follows the owner's display name, although the listing calls this item "Inner".
    EXPECT_EQ(items[0].title(), "Outer Suite");
    EXPECT_EQ(items[0].appName(), "Outer Suite");
    EXPECT_EQ(items[0].iconPath(), outer);

    // Found by name; its bundle has no display name, so the item's name stays.
    const PerformanceOwnership& byName = *items[1].ownership();
    EXPECT_EQ(byName.appPath, calendar);
    EXPECT_EQ(byName.confidence, 0.7);
    EXPECT_EQ(byName.displayName, "Calendar");
    EXPECT_FALSE(byName.bundleID);
    EXPECT_FALSE(byName.teamIdentifier);

    // A bundle in the path counts whether or not it is there: named after its file.
    const PerformanceOwnership& gone = *items[2].ownership();
    EXPECT_EQ(gone.displayName, "Gone");
    EXPECT_EQ(gone.confidence, 0.84);
    EXPECT_EQ(gone.appPath, PerformanceMachine::system("/Applications/Gone.app"));

    // Neither: the name alone, and the path as icon when something is there.
    EXPECT_EQ(items[3].ownership()->confidence, 0.4);
    EXPECT_FALSE(items[3].ownership()->appPath);
    EXPECT_EQ(items[3].iconPath(), notes);
    EXPECT_EQ(items[4].ownership()->displayName, "Nothing");
    EXPECT_FALSE(items[4].iconPath());

    // These values do not depend on how the owner was found. In particular, no item starts out
    // selected.
    for (const PerformanceTask& task : items) {
        EXPECT_EQ(task.kind(), PerformanceTaskKind::loginItem);
        EXPECT_EQ(task.capabilityID(), PerformanceCapabilityID::disableLoginItem);
        EXPECT_EQ(task.availability(), PerformanceTaskAvailability::available());
        EXPECT_EQ(task.runtimeState(), LaunchdRuntimeState::unknown());
        EXPECT_TRUE(task.evidence().empty());
        EXPECT_FALSE(task.isSelected());
    }
}

TEST_F(LoginItemsScan, DecisionsAndSubtitles) {
    // The keyword stands only in the bundle's display name; neither the listed name nor the path
    // contains it. The confirmation expected below therefore shows that the owner's name is judged
    // too.
    PerformanceMachine::writeAppBundle(PerformanceMachine::system("/Applications/Tunnel.app"),
                                       "Acme VPN");
    installOsascript(machine_, listing({{"Plain", "/Applications/Plain.app"},
                                        {"Tunnel", "/Applications/Tunnel.app"},
                                        {"Finder Helper", "/System/Library/CoreServices/F.app"}}));
    const auto items = scan().loginItems;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].safetyDecision(), PerformanceSafetyDecision::allowManual());
    EXPECT_EQ(items[0].subtitle(), kLoginItemSubtitle);
    EXPECT_EQ(items[0].risk(), PerformanceRiskLevel::low);
    EXPECT_EQ(items[1].safetyDecision().kind(),
              PerformanceSafetyDecision::Case::requiresConfirmation);
    EXPECT_EQ(items[1].subtitle(), items[1].safetyDecision().message());
    EXPECT_EQ(items[1].risk(), PerformanceRiskLevel::medium);
    // Protected items stay listed, blocked.
    EXPECT_EQ(items[2].risk(), PerformanceRiskLevel::blocked);
}

TEST_F(LoginItemsScan, CancellingKeepsTheItemsBuilt) {
    // The tool prints three items and exits with 1, so the run has a failure to report as well as
    // items to build.
    installOsascript(machine_, listing({{"A", "/a"}, {"B", "/b"}, {"C", "/c"}}), 1);
    const auto token = ScanCancellationToken::make();
    const ScopedScanCancellationToken installed(token);
    // The cancel arrives while "/a" is being announced. That item is still finished, but "/b" and
    // "/c" are not begun, which leaves one. The denied flag comes from the tool's exit status and
    // must survive the cancel.
    onLabel_ = [&](const std::string& label) {
        if (label == "/a")
            token->cancel();
    };
    const PerformanceOptimizationReport report = scan();
    ASSERT_EQ(report.loginItems.size(), 1u);
    EXPECT_EQ(report.loginItems[0].targetPath(), "/a");
    EXPECT_TRUE(report.loginItemsAutomationDenied);
}

}  // namespace
}  // namespace brivane
