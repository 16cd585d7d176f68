/*
 * Checks how PermissionManager decides whether it has full disk access: when a privacy gate guards
 * protected folders, it goes through a fixed list of folders under HOME until one can be listed.
 * The fixture points HOME at a test folder and supplies a listing check that records its calls and
 * can refuse chosen paths. Captured trace lines then show the order and result of each probe. One
 * test uses the real check in a forked child, and the last covers opening the settings page.
 */
#include "scan/permission_manager.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/core/trace.h"
#include "platform/process/workspace.h"
#include "platform/system/privacy_gate.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedHome;

// Puts the manager into probing mode. With the default gate, which guards nothing, it grants
// access and no folder is ever listed.
class FakeGate final : public platform::PrivacyGate {
  public:
    bool guardsProtectedFolders() const override { return true; }
};

// Keeps only the probe lines, so other output in the same capture cannot upset the exact
// comparisons below.
std::vector<std::string> probeLines(const platform::ScopedTraceCapture& trace) {
    std::vector<std::string> lines;
    for (const auto& line : trace.lines()) {
        if (line.starts_with("fda.probe"))
            lines.push_back(line);
    }
    return lines;
}

class PermissionManagerTest : public ::testing::Test {
  protected:
    std::string folder(std::string_view suffix) { return home.path() + std::string(suffix); }
    std::string make(std::string_view suffix) {
        fs::create_directories(folder(suffix));
        return folder(suffix);
    }
    // Lists through the real check, except the folders a test marks unreadable.
    PermissionManager::ListingCheck check() {
        // The path is recorded before the decision, so refused folders show up in listed too. A
        // path in unreadable stops at the first operand and never reaches the real check. The
        // lambda holds this, so a manager using it must not outlive the fixture.
        return [this](const std::string& path) {
            listed.push_back(path);
            return unreadable.count(path) == 0 && PermissionManager::canListDirectory(path);
        };
    }

    ScopedHome home;
    std::set<std::string> unreadable;
    std::vector<std::string> listed;
};

TEST_F(PermissionManagerTest, WithoutAPrivacyGateAccessIsGrantedWithoutListingAnything) {
    EXPECT_FALSE(platform::privacyGate()->guardsProtectedFolders());
    platform::ScopedTraceCapture trace;
    PermissionManager manager(check());
    EXPECT_TRUE(manager.hasFullDiskAccess());
    EXPECT_TRUE(manager.checkFullDiskAccess());
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(probeLines(trace).front(), "fda.probe gate=none granted=true");
}

TEST_F(PermissionManagerTest, TheFirstListableProtectedFolderDecides) {
    platform::ScopedPrivacyGate gate(std::make_shared<FakeGate>());
    const std::string stocks = make("/Library/Containers/com.apple.stocks");
    make("/Library/Safari");
    make("/Library/Mail");
    platform::ScopedTraceCapture trace;
    PermissionManager manager(check());
    EXPECT_TRUE(manager.hasFullDiskAccess());
    // All three folders exist, but the first one can be listed and settles the answer, so the
    // other two are never tried.
    EXPECT_EQ(listed, (std::vector<std::string>{stocks}));
    EXPECT_EQ(probeLines(trace), (std::vector<std::string>{"fda.probe path=" + stocks +
                                                           " exists=true listable=true"}));
}

