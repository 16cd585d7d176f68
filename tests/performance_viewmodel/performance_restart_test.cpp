/*
 * Checks how a background item is restarted through launchctl and which settings links are opened,
 * without starting a process. A press derives the launchd label from the task, refuses a label it
 * cannot use, and otherwise queues one command whose result becomes the inline toast. The
 * fixture's stub records the commands and gives back a canned answer. The scheduler has to be
 * drained between the press and the checks on its result.
 */
#include <gtest/gtest.h>

#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

class PerformanceRestart : public ViewModelFixture {
  protected:
    void SetUp() override {
        // Assigned before create(), so that the view model is built with this stub. The timeout is
        // checked in here, which covers every restart in these tests.
        services.kickstart = [this](const LaunchctlCommand& command, double timeout) {
            commands.push_back(command);
            EXPECT_EQ(timeout, 20);
            return kickstartAnswer;
        };
        create();
        scheduler->drain();
    }

    // Writes a minimal plist with just a Label and returns its path, ready to serve as a task's
    // targetPath.
    std::string plist(const std::string& name, const std::string& label) {
        return dir.write("LaunchAgents/" + name,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>Label</key><string>" +
                             label + "</string></dict></plist>\n");
    }

    std::vector<LaunchctlCommand> commands;
    // Read when the stub is called, so a test can change the answer between presses and keep the
    // same view model.
    std::optional<LaunchctlKickstartResult> kickstartAnswer = LaunchctlKickstartResult{0, ""};
};

TEST_F(PerformanceRestart, TheLabelComesFromThePlistElseItsName) {
    struct Case {
        std::string path;
        std::optional<std::string> bundleID;
        std::string label;
    };
    PerformanceOwnership owner;
    owner.bundleID = "com.owner";
    // The order of preference, one step per case: the plist's Label; the file name without its
    // extension when that label is blank or the file is no plist; the owner's bundle ID when there
    // is no path; and last the title.
    const Case cases[] = {
        {plist("a.plist", "com.real.label"), std::nullopt, "com.real.label"},
        {plist("blank.plist", "  "), std::nullopt, "blank"},
        {dir.write("LaunchAgents/junk.plist", "not a plist"), std::nullopt, "junk"},
        {"", std::string("com.owner"), "com.owner"},
        {"", std::nullopt, "Title"},
    };
    for (const auto& c : cases) {
        PerformanceTask::Parameters p;
        p.kind = PerformanceTaskKind::backgroundItem;
        p.title = "Title";
        p.targetPath = c.path;
        if (c.bundleID)
            p.ownership = owner;
        EXPECT_EQ(PerformanceOptimizationViewModel::launchdLabel(PerformanceTask(p)), c.label);
    }
}

TEST_F(PerformanceRestart, EachOutcomeHasItsToast) {
    struct Case {
        std::optional<LaunchctlKickstartResult> answer;
        std::string toast;
    };
    // An empty answer means launchctl could not be started. The timeout case is not told as a
    // failure, since the request had already been sent. A real exit code appears in the toast,
    // while the accompanying text does not.
    const Case cases[] = {
        {std::nullopt, "Unable to start launchctl. Restart failed."},
        {LaunchctlKickstartResult{-1, "timeout"},
         "Restart sent \u00B7 Agent is reconnecting. Please wait."},
        {LaunchctlKickstartResult{113, "Could not find service"},
         "Restart failed \u00B7 exit code 113"},
        {LaunchctlKickstartResult{0, ""}, "Restarted Agent"},
    };
    const auto task = makeTask({.kind = PerformanceTaskKind::backgroundItem,
                                .title = "Agent",
                                .targetPath = plist("agent.plist", "com.x.agent")});
    for (const auto& c : cases) {
        kickstartAnswer = c.answer;
        viewModel->kickstartBackgroundItem(task);
        // Ignored because the task's id is already in flight, so eight presses over the four cases
        // yield the four commands counted below.
        viewModel->kickstartBackgroundItem(task);  // a second click while it runs
        EXPECT_TRUE(viewModel->kickstartInFlight().contains(task.id()));
        scheduler->drain();
        EXPECT_TRUE(viewModel->kickstartInFlight().empty());
        EXPECT_EQ(viewModel->inlineToast(), c.toast);
    }
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].executablePath, "/bin/launchctl");
    EXPECT_EQ(commands[0].arguments,
              (std::vector<std::string>{"kickstart", "-k", "gui/501/com.x.agent"}));
}

TEST_F(PerformanceRestart, AnUnsafeLabelStartsNoProcess) {
    // The label would become the last part of the slash-separated target, as in
    // "gui/501/com.x.agent". One with slashes of its own would name something else, so it is
    // turned down before any command is made.
    const auto task = makeTask({.kind = PerformanceTaskKind::backgroundItem,
                                .targetPath = plist("evil.plist", "com.x/../evil:1")});
    viewModel->kickstartBackgroundItem(task);
    scheduler->drain();
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(viewModel->kickstartInFlight().empty());
    EXPECT_EQ(viewModel->inlineToast(),
              "Unable to parse this background item\u2019s label, so it cannot be restarted.");
}

TEST_F(PerformanceRestart, SettingsLinks) {
    viewModel->openLoginItemsSettings();
    EXPECT_EQ(opened, std::vector<std::string>{
                          "x-apple.systempreferences:com.apple.LoginItems-Settings.extension"});
    opened.clear();
    // When the specific page cannot be opened, a plain System Settings link is tried next, so both
    // attempts are recorded in order.
    openSucceeds = false;
    viewModel->openLoginItemsSettings();
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "x-apple.systempreferences:com.apple.LoginItems-Settings.extension",
                          "x-apple.systempreferences:"}));
    opened.clear();
    // openSucceeds is still false here, so the single entry shows that this link has no fallback.
    viewModel->openAutomationSettings();
    EXPECT_EQ(opened,
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"});
}

}  // namespace
}  // namespace brivane::viewmodel_test
