/*
 * Runs whole uninstalls and resets against a temporary home and system root, then compares the
 * reported outcomes, the bytes counted as freed and what is left on disk. The fixture supplies an
 * app with five leftovers and its bundle; a test changes that model or the files, then builds an
 * executor and runs it. Process listing is replaced by a source that finds nothing, and the helper
 * by a lambda or, when run as root, a real daemon in one test. Outcomes follow the order of the
 * app's resources with the bundle last, which is why the tests can address them by index.
 */
#include "applications/uninstall/uninstall_executor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

#include "applications/leftovers/caches_fetcher.h"
#include "applications/leftovers/logs_fetcher.h"
#include "applications/uninstall/off_main_thread.h"
#include "helper/daemon/privileged_helper_daemon.h"
#include "helper/model/apps_file_removal.h"
#include "platform/core/bundle.h"
#include "platform/fs/held_entry.h"
#include "platform/fs/trash.h"
#include "platform/ipc_test_support.h"
#include "platform/process/process_runner.h"
#include "platform/scoped_mount.h"
#include "scan/execution_mode.h"
#include "scan/knowledge_base.h"
#include "scan/scan_cancellation_token.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Kind = AppResource::Kind;
using Result = UninstallationOutcome::ResourceResult;

// Counts the listings, so a test sees whether anything was quit; runs `onList` first.
class CountingSource final : public RunningInstanceSource {
  public:
    RunningInstances list(const std::string&, const std::string&) override {
        ++lists;
        // The hook runs while the executor is still at its quitting step, before anything is
        // removed, which lets a test interfere at exactly that point.
        if (onList)
            onList();
        // With nothing running there is nothing to signal or wait for, so the tests stay fast and
        // touch no real process.
        return {};
    }
    int lists = 0;
    std::function<void()> onList;
};

// Everything below a folder: each entry's kind, and a file's bytes or a link's target.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& path = it->path();
        // Links have to be tested first. The other checks follow a link: one to a folder would be
        // recorded as a folder, and a dangling one would be opened as a file.
        if (it->is_symlink())
            entries[path] = "link:" + fs::read_symlink(path).string();
        else if (it->is_directory())
            entries[path] = "dir";
        else
            entries[path] = "file:" + testing::readFile(path);
    }
    return entries;
}

class UninstallExecutorTest : public ::testing::Test {
  protected:
    UninstallExecutorTest() {
        // The bundle lies under the temporary root and not in the home, so a snapshot of the home
        // says nothing about it; tests check it by its path.
        bundle_ =
            testing::writeAppBundle(root_.path(), "Applications/Fixture.app",
                                    testing::infoWithIdentifier("com.example.fixture", "Fixture"));
        home_.file("Library/Caches/com.example.fixture/data").size(4096);
        home_.file("Library/Preferences/com.example.fixture.plist").contents("prefs");
        home_.file("Library/Group Containers/group.com.example.shared/data").size(100);
        home_.file("Library/Application Support/Fixture/state").size(2000);
        system_.file("Library/LaunchAgents/com.example.fixture.agent.plist").contents("agent");

        // The sizes below are what the executor adds up. They match the files made above, 5 being
        // the length of "prefs" and of "agent", but the bundle's 1000 is simply declared. The
        // order fixes the indices used in the tests: 0 cache, 1 preference, 2 group container, 3
        // application support, 4 launch agent and, after them, 5 for the bundle.
        app_.bundleID = "com.example.fixture";
        app_.url = platform::FileURL(bundle_, true);
        app_.displayName = "Fixture";
        app_.bundleSize = 1000;
        app_.securityApplicationGroupIdentifiers = {"group.com.example.shared"};
        app_.resources = {
            resource(home_.path("Library/Caches/com.example.fixture"), Kind::cache, 4096),
            resource(home_.path("Library/Preferences/com.example.fixture.plist"), Kind::preference,
                     5),
            resource(home_.path("Library/Group Containers/group.com.example.shared"),
                     Kind::groupContainer, 100),
            resource(home_.path("Library/Application Support/Fixture"), Kind::applicationSupport,
                     2000),
            resource(system_.path("Library/LaunchAgents/com.example.fixture.agent.plist"),
                     Kind::launchAgent, 5),
        };
        // A second application that claims the same group. Its bundle is never created; the claim
        // alone makes the group container shared.
        other_.bundleID = "com.example.other";
        other_.url = platform::FileURL(root_.path() + "/Applications/Other.app", true);
        other_.securityApplicationGroupIdentifiers = {"group.com.example.shared", "group.other"};
    }

    // The size is taken as given and not measured, so a test can list a path that does not exist,
    // with a size that would show up in the total if it were wrongly counted.
    AppResource resource(const std::string& path, Kind kind, std::int64_t size) {
        return AppResource::make(platform::FileURL(path), kind, ApplicationGroupType::other, size,
                                 AppResource::Source::bundleIDMatch(), "com.example.fixture");
    }