TEST_F(PermissionManagerTest, MissingAndUnlistableFoldersAreSkippedInOrder) {
    platform::ScopedPrivacyGate gate(std::make_shared<FakeGate>());
    {
        PermissionManager manager(check());
        EXPECT_FALSE(manager.hasFullDiskAccess());  // none of the six exists
        EXPECT_TRUE(listed.empty());
    }

    // A plain file in a folder's place is traced as exists=false and, like a missing folder, never
    // gets as far as the listing check.
    home.dir().write("Library/Safari", "a file, not a folder");
    const std::string mail = make("/Library/Mail");
    const std::string cookies = make("/Library/Cookies");
    const std::string suggestions = make("/Library/Suggestions");
    unreadable = {mail, cookies};
    platform::ScopedTraceCapture trace;
    PermissionManager manager(check());
    EXPECT_TRUE(manager.hasFullDiskAccess());
    // Six folders are probed but only the three that exist are listed: two are refused, and the
    // third grants access.
    EXPECT_EQ(listed, (std::vector<std::string>{mail, cookies, suggestions}));
    EXPECT_EQ(
        probeLines(trace),
        (std::vector<std::string>{
            "fda.probe path=" + folder("/Library/Containers/com.apple.stocks") + " exists=false",
            "fda.probe path=" + folder("/Library/Safari") + " exists=false",
            "fda.probe path=" + mail + " exists=true listable=false",
            "fda.probe path=" + folder("/Library/Messages") + " exists=false",
            "fda.probe path=" + cookies + " exists=true listable=false",
            "fda.probe path=" + suggestions + " exists=true listable=true",
        }));

    // Now every existing folder is refused, so the next probe turns the answer from true to false.
    unreadable.insert(suggestions);
    int announcements = 0;
    bool announced = true;
    platform::ScopedConnection connection(
        manager.hasFullDiskAccessChanged().connect([&](bool value) {
            ++announcements;
            announced = value;
        }));
    EXPECT_FALSE(manager.checkFullDiskAccess());
    EXPECT_FALSE(manager.hasFullDiskAccess());
    EXPECT_FALSE(manager.checkFullDiskAccess());
    unreadable.clear();
    EXPECT_TRUE(manager.checkFullDiskAccess());
    // The results run false, false, true from a starting value of true. The first and third differ
    // from the value before them and are announced; the second is not.
    EXPECT_EQ(announcements, 2);  // one per change, not per probe
    EXPECT_TRUE(announced);
}

// The real listing check on a folder this process really cannot read. Running as root
// reads everything, so the child drops to an unprivileged user first.
TEST_F(PermissionManagerTest, AFolderThatCannotReallyBeListedIsSkipped) {
    platform::ScopedPrivacyGate gate(std::make_shared<FakeGate>());
    const std::string stocks = make("/Library/Containers/com.apple.stocks");
    const std::string safari = make("/Library/Safari");
    // Others need read and execute on the home folder, or the child could not walk through it to
    // either folder after giving up root.
    fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::permissions(stocks, fs::perms::none);

    // Dropping all three user ids cannot be undone, so it happens in a child and the test process
    // keeps its own rights. The child leaves through _exit, which runs no destructors or exit
    // handlers; those belong to the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0) {
            const gid_t nobody = 65534;
            // Groups go first and the user id last, because a process that is no longer root may
            // not change its groups. Exit code 77 tells the parent to skip the test instead of
            // failing it.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0) {
                ::_exit(77);
            }
        }
        const bool denied = !PermissionManager::canListDirectory(stocks);
        const bool allowed = PermissionManager::canListDirectory(safari);
        // Built without a check, the manager uses its own. It must pass over the denied folder and
        // gain access through the next one.
        PermissionManager manager;
        ::_exit(denied && allowed && manager.hasFullDiskAccess() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by exiting, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::permissions(stocks, fs::perms::owner_all);
}

TEST(Workspace, SettingsOpenThroughTheDesktopWithTheExactURL) {
    std::vector<std::string> opened;
    // Stands in for the desktop, so the URL is recorded and nothing is opened.
    platform::ScopedURLOpener opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    PermissionManager manager;
    manager.openFullDiskAccessSettings();
    EXPECT_EQ(opened,
              (std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"}));
    // Empty text and text that looks like a command-line option are refused before the opener is
    // called, which is why the count stays at 1.
    EXPECT_FALSE(platform::openURL(""));
    EXPECT_FALSE(platform::openURL("--help"));
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace brivane
