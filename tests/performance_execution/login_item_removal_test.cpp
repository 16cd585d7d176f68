/*
 * Runs login item removals through the coordinator and checks the outcome, the message, the audit
 * metadata and the records left on disk. The order the tests hold to is: save a record, run the
 * script, then keep the record if the script confirms the removal and drop it if not. The first
 * group sets the script's outcome by hand. The second leaves the script runner unset, so that the
 * built-in one starts whatever osascript the test's system root holds, or fails where there is
 * none.
 */
#include "performance/execution/login_item_removal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "performance_execution/execution_fixture.h"

namespace brivane {
namespace {

using namespace execution_test;
using Outcome = PerformanceExecutionOutcome;
using RunOutcome = LoginItemAppleScriptRunner::RunOutcome;

class LoginItemRemovalTest : public ExecutionFixture {
  protected:
    // Calls removeLoginItem directly rather than a batch entry point, so tests see the removal's
    // own result with its auditMetadata and manifestPath.
    LoginItemRemovalResult remove(const PerformanceTask& item = loginItemTask()) {
        const auto c = coordinator();
        return c.removeLoginItem(c.makePlan(item));
    }
    // Opens a new store on each call, so the answer comes from the files on disk and not from
    // anything a coordinator remembers.
    std::vector<DisabledLoginItemManifest> records() const {
        return DisabledLoginItemStore(loginRoot).listManifests();
    }
};

// An item with a btmOnly origin is not passed to the script. The user is sent to System Settings
// instead, and its app is left running.
TEST_F(LoginItemRemovalTest, AnItemKnownOnlyFromTheBackgroundRecordsIsBlocked) {
    const auto result = remove(task(PerformanceTaskKind::loginItem, "Helper", "/x",
                                    PerformanceSafetyDecision::allowManual(),
                                    LoginItemOrigin::btmOnly("id", "x-apple://")));
    EXPECT_EQ(result.outcome, Outcome::blocked);
    EXPECT_EQ(result.message,
              "Turn this Login Item off in System Settings > General > Login Items.");
    // The whole map is compared: a terminate or match entry would mean that the removal had gone
    // further than it may.
    EXPECT_EQ(result.auditMetadata,
              (std::map<std::string, std::string>{{"loginItem.origin", "btmOnly"}}));
    EXPECT_TRUE(loginItems.terminated.empty());
    EXPECT_TRUE(loginItems.scriptRuns.empty());
}

TEST_F(LoginItemRemovalTest, OnlyTheScriptsWordThatItRemovedTheItemCountsAsARemoval) {
    struct Row {
        RunOutcome outcome;
        Outcome expected;
        std::string message;
        std::string match;    // "" when absent
        std::string failure;  // "" when absent
    };
    // An exit status of 0 is not enough. The word "done" matches no known answer, so it gives
    // match "unknown:done" and failure "unconfirmed". With a non-zero status the error text
    // decides: a refusal to send Apple events becomes tcc-denied, other text is passed on as the
    // message, and empty text yields a message with the status, as in "AppleScript failed (status
    // 1).".
    const Row rows[] = {
        {RunOutcome::ok("removed-by-path"), Outcome::executed,
         "Removed \u201CNotes Helper\u201D from Login Items.", "path", ""},
        {RunOutcome::ok("removed-by-name"), Outcome::executed,
         "Removed \u201CNotes Helper\u201D from Login Items.", "name-fallback", ""},
        {RunOutcome::ok("not-found"), Outcome::failed,
         "Could not find \u201CNotes Helper\u201D in System Settings Login Items. It may have been "
         "removed another way.",
         "not-found", ""},
        {RunOutcome::ok("ambiguous-name"), Outcome::failed,
         "More than one Login Item is named \u201CNotes Helper\u201D and none opens this "
         "application, so none was removed. Turn the right one off in System Settings > General "
         "> Login Items.",
         "ambiguous-name", ""},
        {RunOutcome::ok(""), Outcome::failed,
         "System Events did not confirm that \u201CNotes Helper\u201D was removed from Login "
         "Items.",
         "unknown:", "unconfirmed"},
        {RunOutcome::ok("done"), Outcome::failed,
         "System Events did not confirm that \u201CNotes Helper\u201D was removed from Login "
         "Items.",
         "unknown:done", "unconfirmed"},
        {RunOutcome::nonZero(1, "execution error: Not authorised to send Apple events (-1743)"),
         Outcome::failed,
         "Brivane does not have permission to control System Events. In System Settings > Privacy "
         "& Security > Automation, enable Brivane's access to System Events.",
         "", "tcc-denied"},
        {RunOutcome::nonZero(1, ""), Outcome::failed, "AppleScript failed (status 1).", "",
         "osascript-1"},
        {RunOutcome::nonZero(2, "syntax error"), Outcome::failed, "syntax error", "",
         "osascript-2"},
        {RunOutcome::launchFailed("No such file or directory"), Outcome::failed,
         "Could not start osascript: No such file or directory", "", "launch-failed"},
        {RunOutcome::timeout(), Outcome::failed,
         "The operation timed out. Brivane may be waiting for permission to control System "
         "Events. Check the on-screen prompt, or authorize Brivane in System Settings > Privacy & "
         "Security > Automation, then try again.",
         "", "timeout"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // Clears the records of the row before; without this a successful row would leave its
        // record behind and upset the count of the next one.
        fs::remove_all(loginRoot.path());
        loginItems.outcome = row.outcome;
        const auto result = remove();
        EXPECT_EQ(result.outcome, row.expected);
        EXPECT_EQ(result.message, row.message);
        // Turns a missing key into an empty string, so a row can say "absent" with "".
        const auto value = [&](const char* key) {
            const auto found = result.auditMetadata.find(key);
            return found == result.auditMetadata.end() ? std::string() : found->second;
        };
        EXPECT_EQ(value("loginItem.match"), row.match);
        EXPECT_EQ(value("loginItem.failure"), row.failure);
        EXPECT_EQ(value("loginItem.origin"), "appleScript");
        EXPECT_EQ(value("loginItem.terminate.remaining"), "0");
        const bool removed = row.expected == Outcome::executed;
        // A failed row must report no path, because the record saved before the script ran has
        // been deleted again.
        EXPECT_EQ(result.manifestPath.has_value(), removed);
        // Asserted rather than expected, since the lines below index the first record.
        ASSERT_EQ(records().size(), removed ? 1u : 0u);
        if (removed) {
            EXPECT_TRUE(fs::exists(*result.manifestPath));
            EXPECT_EQ(records()[0].name, "Notes Helper");
            EXPECT_EQ(records()[0].appBundleID, "com.example.app");
        }
    }
    // Path first, then the name.
    EXPECT_EQ(loginItems.scriptRuns.back(),
              (std::vector<std::string>{"/Applications/Notes Helper.app", "Notes Helper"}));
}

// If the record came after the script, a failed write would leave an item removed with no trace of
// it. The hook counts the records from inside the script call, where one must already exist.
TEST_F(LoginItemRemovalTest, TheRecordIsWrittenBeforeTheScriptRuns) {
    std::size_t recordsWhileRunning = 0;
    loginItems.whileRunning = [&] { recordsWhileRunning = records().size(); };
    EXPECT_EQ(remove().outcome, Outcome::executed);
    EXPECT_EQ(recordsWhileRunning, 1u);
}

TEST_F(LoginItemRemovalTest, ARecordThatCannotBeWrittenStopsBeforeAnythingIsTouched) {
    fs::create_directories(fs::path(loginRoot.path()).parent_path());
    // A plain file sits where the record folder belongs, so the store cannot create the folder and
    // saving fails.
    home.dir().write("Library/Application Support/Brivane/Disabled Login Items", "a file");
    const auto result = remove();
    EXPECT_EQ(result.outcome, Outcome::failed);
    // Only the start of the message is compared, because the reason after the colon depends on the
    // system's error text.
    EXPECT_EQ(result.message.rfind(
                  "Could not save a record of this Login Item, so it was not removed: ", 0),
              0u);
    EXPECT_EQ(result.auditMetadata.count("loginItem.manifestError"), 1u);
    EXPECT_FALSE(result.manifestPath);
    EXPECT_TRUE(loginItems.terminated.empty());
    EXPECT_TRUE(loginItems.scriptRuns.empty());
}

// The second attempt saves a record of the same item and then fails. Its cleanup may take away
// only what it wrote itself, or the user would lose the record of the first, successful removal.
TEST_F(LoginItemRemovalTest, AFailedRemovalKeepsTheEarlierRecordOfThatItem) {
    ASSERT_EQ(remove().outcome, Outcome::executed);
    const auto earlier = records();
    ASSERT_EQ(earlier.size(), 1u);
    loginItems.outcome = RunOutcome::ok("not-found");
    EXPECT_EQ(remove().outcome, Outcome::failed);
    // Compares whole manifests, not just the count, so an earlier record that was overwritten
    // would show up as well.
    EXPECT_EQ(records(), earlier);
}

// The script is not run here; its text is searched instead. The name fallback must sit behind a
// check for exactly one match, and the path must be tried first.
TEST_F(LoginItemRemovalTest, TheScriptRemovesByNameOnlyWhenTheNameIsUnique) {
    const std::string script(LoginItemRemoval::script);
    EXPECT_NE(script.find("if matchCount is 1 then"), std::string::npos);
    EXPECT_NE(script.find("return \"ambiguous-name\""), std::string::npos);
    EXPECT_LT(script.find("removed-by-path"), script.find("removed-by-name"));
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

using namespace execution_test;

class LoginItemScriptRunnerTest : public ExecutionFixture {
  protected:
    // Gives the built-in runner a root of its own to find usr/bin/osascript in; there is none
    // until a test writes it.
    testing::ScopedSystemRoot root;

    LoginItemRemovalResult removeWithTheSystemRunner() {
        auto c = coordinator();
        // With no function set, the removal falls back to its built-in runner, while termination
        // and bundle lookup still come from the double.
        c.environment.loginItems.runScript = nullptr;
        return c.removeLoginItem(c.makePlan(loginItemTask()));
    }
};

// The record is saved before the tool is started, so a failed start has to take it back; an empty
// list at the end shows that it did.
TEST_F(LoginItemScriptRunnerTest, WithoutTheScriptToolNothingIsRemovedOrRecorded) {
    const auto result = removeWithTheSystemRunner();
    EXPECT_EQ(result.outcome, PerformanceExecutionOutcome::failed);
    EXPECT_EQ(result.message.rfind("Could not start osascript: ", 0), 0u) << result.message;
    EXPECT_EQ(result.auditMetadata.at("loginItem.failure"), "launch-failed");
    EXPECT_TRUE(DisabledLoginItemStore(loginRoot).listManifests().empty());
}

TEST_F(LoginItemScriptRunnerTest, TheToolGetsTheScriptOnItsInputAndPathThenName) {
    const std::string seen = home.path() + "/seen";
    const std::string body =
        "#!/bin/sh\n"
        "printf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" > '" +
        seen +
        "'\n"
        "grep -c 'matchCount is 1' >> '" +
        seen +
        "'\n"
        "echo removed-by-path\n";
    root.dir().writeExecutable("usr/bin/osascript", body);
    const auto result = removeWithTheSystemRunner();
    EXPECT_EQ(result.outcome, PerformanceExecutionOutcome::executed);
    EXPECT_EQ(result.auditMetadata.at("loginItem.match"), "path");
    std::ifstream in(seen);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The leading "-" tells osascript to read the script from standard input, with path and name
    // following as arguments. The 1 on the second line shows that the script did arrive there.
    EXPECT_EQ(text, "-|/Applications/Notes Helper.app|Notes Helper\n1\n");
}

}  // namespace
}  // namespace brivane