    // Built anew on each call from app_ and other_ as they are then, so changes to the model have
    // to come before the call. Without an argument the transport is empty; tests that care about
    // the helper pass their own.
    UninstallExecutor executor(AppsHelperTransport transport = {}) {
        ProcessTerminator terminator;
        terminator.source = source_;
        return UninstallExecutor(
            {}, std::make_shared<PrivilegedFileRemoverClient>(10, std::move(transport)), terminator,
            AppGroupConflictResolver({app_, other_}), kb_);
    }

    // The order of these members matters: the two trees take their paths from the scoped home and
    // root, which therefore have to be constructed before them.
    testing::ScopedHome scopedHome_;
    testing::ScopedSystemRoot root_;
    testing::FixtureTree home_{scopedHome_.path()};
    testing::FixtureTree system_{root_.path()};
    const KnowledgeBase kb_{platform::Bundle::main()};
    // Shared with each terminator that executor() builds, so the count and the hook stay within a
    // test's reach after the executor is gone.
    std::shared_ptr<CountingSource> source_ = std::make_shared<CountingSource>();
    std::string bundle_;
    ApplicationModel app_;
    ApplicationModel other_;
};

TEST_F(UninstallExecutorTest, AnUninstallTrashesWhatIsItsOwnAndKeepsTheSharedGroup) {
    testing::offMainThread([&] {
        // The root-owned agent goes through the real helper when this test may run it.
        std::unique_ptr<PrivilegedHelperDaemon> daemon;
        const testing::TempDir run;
        AppsHelperTransport transport;
        // Running as root decides which of two results is expected for the launch agent;
        // everything else in the test is the same either way.
        const bool helper = ::geteuid() == 0;
        if (helper) {
            ::chmod(run.path().c_str(), 0755);
            PrivilegedHelperOptions options;
            // Daemon and client are the same process here, so the requirement a client has to meet
            // is taken from this process itself.
            options.clientRequirement = platform::ipc_test::selfRequirement().text();
            options.runDirectory = run.path();
            options.runDirectoryOwner = ::geteuid();
            options.createRunDirectory = false;
            AppsPrivilegedOperationService::Dependencies dependencies;
            dependencies.audit = [](std::string_view) {};
            options.appsService = std::make_shared<AppsPrivilegedOperationService>(dependencies);
            daemon = std::make_unique<PrivilegedHelperDaemon>(options);
            // A false value means success. The daemon has to be configured and resumed before the
            // executor runs, and the transport below points at the same run directory and owner.
            ASSERT_FALSE(daemon->configure());
            daemon->resume();
            transport = appsHelperSocketTransport({run.path(), ::geteuid()});
        }
        std::vector<std::string> progress;
        const UninstallationReport report =
            executor(transport).run(app_, UninstallationIntent::uninstall(), {},
                                    [&](const std::string& text) { progress.push_back(text); });

        // Five resources and the bundle.
        ASSERT_EQ(report.outcomes.size(), 6u);
        EXPECT_EQ(report.outcomes[0].result, Result::removed());
        EXPECT_TRUE(report.outcomes[0].detail->starts_with("Moved to: "));
        EXPECT_EQ(report.outcomes[1].result, Result::removed());
        // The shared container is reported with the application that still claims it, and its 100
        // bytes appear in neither total below.
        EXPECT_EQ(report.outcomes[2].result, Result::skippedShared());
        EXPECT_EQ(report.outcomes[2].detail,
                  "Group Container is still shared by: com.example.other");
        EXPECT_EQ(report.outcomes[3].result, Result::removed());
        EXPECT_EQ(report.outcomes[5].resource.url.path(), bundle_);
        EXPECT_EQ(report.outcomes[5].resource.kind, Kind::binary);
        EXPECT_EQ(report.outcomes[5].result, Result::removed());
        EXPECT_FALSE(fs::exists(bundle_));
        EXPECT_FALSE(fs::exists(home_.path("Library/Preferences/com.example.fixture.plist")));
        EXPECT_TRUE(
            fs::exists(home_.path("Library/Group Containers/group.com.example.shared/data")));
        const std::string agent =
            system_.path("Library/LaunchAgents/com.example.fixture.agent.plist");
        if (helper) {
            EXPECT_EQ(report.outcomes[4].result, Result::removed());
            // The helper words its detail differently from the "Moved to: " of a move made by the
            // user, so this also shows which way the agent went.
            EXPECT_TRUE(report.outcomes[4].detail->starts_with("Trashed at "));
            EXPECT_FALSE(fs::exists(agent));
            // 7106 bytes: everything but the 100 of the shared container. Without the helper the
            // agent's 5 are missing as well, which leaves 7101.
            EXPECT_EQ(report.bytesReclaimed, 4096 + 5 + 2000 + 5 + 1000);
        } else {
            EXPECT_EQ(report.outcomes[4].result, Result::requiresPrivilege());
            EXPECT_EQ(report.bytesReclaimed, 4096 + 5 + 2000 + 1000);
        }
        // The first and last messages pin the order: quitting comes before any removal, and the
        // bundle goes after its leftovers. If the run stops early, the application is still there.
        EXPECT_EQ(progress.front(), "Quitting com.example.fixture...");
        EXPECT_EQ(progress.back(), bundle_);
        // An empty first listing is enough; the source is not asked again.
        EXPECT_EQ(source_->lists, 1);
        EXPECT_LE(report.startedAt, report.finishedAt);
    });
}

TEST_F(UninstallExecutorTest, AnAppleApplicationIsRefusedWithoutQuittingOrRemoving) {
    testing::offMainThread([&] {
        // The first identifier is refused together with the isSystemApp flag set below. The other
        // two are refused with that flag false, so on the identifier alone.
        for (const std::string id :
             {"com.apple.Safari", "com.brivane.mac", "com.tarnwick.cleaner"}) {
            ApplicationModel apple = app_;
            apple.bundleID = id;
            // Apple's identifier is Apple's application only where the scan found it root's.
            apple.isSystemApp = id.starts_with("com.apple.");
            const auto before = snapshot(scopedHome_.path());
            std::vector<std::string> progress;
            const UninstallationReport report =
                executor().run(apple, UninstallationIntent::uninstall(), {},
                               [&](const std::string& t) { progress.push_back(t); });
            // Five and not six: a refusal reports the listed resources but adds no outcome for the
            // bundle.
            ASSERT_EQ(report.outcomes.size(), 5u);
            for (const auto& outcome : report.outcomes) {
                EXPECT_EQ(outcome.result, Result::skippedProtected());
                EXPECT_EQ(outcome.detail, "App is system-protected; refusing to uninstall.");
            }
            EXPECT_EQ(report.bytesReclaimed, 0);
            EXPECT_TRUE(progress.empty());
            EXPECT_EQ(snapshot(scopedHome_.path()), before);
        }
        // The flag is enough too, here with the ordinary identifier com.example.fixture.
        ApplicationModel system = app_;
        system.isSystemApp = true;
        EXPECT_EQ(
            executor().run(system, UninstallationIntent::uninstall(), {}).outcomes.front().result,
            Result::skippedProtected());
        // Both checks have to stand before the impostor's run below, which gets past the refusal
        // and removes the bundle.
        EXPECT_EQ(source_->lists, 0);
        EXPECT_TRUE(fs::exists(bundle_));

        // A user's bundle that only calls itself Apple's is uninstalled as any other.
        ApplicationModel impostor = app_;
        // The flag is still false here, so the identifier without it does not protect. Compare the
        // first round of the loop, where the same identifier with the flag was refused.
        impostor.bundleID = "com.apple.Safari";
        const UninstallationReport report =
            executor().run(impostor, UninstallationIntent::uninstall(), {});
        ASSERT_FALSE(report.outcomes.empty());
        EXPECT_NE(report.outcomes.front().result, Result::skippedProtected());
        EXPECT_FALSE(fs::exists(bundle_));
    });
}

// The scan found each resource; before the uninstall, one of the user's and one only root
// may remove are deleted and made again (a file, a link, a folder: the new entry often
// takes the old inode). What is there now is not what was listed: neither the user nor the
// helper moves it, and it frees nothing. What the scan found unchanged goes to the helper
// named as the scan found it.
TEST_F(UninstallExecutorTest, AResourceMadeAgainSinceTheScanIsLeftInPlace) {
    testing::offMainThread([&] {
        const std::string prefs = home_.path("Library/Preferences/com.example.fixture.plist");
        const std::string agent =
            system_.path("Library/LaunchAgents/com.example.fixture.agent.plist");
        const std::string daemon =
            system_.path("Library/LaunchDaemons/com.example.fixture.daemon.plist");
        const std::string other = home_.file("Documents/other.txt").contents("other").path();
        // Creates the parent folders as well, because the fixture makes no LaunchDaemons folder.
        const auto write = [](const std::string& path, const std::string& text) {
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream(path) << text;
        };
        struct Case {
            const char* name;
            std::function<void(const std::string&)> remake;
        };
        // Each of these expects the path to be free: creating a link over an existing entry would
        // throw. That is why the old entry is removed right before remake is called.
        const Case cases[] = {
            {"a file", [&](const std::string& path) { write(path, "made again"); }},
            {"a link", [&](const std::string& path) { fs::create_symlink(other, path); }},
            {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (const std::string& path : {prefs, agent, daemon}) {
                fs::remove_all(path);
                write(path, "scanned");
            }
            ApplicationModel app = app_;
            app.resources = {resource(prefs, Kind::preference, 5),
                             resource(agent, Kind::launchAgent, 5),
                             resource(daemon, Kind::launchDaemon, 5)};
            // The identity is read after the files are written and before two of them are
            // replaced, just as a scan would have seen them.
            for (AppResource& found : app.resources) {
                found.scannedIdentity = platform::entryIdentityAt(found.url.path());
                ASSERT_TRUE(found.scannedIdentity && found.scannedIdentity->isMarked());
            }
            // The daemon is left out on purpose: it is the unchanged entry that has to get
            // through, which shows that the refusals come from the change and not from the
            // identity check as such.
            for (const std::string& path : {prefs, agent}) {
                fs::remove(path);
                c.remake(path);
            }
            std::vector<AppsFileRemovalRequest> asked;
            const UninstallationReport report =
                executor([&](platform::IpcMethod, const platform::IpcBytes& bytes,
                             std::chrono::milliseconds) -> platform::IpcReply {
                    // Each request is decoded and kept, so the test can see what the helper was
                    // told. The reply repeats the request's own ID and says ok without touching
                    // the disk, so the "removed" for the daemon rests on the reply alone.
                    asked.push_back(AppsFileRemovalRequest::decode(bytes));
                    AppsFileRemovalResponse response;
                    response.requestID = asked.back().requestID;
                    response.outcome = AppsFileRemovalResponse::Outcome::ok;
                    return response.encode();
                }).run(app, UninstallationIntent::uninstall(), {bundle_});
            // The bundle is in the excluded set, so it adds no fourth outcome.
            ASSERT_EQ(report.outcomes.size(), 3u);
            for (const std::size_t i : {0u, 1u}) {
                EXPECT_EQ(report.outcomes[i].result,
                          Result::failed("it changed since the scan and was not moved"))
                    << i;
            }
            // symlink_status looks at the entry itself. In the link case a plain exists() would
            // answer for the link's target and would not show whether the link had stayed.
            EXPECT_TRUE(fs::exists(fs::symlink_status(prefs)));
            EXPECT_TRUE(fs::exists(fs::symlink_status(agent)));
            // In the link case this is the target, which has to survive as well.
            EXPECT_EQ(testing::readFile(other), "other");
            // Only the unchanged one reached the helper, as the scan found it.
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].targetPath, daemon);
            // The identity from the scan travels with the request, so the helper is told which
            // entry is meant and not just which path.
            EXPECT_EQ(asked[0].expectedIdentity, app.resources[2].scannedIdentity);
            EXPECT_EQ(report.outcomes[2].result, Result::removed());
            // Each of the three was listed with 5 bytes, but one was removed: 5 and not 15.
            EXPECT_EQ(report.bytesReclaimed, 5);
            fs::remove_all(prefs);
            fs::remove_all(agent);
        }
    });
}

TEST_F(UninstallExecutorTest, CancellingWhileQuittingGivesNoOutcomes) {
    testing::offMainThread([&] {
        const auto token = ScanCancellationToken::make();
        const ScopedScanCancellationToken installed(token);
        // The token is cancelled from inside the listing, so the run has already begun and passed
        // its refusal checks, but has moved nothing yet.
        source_->onList = [&] { token->cancel(); };
        const auto before = snapshot(scopedHome_.path());
        const UninstallationReport report =
            executor().run(app_, UninstallationIntent::uninstall(), {});
        // A cancelled run reports nothing at all; it does not mark the resources as skipped.
        EXPECT_TRUE(report.outcomes.empty());
        EXPECT_EQ(report.bytesReclaimed, 0);
        EXPECT_EQ(snapshot(scopedHome_.path()), before);
        EXPECT_TRUE(fs::exists(bundle_));
    });
}

TEST_F(UninstallExecutorTest, DryRunLeavesTheTreeAsItWasAndQuitsNothing) {
    testing::offMainThread([&] {
        // The mode holds until this object goes out of scope, so it covers the whole run and the
        // checks after it.
        const ScopedExecutionMode dryRun(ExecutionMode::dryRun);
        home_.symlink("Library/Caches/dangling", "/nonexistent/target");
        app_.resources.push_back(resource(home_.path("Library/Caches/dangling"), Kind::cache, 77));
        // Both snapshots are taken after the dangling link is made, or the link itself would show
        // up as a change.
        const auto homeBefore = snapshot(scopedHome_.path());
        const auto rootBefore = snapshot(root_.path());
        int helperCalls = 0;
        const UninstallationReport report =
            executor([&](auto, const auto&, auto) -> platform::IpcReply {
                // Counted and not just answered, so a request to the helper during a dry run would
                // be noticed even if its reply were ignored.
                ++helperCalls;
                return platform::IpcBytes{};
            }).run(app_, UninstallationIntent::uninstall(), {});
        EXPECT_EQ(snapshot(scopedHome_.path()), homeBefore);
        EXPECT_EQ(snapshot(root_.path()), rootBefore);
        EXPECT_EQ(source_->lists, 0);
        EXPECT_EQ(helperCalls, 0);
        // The link was appended, so it is 5 and the bundle moves to 6. The shared container at 2
        // is left out of the loop because it is skipped in a dry run too.
        ASSERT_EQ(report.outcomes.size(), 7u);
        // The dangling link is there to move as well.
        for (const std::size_t i : {0u, 1u, 3u, 4u, 5u, 6u}) {
            EXPECT_EQ(report.outcomes[i].result, Result::removed()) << i;
            EXPECT_EQ(report.outcomes[i].detail, "DRY-RUN: validated, not actually trashed.") << i;
        }
        // 7183 bytes: a dry run counts what a real run would free, including the agent that the
        // helper would have to remove.
        EXPECT_EQ(report.bytesReclaimed, 4096 + 5 + 2000 + 5 + 77 + 1000);
    });
}

TEST_F(UninstallExecutorTest, LinksAreMovedAsLinksWhereverTheyLead) {
    testing::offMainThread([&] {
        home_.file("Documents/thesis.tex").contents("mine");
        home_.symlink("Library/Caches/dangling", "/nonexistent/target");
        // This leftover leads to the user's own documents. Following it would put the thesis in
        // the Trash; moving the link costs nothing.
        home_.symlink("Library/Logs/com.example.fixture", home_.path("Documents"));
        app_.resources = {
            resource(home_.path("Library/Caches/dangling"), Kind::cache, 0),
            resource(home_.path("Library/Logs/com.example.fixture"), Kind::log, 0),
        };
        const UninstallationReport report =
            executor().run(app_, UninstallationIntent::uninstall(), {bundle_});
        ASSERT_EQ(report.outcomes.size(), 2u);
        for (const UninstallationOutcome& outcome : report.outcomes) {
            const std::string path = outcome.resource.url.path();
            EXPECT_EQ(outcome.result, Result::removed()) << path;
            ASSERT_TRUE(outcome.detail) << path;
            ASSERT_TRUE(outcome.detail->starts_with("Moved to: ")) << *outcome.detail;
            // A plain exists() is false for a dangling link even while the link is still in place,
            // so the entry itself has to be examined.
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
            // What follows the prefix is the new path. A link found there shows that the link was
            // moved and that neither its target nor a copy of it was.
            EXPECT_TRUE(fs::is_symlink(outcome.detail->substr(std::string("Moved to: ").size())))
                << path;
        }
        EXPECT_EQ(testing::readFile(home_.path("Documents/thesis.tex")), "mine");
    });
}

// The fetchers find a leftover that is a link, even one that leads nowhere, and the
// uninstaller moves it as the link.
TEST_F(UninstallExecutorTest, ADanglingLeftoverIsFoundAndMovedAsTheLink) {
    testing::offMainThread([&] {
        // The fixture's real cache folder has to go first, since the link takes its name.
        fs::remove_all(home_.path("Library/Caches/com.example.fixture"));
        home_.symlink("Library/Caches/com.example.fixture", home_.path("nowhere"));
        home_.file("Documents/thesis.tex").contents("mine");
        home_.symlink("Library/Logs/com.example.fixture", home_.path("Documents"));
        const FetcherContext context(kb_, {app_}, true, nullptr, {});
        // This replaces the five resources of the fixture, so the run works on what the fetchers
        // found and on nothing listed by hand.
        app_.resources = CachesFetcher("caches").fetch(app_, context);
        const std::vector<AppResource> logs = LogsFetcher("logs").fetch(app_, context);
        app_.resources.insert(app_.resources.end(), logs.begin(), logs.end());
        std::vector<std::string> found;
        for (const AppResource& resource : app_.resources)
            found.push_back(resource.url.path());
        // The whole list is compared, in order: caches first because the logs are appended. A
        // further find, such as the folder behind the log link, would fail here as well.
        EXPECT_EQ(found,
                  (std::vector<std::string>{home_.path("Library/Caches/com.example.fixture"),
                                            home_.path("Library/Logs/com.example.fixture")}));

        const UninstallationReport report =
            executor().run(app_, UninstallationIntent::uninstall(), {bundle_});
        ASSERT_EQ(report.outcomes.size(), 2u);
        for (const UninstallationOutcome& outcome : report.outcomes) {
            const std::string path = outcome.resource.url.path();
            EXPECT_EQ(outcome.result, Result::removed()) << path;
            ASSERT_TRUE(outcome.detail && outcome.detail->starts_with("Moved to: ")) << path;
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
            EXPECT_TRUE(fs::is_symlink(outcome.detail->substr(std::string("Moved to: ").size())))
                << path;
        }
        EXPECT_EQ(testing::readFile(home_.path("Documents/thesis.tex")), "mine");
        // The folder itself is still there and is still a real folder, not something left behind
        // in its place.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(home_.path("Documents"))));
    });
}

TEST_F(UninstallExecutorTest, ALeftoverReplacedAfterItsCheckStays) {
    testing::offMainThread([&] {
        const std::string cache = home_.path("Library/Caches/com.example.fixture");
        home_.file("Library/Caches/other/data").contents("someone else's");
        app_.resources = {resource(cache, Kind::cache, 4096)};
        // The hook runs inside the move, after the executor has checked the path. It puts another
        // folder under the very name that was checked, so an executor that trusted the name would
        // trash someone else's data.
        const platform::ScopedTrashMoveHook hook(
            [&](platform::TrashMoveStage stage, const std::string&) {
                if (stage == platform::TrashMoveStage::beforeOpeningFolder) {
                    fs::remove_all(cache);
                    fs::rename(home_.path("Library/Caches/other"), cache);
                }
            });
        const UninstallationReport report =
            executor().run(app_, UninstallationIntent::uninstall(), {bundle_});
        ASSERT_EQ(report.outcomes.size(), 1u);
        // The kind alone is compared, as the wording of this failure is not part of what the test
        // fixes.
        EXPECT_EQ(report.outcomes[0].result.kind, Result::Case::failed);
        EXPECT_EQ(report.bytesReclaimed, 0);
        // The path now holds the newcomer, and its content shows that it stayed where it was put.
        EXPECT_EQ(testing::readFile(cache + "/data"), "someone else's");
    });
}

TEST_F(UninstallExecutorTest, RegistrationsStayAndAreReportedKept) {
    testing::offMainThread([&] {
        home_.file("Library/Preferences/com.apple.dock.plist").contents("dock");
        // Both resources point at something that must not be trashed on their account: the Dock's
        // own preferences file, which holds more than this application's entry, and the bundle.
        app_.resources = {
            resource(home_.path("Library/Preferences/com.apple.dock.plist"), Kind::dockEntry, 10),
            resource(bundle_, Kind::loginItem, 10)};
        const UninstallationReport report =
            executor().run(app_, UninstallationIntent::uninstall(), {});
        ASSERT_EQ(report.outcomes.size(), 3u);
        for (const std::size_t i : {0u, 1u}) {
            EXPECT_EQ(report.outcomes[i].result, Result::skippedSoftReject());
            ASSERT_TRUE(report.outcomes[i].detail);
            EXPECT_NE(report.outcomes[i].detail->find("kept"), std::string::npos);
        }
        EXPECT_TRUE(fs::exists(home_.path("Library/Preferences/com.apple.dock.plist")));
        // The bundle itself goes as the uninstall's last step, not as the login item.
        EXPECT_EQ(report.outcomes[2].resource.kind, Kind::binary);
        // The bundle's 1000 alone; the 10 bytes given for each registration are not counted.
        EXPECT_EQ(report.bytesReclaimed, 1000);
    });
}

TEST_F(UninstallExecutorTest, GoneProtectedAndUnresolvablePathsAreToldApart) {
    testing::offMainThread([&] {
        home_.file("Library/Application Support/Fixture/disk.vmwarevm/disk.vmdk").size(10);
        // A link to itself. Any path beneath it fails to resolve, which is different from a path
        // that does not exist: the first cannot be judged, the second is known to be gone.
        home_.symlink("Library/Caches/loop", home_.path("Library/Caches/loop"));
        app_.resources = {
            resource(home_.path("Library/Caches/com.example.fixture.missing"), Kind::cache, 300),
            resource(home_.path("Library/Application Support/Fixture/disk.vmwarevm"),
                     Kind::applicationSupport, 10),
            resource(home_.path("Library/Caches/loop/inner"), Kind::cache, 20),
        };
        const UninstallationReport report =
            executor().run(app_, UninstallationIntent::uninstall(), {bundle_});
        ASSERT_EQ(report.outcomes.size(), 3u);
        // A missing path counts as removed, since the aim is reached, but the 300 bytes listed for
        // it are not credited.
        EXPECT_EQ(report.outcomes[0].result, Result::removed());
        EXPECT_EQ(report.outcomes[0].detail, "Path no longer exists; treating as already removed.");
        EXPECT_EQ(report.outcomes[1].result, Result::skippedSoftReject());
        EXPECT_TRUE(
            fs::exists(home_.path("Library/Application Support/Fixture/disk.vmwarevm/disk.vmdk")));
        // A path that cannot be resolved is a failure, although nothing is found there either.
        // Treating it as gone would report success for something never looked at.
        EXPECT_EQ(report.outcomes[2].result.kind, Result::Case::failed);
        EXPECT_EQ(report.bytesReclaimed, 0);
    });
}

// A leftover that vanishes between its check and its move, and one that is locked
// (immutable): neither needs root, so the helper is not asked, and each says what it is.
TEST_F(UninstallExecutorTest, AVanishedOrLockedLeftoverSaysSoAndIsNotHandedToTheHelper) {
    testing::offMainThread([&] {
        const std::string cache = home_.path("Library/Caches/com.example.fixture");
        const std::string prefs = home_.path("Library/Preferences/com.example.fixture.plist");
        // Sets or clears the immutable flag, with which even root can neither rename nor delete
        // the file. The result is false when chattr fails, for instance without the privilege or
        // on a file system that lacks the flag.
        const auto locked = [](const std::string& path, bool on) {
            platform::ProcessRequest request;
            request.executable = "/usr/bin/chattr";
            request.arguments = {on ? "+i" : "-i", path};
            request.timeout = std::chrono::seconds(30);
            return platform::PosixProcessRunner().run(request).exitedWith(0);
        };
        struct Case {
            std::string name;
            std::string path;
            std::function<bool()> prepare;  // false: this system cannot make the case
            Result result;
            std::optional<std::string> detail;
            bool stays;
        };
        // In the first case prepare has nothing to do, because the folder has to be present for
        // the check and is removed by the hook later. In the second the file is locked before the
        // run starts.
        const Case cases[] = {
            {"vanished", cache, [] { return true; }, Result::removed(),
             "Path vanished before it could be moved to the Trash; nothing was moved.", false},
            {"locked", prefs, [&] { return locked(prefs, true); },
             Result::failed("Not permitted: the file is locked or protected, so it was left in "
                            "place (Cannot move " +
                            prefs + " to the Trash: Operation not permitted.)"),
             std::nullopt, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Skips this case and goes on, so the vanished case is still tested where files cannot
            // be locked.
            if (!c.prepare()) {
                std::cout << "[  SKIPPED ] " << c.name << ": chattr +i is not permitted here\n";
                continue;
            }
            app_.resources = {resource(c.path, Kind::cache, 4096)};
            int asked = 0;
            const platform::ScopedTrashMoveHook hook(
                [&](platform::TrashMoveStage stage, const std::string& item) {
                    // The name is checked as well, so that the hook leaves the locked case alone.
                    if (c.name == "vanished" && item == cache &&
                        stage == platform::TrashMoveStage::beforeOpeningFolder)
                        fs::remove_all(cache);
                });
            const UninstallationReport report =
                executor([&](platform::IpcMethod, const platform::IpcBytes&,
                             std::chrono::milliseconds) -> platform::IpcReply {
                    // The count shows whether the helper was asked. The exception makes sure that
                    // an unwanted request could not pass for a successful removal.
                    ++asked;
                    throw platform::IpcError(platform::IpcError::Kind::connectFailed,
                                             "no helper here");
                }).run(app_, UninstallationIntent::uninstall(), {bundle_});
            // Unlocked before any ASSERT can leave the function; a file still immutable could not
            // be deleted when the temporary home is cleaned up.
            if (c.stays)
                locked(c.path, false);
            ASSERT_EQ(report.outcomes.size(), 1u);
            EXPECT_EQ(report.outcomes[0].result, c.result);
            EXPECT_EQ(report.outcomes[0].result.reason, c.result.reason);
            EXPECT_EQ(report.outcomes[0].detail, c.detail);
            EXPECT_EQ(asked, 0);
            // Neither freed anything by this run.
            EXPECT_EQ(report.bytesReclaimed, 0);
            EXPECT_EQ(fs::exists(c.path), c.stays);
        }
    });
}

// A leftover folder with a tmpfs and a bind mount three folders down: the uninstaller
// leaves it where it is, whole, names both mounts, puts nothing of them in the Trash and
// does not hand it to the helper.
TEST_F(UninstallExecutorTest, ALeftoverHoldingMountsIsLeftInPlaceAndNamesThem) {
    testing::offMainThread([&] {
        const std::string support = home_.path("Library/Application Support/Fixture");
        // Mount points have to exist before anything is mounted on them. The second one is made
        // here, next to the first, and stays empty until the bind mount.
        home_.folder("Library/Application Support/Fixture/a/b/disk");
        home_.folder("Library/Application Support/Fixture/a/b/shared");
        // Declared before the mounts, so it is destroyed after them: the folder behind the bind
        // mount outlives the mount.
        const testing::TempDir outside;
        outside.write("precious.txt", "keep");
        std::string why;
        // Where mounting is not allowed, the handle is empty and the test is skipped with the
        // reason. Once this mount has worked, the bind mount is expected to work too and its
        // failure is an error.
        const auto disk = testing::ScopedMount::tmpfs(support + "/a/b/disk", why);
        if (!disk)
            GTEST_SKIP() << why;
        const auto shared =
            testing::ScopedMount::bind(outside.path(), support + "/a/b/shared", why);
        ASSERT_TRUE(shared) << why;
        // Written after the mount, so the file lies in the tmpfs. Written earlier, it would be
        // hidden under the mount and prove nothing.
        home_.file("Library/Application Support/Fixture/a/b/disk/data.bin").contents("tmpfs");
        app_.resources = {resource(support, Kind::applicationSupport, 2000)};
        int asked = 0;
        const UninstallationReport report =
            executor([&](platform::IpcMethod, const platform::IpcBytes&,
                         std::chrono::milliseconds) -> platform::IpcReply {
                ++asked;
                throw platform::IpcError(platform::IpcError::Kind::connectFailed, "no helper");
            }).run(app_, UninstallationIntent::uninstall(), {bundle_});
        ASSERT_EQ(report.outcomes.size(), 1u);
        // Both mounts are named in one message, although they lie three folders below the
        // leftover: the search goes all the way down and does not stop at the first.
        EXPECT_EQ(report.outcomes[0].result,
                  Result::failed(support + " holds other file systems mounted at " + support +
                                 "/a/b/disk, " + support + "/a/b/shared; it was left in place."));
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(report.bytesReclaimed, 0);
        std::error_code stays;
        // The error code overload does not throw, so a missing file shows up as a failed
        // comparison with its reason. The 2000 bytes are those of the fixture's file, which shows
        // that the ordinary content stayed as well.
        EXPECT_EQ(fs::file_size(support + "/state", stays), 2000u) << stays.message();
        EXPECT_EQ(testing::readFile(support + "/a/b/disk/data.bin"), "tmpfs");
        EXPECT_EQ(testing::readFile(support + "/a/b/shared/precious.txt"), "keep");
        // No partly moved folder under the leftover's name either.
        EXPECT_FALSE(fs::exists(platform::homeTrash().files + "/Fixture"));
    });
}

// Gone before its turn, whoever found it so: removed, named apart, and freeing nothing.
TEST_F(UninstallExecutorTest, WhatWasGoneBeforeItsTurnFreesNothingWhoeverFoundItGone) {
    testing::offMainThread([&] {
        AppResource agent =
            resource(system_.path("Library/LaunchAgents/com.example.fixture.agent.plist"),
                     Kind::launchAgent, 5000);
        // Marks the agent as work for the helper. Its file does exist on disk, so the finding that
        // it is gone can come from nowhere but the helper's reply.
        agent.requiresPrivilege = true;
        app_.resources = {
            resource(home_.path("Library/Caches/com.example.fixture.missing"), Kind::cache, 300),
            agent};
        int asked = 0;
        // The helper finds the agent gone by the time it looks.
        const UninstallationReport report =
            executor([&](platform::IpcMethod, const platform::IpcBytes& payload,
                         std::chrono::milliseconds) -> platform::IpcReply {
                ++asked;
                AppsFileRemovalResponse response;
                response.requestID = AppsFileRemovalRequest::decode(payload).requestID;
                response.outcome = AppsFileRemovalResponse::Outcome::rejectedFileMissing;
                return response.encode();
            }).run(app_, UninstallationIntent::uninstall(), {bundle_});
        ASSERT_EQ(report.outcomes.size(), 2u);
        // One request, for the agent. The missing cache was noticed by the executor itself and
        // needed no helper.
        EXPECT_EQ(asked, 1);
        for (const auto& outcome : report.outcomes) {
            EXPECT_EQ(outcome.result, Result::removed()) << outcome.resource.url.path();
            // Both ways of finding an entry gone end in the same outcome: removed, with this flag
            // to tell it from a removal made by the run.
            EXPECT_TRUE(outcome.alreadyGone) << outcome.resource.url.path();
        }
        // Neither the 300 nor the 5000 bytes are credited, since this run freed nothing.
        EXPECT_EQ(report.bytesReclaimed, 0);
    });
}

TEST_F(UninstallExecutorTest, ABundleAmongProtectedContentStays) {
    testing::offMainThread([&] {
        // The user's documents are protected, whatever lies there.
        const std::string documents =
            testing::writeAppBundle(scopedHome_.path(), "Documents/Kept.app",
                                    testing::infoWithIdentifier("com.example.kept"));
        ApplicationModel kept = app_;
        kept.url = platform::FileURL(documents, true);
        // With no leftovers, the one outcome below has to be the bundle's.
        kept.resources.clear();
        const auto report = executor().run(kept, UninstallationIntent::uninstall(), {});
        ASSERT_EQ(report.outcomes.size(), 1u);
        // The bundle goes through the same protection as a leftover: being the application to
        // uninstall does not override where it lies.
        EXPECT_EQ(report.outcomes[0].result, Result::skippedSoftReject());
        EXPECT_EQ(report.bytesReclaimed, 0);
        EXPECT_TRUE(fs::exists(documents));
    });
}

TEST_F(UninstallExecutorTest, AResetTouchesOnlyItsKindsAndNeverTheBundle) {
    testing::offMainThread([&] {
        // Appended last, behind four resources of other kinds, so the two outcomes below also show
        // that filtering keeps the order of the list.
        app_.resources.push_back(
            resource(home_.path("Library/Caches/com.example.fixture.tmp"), Kind::temp, 1));
        home_.file("Library/Caches/com.example.fixture.tmp").size(1);
        const UninstallationReport report = executor().run(
            app_, UninstallationIntent::reset(UninstallationIntent::ResetScope::cachesOnly), {});
        // A caches-only reset picks the cache and the temp entry out of six resources. The others
        // are left out of the report altogether, and so is the bundle, which an uninstall would
        // have added.
        ASSERT_EQ(report.outcomes.size(), 2u);
        EXPECT_EQ(report.outcomes[0].resource.kind, Kind::cache);
        EXPECT_EQ(report.outcomes[1].resource.kind, Kind::temp);
        EXPECT_TRUE(fs::exists(bundle_));
        EXPECT_TRUE(fs::exists(home_.path("Library/Preferences/com.example.fixture.plist")));

        // The counterpart: with no resources at all, an uninstall still acts on the bundle.
        ApplicationModel bare = app_;
        bare.resources.clear();
        const auto onlyBundle = executor().run(bare, UninstallationIntent::uninstall(), {});
        ASSERT_EQ(onlyBundle.outcomes.size(), 1u);
        EXPECT_EQ(onlyBundle.outcomes[0].resource.url.path(), bundle_);
    });
}

TEST_F(UninstallExecutorTest, ExcludedPathsAreLeftAlone) {
    testing::offMainThread([&] {
        const std::string prefs = home_.path("Library/Preferences/com.example.fixture.plist");
        // The set may name the bundle as well as a resource, and both are honoured in the same
        // way.
        const auto report =
            executor().run(app_, UninstallationIntent::uninstall(), {prefs, bundle_});
        // Six entries less the two excluded. An excluded path gets no outcome at all, unlike the
        // shared container, which is skipped but still reported and is among these four.
        ASSERT_EQ(report.outcomes.size(), 4u);
        for (const auto& outcome : report.outcomes)
            EXPECT_NE(outcome.resource.url.path(), prefs);
        EXPECT_TRUE(fs::exists(prefs));
        EXPECT_TRUE(fs::exists(bundle_));
    });
}

}  // namespace
}  // namespace brivane
