/*
 * Checks how the client turns a request to trash or inspect a path into an outcome, and when it
 * settles the matter without calling the helper at all. Three kinds of far end are used: a
 * scripted transport that records each call, a listener that never answers, and a real daemon on a
 * socket in a temporary directory. The client first examines the path itself, so a test that wants
 * the helper to be reached must create the target beforehand. The call count of the scripted
 * helper shows whether a request went out. Test bodies run through offMainThread, because the
 * client refuses the main thread.
 */
#include "applications/uninstall/privileged_file_remover_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "applications/uninstall/off_main_thread.h"
#include "helper/daemon/privileged_helper_daemon.h"
#include "helper/model/apps_directory_inspection.h"
#include "platform/fs/held_entry.h"
#include "platform/ipc_test_support.h"
#include "scan/execution_mode.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Outcome = AppsFileRemovalResponse::Outcome;
using Result = UninstallationOutcome::ResourceResult;
using Answer = PrivilegedTrashAnswer::Case;
using platform::IpcMethod;
using platform::IpcReply;

// Answers each call from a script, keeping what was asked.
struct ScriptedHelper {
    // Looked up at the time of each call, so a test may replace it after the transport was made.
    // Tests that expect no call leave it empty, and calling an empty std::function throws.
    std::function<IpcReply(IpcMethod, const AppsFileRemovalRequest&)> answer;
    int calls = 0;
    std::vector<AppsFileRemovalRequest> requests;

    // The returned function holds a pointer to this object, so the helper must outlive every
    // client built on it. Here it is a fixture member and the clients are locals of the test
    // bodies.
    AppsHelperTransport transport() {
        return
            [this](IpcMethod method, const platform::IpcBytes& payload, std::chrono::milliseconds) {
                // Counted before the answer runs, so a call whose answer throws is counted too.
                ++calls;
                AppsFileRemovalRequest request;
                if (method == IpcMethod::trashFile)
                    request = AppsFileRemovalRequest::decode(payload);
                // Pushed for other methods as well, with a request left at its defaults, so there
                // is one entry per call and back() belongs to the latest one.
                requests.push_back(request);
                return answer(method, request);
            };
    }
};

// Repeats the ID of the request, because the client treats a reply with another ID as no usable
// answer, whatever outcome it holds.
IpcReply respond(const AppsFileRemovalRequest& request, Outcome outcome,
                 std::optional<std::string> trashed = {}) {
    AppsFileRemovalResponse response;
    response.requestID = request.requestID;
    response.outcome = outcome;
    response.trashedURL = std::move(trashed);
    return response.encode();
}

class PrivilegedClientTest : public ::testing::Test {
  protected:
    // The owner ends up in the reason sent to the helper; passing nullopt gives the reason
    // "uninstall:?". The flag for privilege is set by hand after make.
    AppResource resourceAt(const std::string& path,
                           std::optional<std::string> owner = "com.example.tool") {
        AppResource resource = AppResource::make(
            platform::FileURL(path), AppResource::Kind::launchAgent, ApplicationGroupType::other, 5,
            AppResource::Source::fts(), std::move(owner));
        resource.requiresPrivilege = true;
        return resource;
    }

    testing::ScopedHome home_;
    testing::ScopedSystemRoot root_;
    // Built from root_, so it must stay declared after it: members are initialised in the order of
    // declaration.
    testing::FixtureTree tree_{root_.path()};
    ScriptedHelper helper_;
};

TEST_F(PrivilegedClientTest, RefusedPathsAreAnsweredLocallyWithoutAConnection) {
    testing::offMainThread([&] {
        const std::string denied = tree_.path("Library/PrivilegedHelperTools/com.example.helper");
        // The file is really there, so the refusal comes from the denylist and not from a missing
        // entry, which would count as removed.
        tree_.file("Library/PrivilegedHelperTools/com.example.helper").size(10);
        tree_.folder("Library/LaunchAgents");
        tree_.file("Library/LaunchAgents/file.plist").size(10);
        tree_.file("elsewhere/agent.plist").size(10);
        // A link on the way to the entry, and ".." after it.
        const std::string escape = tree_.path("Library/LaunchAgents/hop/agent.plist");
        tree_.symlink("Library/LaunchAgents/hop", tree_.path("elsewhere"));
        // A link to itself never resolves to a place, yet the case below expects the same answer
        // as for a link that leads out of the folder.
        tree_.symlink("Library/LaunchAgents/loop", tree_.path("Library/LaunchAgents/loop"));
        const PrivilegedFileRemoverClient client(10, helper_.transport());

        // One path put through both entry points: trashPath gives the bare outcome, while
        // trashResource gives the result and the detail text. No detail here means that only the
        // start of the text is compared.
        struct Case {
            std::string path;
            Outcome trashPath;
            UninstallationOutcome::ResourceResult result;
            std::optional<std::string> detail;
        };
        const std::vector<Case> cases = {
            {tree_.path("Library/LaunchAgents/missing.plist"), Outcome::rejectedFileMissing,
             Result::removed(), "Already gone."},
            {denied, Outcome::rejectedInDenylist, Result::failed("policy: rejectedInDenylist"),
             "Helper refused this path on safety grounds."},
            {escape, Outcome::rejectedSymlinkEscape,
             Result::failed("policy: rejectedSymlinkEscape"),
             "Helper refused this path on safety grounds."},
            {tree_.path("Library/LaunchAgents/loop/x"), Outcome::rejectedSymlinkEscape,
             Result::failed("policy: rejectedSymlinkEscape"),
             "Helper refused this path on safety grounds."},
            {home_.dir().write("Library/Preferences/x.plist", "x"), Outcome::rejectedNotInAllowlist,
             Result::failed("policy: rejectedNotInAllowlist"),
             "Helper refused this path on safety grounds."},
            // Under a file: an error, never "already gone".
            {tree_.path("Library/LaunchAgents/file.plist/x"), Outcome::failedIOError,
             Result::failed("unresolvable path"), std::nullopt},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(client.trashPath(c.path, "leftover:orphans"), c.trashPath);
            const UninstallationOutcome outcome = client.trashResource(resourceAt(c.path));
            EXPECT_EQ(outcome.result, c.result);
            if (c.detail)
                EXPECT_EQ(outcome.detail, c.detail);
            else
                EXPECT_TRUE(outcome.detail &&
                            outcome.detail->starts_with("The path could not be resolved"));
        }
        // A resource's path is standardised; a path sent as such is taken as written.
        EXPECT_EQ(client.trashPath(tree_.path("Library/LaunchAgents/hop/../file.plist"), "r"),
                  Outcome::rejectedNotInAllowlist);
        // Six cases asked twice and the path with ".." asked once make 13 questions, and none of
        // them reached the transport.
        EXPECT_EQ(helper_.calls, 0);

        // The refusal names the path as it was sent, never where the link leads.
        AppsFileRemovalRequest request;
        request.targetPath = escape;
        // The answer is made up locally but must look like one from the helper, with the ID of the
        // request in it.
        const auto sent = client.send(request);
        EXPECT_EQ(sent.response.requestID, request.requestID);
        EXPECT_EQ(sent.response.resolvedPath, escape);
    });
}

TEST_F(PrivilegedClientTest, EveryReplyOfTheHelperMapsToOneOutcome) {
    testing::offMainThread([&] {
        const std::string target = tree_.path("Library/LaunchAgents/com.example.tool.plist");
        // Must exist, or the client would answer "Already gone." by itself and no case below would
        // reach its scripted reply.
        tree_.file("Library/LaunchAgents/com.example.tool.plist").size(10);
        struct Case {
            const char* name;
            std::function<IpcReply(const AppsFileRemovalRequest&)> reply;
            UninstallationOutcome::ResourceResult result;
            std::optional<std::string> detail;
            Outcome trashPath;
            std::optional<Answer> answer = std::nullopt;  // none: as trashPath's outcome says
        };
        using platform::IpcError;
        // The cases fall into two groups. When the helper gives a verdict on the file, the result
        // is removed or failed. When there is no usable verdict, be it a lost, foreign or
        // unreadable reply or a user who may not ask, the result is requiresPrivilege, and
        // trashPath, which has no such value, reports failedIOError.
        const std::vector<Case> cases = {
            {"ok", [](const auto& r) { return respond(r, Outcome::ok, "/trash/files/x"); },
             Result::removed(), "Trashed at /trash/files/x", Outcome::ok},
            {"ok without a place", [](const auto& r) { return respond(r, Outcome::ok); },
             Result::removed(), std::nullopt, Outcome::ok},
            {"missing", [](const auto& r) { return respond(r, Outcome::rejectedFileMissing); },
             Result::removed(), "Already gone.", Outcome::rejectedFileMissing},
            {"version",
             [](const auto& r) { return respond(r, Outcome::rejectedUnsupportedVersion); },
             Result::failed("helper version mismatch"),
             "Privileged helper protocol version is incompatible. Reinstall the app to update the "
             "helper.",
             Outcome::rejectedUnsupportedVersion},
            {"io", [](const auto& r) { return respond(r, Outcome::failedIOError); },
             Result::failed("helper IO error"), std::nullopt, Outcome::failedIOError},
            // Another file than the one examined was in its place: told as the check here
            // tells it, never as an IO error.
            {"changed since it was examined",
             [](const auto& r) {
                 // Carries the same outcome as a plain IO error; the flag alone makes the client
                 // report a change, so both fields have to be read.
                 AppsFileRemovalResponse response;
                 response.requestID = r.requestID;
                 response.outcome = Outcome::failedIOError;
                 response.changedSinceExamined = true;
                 return IpcReply(response.encode());
             },
             Result::failed("changed since it was checked"),
             target + " changed since it was examined. It was not moved.", Outcome::failedIOError,
             Answer::changed},
            {"policy", [](const auto& r) { return respond(r, Outcome::rejectedInDenylist); },
             Result::failed("policy: rejectedInDenylist"),
             "Helper refused this path on safety grounds.", Outcome::rejectedInDenylist},
            {"another request's reply",
             [](const auto&) {
                 // A request made afresh has an ID of its own, so this reply says ok for something
                 // the client never asked. Taking it at its word would report a file as trashed
                 // that is still there.
                 AppsFileRemovalRequest other;
                 return respond(other, Outcome::ok);
             },
             Result::requiresPrivilege(), "Helper unavailable: response does not match the request",
             Outcome::failedIOError},
            {"empty", [](const auto&) { return IpcReply(platform::IpcBytes{}); },
             Result::requiresPrivilege(), "Helper unavailable: empty response",
             Outcome::failedIOError},
            {"nothing", [](const auto&) { return IpcReply(std::monostate{}); },
             Result::requiresPrivilege(), "Helper unavailable: empty response",
             Outcome::failedIOError},
            {"error",
             [](const auto&) {
                 return IpcReply(platform::IpcRemoteError{"com.brivane.apps.privileged-helper", -1,
                                                          "Decode failure: x"});
             },
             Result::requiresPrivilege(), "Helper unavailable: Decode failure: x",
             Outcome::failedIOError},
            // The user is no administrator: said as such, never as an IO error.
            {"not an administrator",
             [](const auto&) {
                 // The code counts together with the domain: -7 from the helper's own domain means
                 // that an administrator is needed, while the same -7 from elsewhere, in the next
                 // case, is an ordinary error whose message is passed on.
                 return IpcReply(platform::IpcRemoteError{"com.brivane.apps.privileged-helper", -7,
                                                          "Only an administrator may move it."});
             },
             Result::requiresPrivilege(),
             "An administrator is needed to move this item to the Trash.", Outcome::failedIOError,
             Answer::administratorNeeded},
            {"another domain's -7",
             [](const auto&) {
                 return IpcReply(platform::IpcRemoteError{"elsewhere", -7, "no"});
             },
             Result::requiresPrivilege(), "Helper unavailable: no", Outcome::failedIOError},
            {"garbage",
             [](const auto&) {
                 // Bytes arrive but do not decode as a response. The detail then includes the
                 // decoder's own words, so the loop below checks only how it starts.
                 return IpcReply(platform::IpcBytes{'{', '}'});
             },
             Result::requiresPrivilege(), std::nullopt, Outcome::failedIOError},
            {"wrong kind", [](const auto&) { return IpcReply(std::int64_t{2}); },
             Result::requiresPrivilege(), "Helper proxy unavailable.", Outcome::failedIOError},
            {"silent",
             [](const auto&) -> IpcReply { throw IpcError(IpcError::Kind::timedOut, "late"); },
             Result::requiresPrivilege(), "Helper timed out after 10.0s.", Outcome::failedIOError},
            {"not root",
             [](const auto&) -> IpcReply {
                 // Connection errors are thrown rather than returned. The client must catch them
                 // and put their text in the detail, as nothing in the loop would.
                 throw IpcError(IpcError::Kind::serverNotTrusted, "The server is not root.");
             },
             Result::requiresPrivilege(), "Helper unavailable: The server is not root.",
             Outcome::failedIOError},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Captures the case by reference, which holds because the function is replaced in the
            // next round and is not called after the loop.
            helper_.answer = [&](IpcMethod, const AppsFileRemovalRequest& r) { return c.reply(r); };
            const PrivilegedFileRemoverClient client(10, helper_.transport());
            const UninstallationOutcome outcome =
                client.trashResource(resourceAt(target, std::nullopt));
            EXPECT_EQ(outcome.result, c.result);
            // A missing detail in the table has two meanings. For a removed or failed result, as
            // in "ok without a place" and "io", the outcome must really have none. For
            // requiresPrivilege, as in "garbage", the text exists and only its start is known.
            if (c.detail || outcome.result.kind != Result::Case::requiresPrivilege)
                EXPECT_EQ(outcome.detail, c.detail);
            else
                EXPECT_TRUE(outcome.detail &&
                            outcome.detail->starts_with("Helper unavailable: decode failed: "));
            EXPECT_EQ(helper_.requests.back().reason, "uninstall:?");
            EXPECT_EQ(helper_.requests.back().targetPath, target);
            EXPECT_EQ(helper_.requests.back().protocolVersion, 2);
            // The second of three calls per case. A reason given by the caller goes out unchanged,
            // unlike the one trashResource builds from the owner.
            EXPECT_EQ(client.trashPath(target, "leftover:installers"), c.trashPath);
            EXPECT_EQ(helper_.requests.back().reason, "leftover:installers");
            // Derives the answer from the outcome where the table names none: the version
            // mismatch, for example, is neither ok, missing nor an IO error, so it falls through
            // to refused. Only the changed file and the missing administrator need a value of
            // their own, since both share failedIOError with real failures.
            const Answer expected = c.answer                     ? *c.answer
                                    : c.trashPath == Outcome::ok ? Answer::moved
                                    : c.trashPath == Outcome::rejectedFileMissing
                                        ? Answer::alreadyGone
                                    : c.trashPath == Outcome::failedIOError ? Answer::failed
                                                                            : Answer::refused;
            EXPECT_EQ(client.trashEntry(target, "extension").kind, expected);
        }
    });
}

TEST_F(PrivilegedClientTest, TheHelperIsToldWhichFileWasExamined) {
    testing::offMainThread([&] {
        const auto identity = [](const std::string& path) {
            const std::optional<platform::EntryIdentity> found = platform::entryIdentityAt(path);
            // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
            // cannot be used in a lambda that returns one. That is also why an empty identity
            // stands in below.
            EXPECT_TRUE(found && found->isMarked()) << path;
            return found.value_or(platform::EntryIdentity{});
        };
        const auto entry = [](const platform::EntryIdentity& id) {
            return std::optional<platform::EntryIdentity>(id);
        };
        // Says ok but moves nothing, so the target stays in place and can be sent a second time
        // with the same identity.
        helper_.answer = [](IpcMethod, const AppsFileRemovalRequest& r) {
            return respond(r, Outcome::ok);
        };
        const PrivilegedFileRemoverClient client(10, helper_.transport());
        const std::string target = tree_.path("Library/LaunchAgents/com.example.tool.plist");
        tree_.file("Library/LaunchAgents/com.example.tool.plist").size(10);
        const platform::EntryIdentity examined = identity(target);

        // What the caller examined, or else what the pre-check found, goes with the request,
        // with the marks that tell a file made in its place.
        EXPECT_EQ(client.trashEntry(target, "extension", entry(examined)).kind, Answer::moved);
        EXPECT_EQ(helper_.requests.back().expectedIdentity, examined);
        // No identity is passed here, so the one in the request comes from the client's own look
        // at the path. It equals examined because the file has not been touched.
        EXPECT_EQ(client.trashPath(target, "extension"), Outcome::ok);
        EXPECT_EQ(helper_.requests.back().expectedIdentity, examined);

        // A link that leads nowhere is there: it goes to the helper, as the link.
        const std::string dangling = tree_.path("Library/LaunchAgents/Gone.plist");
        tree_.symlink("Library/LaunchAgents/Gone.plist", tree_.path("nowhere"));
        EXPECT_EQ(client.trashPath(dangling, "leftover:orphans"), Outcome::ok);
        EXPECT_EQ(helper_.requests.back().targetPath, dangling);
        EXPECT_EQ(helper_.requests.back().expectedIdentity, identity(dangling));

        // Deleted and made again since it was examined: the new file may well have the
        // old inode, never its generation. Refused here, nothing sent.
        const int before = helper_.calls;
        std::filesystem::remove(target);
        // Same path and same size as before, so neither can give the change away; only the
        // identity does.
        tree_.file("Library/LaunchAgents/com.example.tool.plist").size(10);
        EXPECT_EQ(client.trashEntry(target, "extension", entry(examined)).kind, Answer::changed);
        EXPECT_EQ(helper_.calls, before);

        // Swapped for a link since the caller judged it: refused here, nothing sent.
        std::filesystem::rename(target, target + ".aside");
        tree_.symlink("Library/LaunchAgents/com.example.tool.plist", tree_.path("nowhere"));
        const int sent = helper_.calls;
        const PrivilegedTrashAnswer changed =
            client.trashEntry(target, "extension", entry(examined));
        EXPECT_EQ(changed.kind, Answer::changed);
        // The bare outcome is the same as for an IO error, so a caller that must tell the two
        // apart needs the kind.
        EXPECT_EQ(changed.outcome, Outcome::failedIOError);
        const UninstallationOutcome outcome =
            client.trashResource(resourceAt(target), entry(examined));
        EXPECT_EQ(outcome.result, Result::failed("changed since it was checked"));
        // The wording differs from the case where the helper finds the change: "changed after it
        // was checked" here, "changed since it was examined" there. The result is the same for
        // both.
        EXPECT_EQ(outcome.detail, target + " changed after it was checked. It was not moved.");
        EXPECT_EQ(helper_.calls, sent);
    });
}

TEST_F(PrivilegedClientTest, DryRunHandsNothingToTheHelper) {
    testing::offMainThread([&] {
        const std::string target = tree_.path("Library/LaunchAgents/com.example.tool.plist");
        // Dry run still validates the path, so the file must exist for the answer to be the
        // dry-run text and not "Already gone."
        tree_.file("Library/LaunchAgents/com.example.tool.plist").size(10);
        // Holds for the rest of the body, so each call below is made in dry-run mode.
        const ScopedExecutionMode dryRun(ExecutionMode::dryRun);
        const PrivilegedFileRemoverClient client(10, helper_.transport());
        const UninstallationOutcome outcome = client.trashResource(resourceAt(target));
        EXPECT_EQ(outcome.result, Result::removed());
        EXPECT_EQ(outcome.detail, "DRY-RUN: validated, not actually trashed.");
        // Reports ok as a real move would, so the outcome alone does not show that nothing
        // happened; the file still being there at the end does.
        EXPECT_EQ(client.trashPath(target, "extension"), Outcome::ok);
        // A path the helper would refuse is still refused.
        EXPECT_EQ(client.trashResource(resourceAt(tree_.path("Library/LaunchAgents"))).result,
                  Result::failed("policy: rejectedNotInAllowlist"));
        EXPECT_EQ(helper_.calls, 0);
        EXPECT_TRUE(std::filesystem::exists(target));
    });
}

TEST_F(PrivilegedClientTest, InspectionUsesTheReadPolicyAndItsOwnAnswer) {
    testing::offMainThread([&] {
        const std::string cache = tree_.path("System/Library/Caches/com.apple.x");
        tree_.file("System/Library/Caches/com.apple.x/a").size(10);
        // Fails the test if anything but an inspection gets through, which guards the trash
        // attempt below. The empty reply stands for an inspection without a result.
        helper_.answer = [](IpcMethod method, const AppsFileRemovalRequest&) -> IpcReply {
            EXPECT_EQ(method, IpcMethod::inspectDirectory);
            return platform::IpcBytes{};
        };
        // Declared before the client, whose transport writes to it by reference.
        std::optional<AppsDirectoryInspectionRequest> seen;
        const PrivilegedFileRemoverClient client(
            10, [&](IpcMethod method, const platform::IpcBytes& payload,
                    std::chrono::milliseconds wait) {
                EXPECT_EQ(method, IpcMethod::inspectDirectory);
                // No waits are passed to this client, so 4000 ms is its default for an inspection.
                EXPECT_EQ(wait, 4000ms);
                seen = AppsDirectoryInspectionRequest::decode(payload);
                AppsDirectoryInspectionResponse response;
                response.requestID = seen->requestID;
                response.outcome = AppsDirectoryInspectionResponse::Outcome::ok;
                // Deliberately unlike the folder, which holds one file of 10 bytes: getting 4096
                // back shows that the numbers come from the reply and not from a local count.
                response.totalSize = 4096;
                response.itemCount = 1;
                return IpcReply(response.encode());
            });
        EXPECT_EQ(client.inspectDirectory(cache, "systemcache:com.apple.x"),
                  std::make_pair(std::int64_t{4096}, std::int64_t{1}));
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->reason, "systemcache:com.apple.x");
        // The same folder may not be trashed.
        const PrivilegedFileRemoverClient refusing(10, helper_.transport());
        EXPECT_EQ(refusing.trashPath(cache, "extension"), Outcome::rejectedInDenylist);
        EXPECT_EQ(refusing.inspectDirectory(cache, "r"), std::nullopt);  // empty reply
        EXPECT_EQ(refusing.inspectDirectory(tree_.path("missing"), "r"), std::nullopt);
        // Of the three calls on this client only the first inspection went out. The trash attempt
        // was refused by the policy and the missing folder was settled locally.
        EXPECT_EQ(helper_.calls, 1);
    });
}

TEST_F(PrivilegedClientTest, NoHelperGivesNoVersionAtOnce) {
    testing::offMainThread([&] {
        // Nothing listens in this fresh directory, so connecting has to fail straight away.
        const testing::TempDir run;
        // A wait this long would fail the bound: only a call that never waited passes it,
        // however busy the machine.
        AppsHelperWaits waits;
        waits.version = 120s;
        const PrivilegedFileRemoverClient client(
            10, appsHelperSocketTransport({run.path(), ::geteuid()}), waits);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(client.queryHelperVersion(), std::nullopt);
        // Half of the 120 s wait set above, so a call that sat out its wait could not pass.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
    });
}

// Takes every request and never answers.
class SilentService final : public platform::IpcService {
  public:
    bool exportsMethod(IpcMethod) const override { return true; }
    void handle(IpcMethod, platform::IpcBytes, const platform::IpcPeer&,
                platform::IpcReplySender reply) override {
        // Guards held_ in case requests arrive on more than one thread.
        std::lock_guard guard(lock_);
        // Kept for as long as the service lives, so the sender is not destroyed when handle
        // returns, which could end the client's wait early.
        held_.push_back(std::move(reply));
    }

  private:
    std::mutex lock_;
    std::vector<platform::IpcReplySender> held_;
};

TEST_F(PrivilegedClientTest, ASilentHelperTimesOutAtTheTrashWait) {
    testing::offMainThread([&] {
        const std::string target = tree_.path("Library/LaunchAgents/com.example.tool.plist");
        tree_.file("Library/LaunchAgents/com.example.tool.plist").size(10);
        const testing::TempDir run;
        ::chmod(run.path().c_str(), 0755);
        auto configuration =
            platform::ipc_test::configurationFor(run.path(), platform::ipc_test::selfRequirement());
        // The client's transport is given just the directory and the expected user, so the
        // listener must use the service name that the transport looks for.
        configuration.serviceName = std::string(AppsPrivilegedOperationXPC::serviceName);
        platform::IpcListener listener(configuration, std::make_shared<SilentService>());
        listener.resume();
        AppsHelperWaits waits;
        // Short, so that the test ends soon, and it shows up in the detail below: 300 ms is told
        // as 0.3s.
        waits.trash = 300ms;
        waits.version = 300ms;
        const PrivilegedFileRemoverClient client(
            10, appsHelperSocketTransport({run.path(), ::geteuid()}), waits);
        const auto began = std::chrono::steady_clock::now();
        const UninstallationOutcome outcome = client.trashResource(resourceAt(target));
        const auto waited = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(outcome.result, Result::requiresPrivilege());
        EXPECT_EQ(outcome.detail, "Helper timed out after 0.3s.");
        // The lower bound proves that the client did wait. An early failure would also give
        // requiresPrivilege, but sooner than 300 ms.
        EXPECT_GE(waited, 300ms);
        EXPECT_LT(waited, 30s);  // the helper never answers: only the wait ends it
        // A version query that times out gives the same nullopt as having no helper at all.
        EXPECT_EQ(client.queryHelperVersion(), std::nullopt);
        // Called without a client, so no waits are known and the text falls back to the default of
        // 10.0s.
        EXPECT_EQ(PrivilegedFileRemoverClient::makeOutcome(
                      resourceAt(target),
                      {PrivilegedFileRemoverClient::SendResult::Case::timeout, {}, {}})
                      .detail,
                  "Helper timed out after 10.0s.");
        listener.invalidate();
    });
}

// The real helper's apps service on a socket of its own, over the test's system root.
class RealHelperTest : public PrivilegedClientTest {
  protected:
    // Starts the daemon inside the test process, which is therefore both helper and client; that
    // is why the client requirement is the test's own. GTEST_SKIP leaves SetUp early, so daemon_
    // can still be null afterwards.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper trashes only for an administrator peer";
        ::chmod(run_.path().c_str(), 0755);
        PrivilegedHelperOptions options;
        options.clientRequirement = platform::ipc_test::selfRequirement().text();
        options.runDirectory = run_.path();
        options.runDirectoryOwner = ::geteuid();
        // run_ has already made the directory, and the daemon is told to use it as it is, with the
        // current user as its owner.
        options.createRunDirectory = false;
        AppsPrivilegedOperationService::Dependencies dependencies;
        dependencies.audit = [](std::string_view) {};
        options.appsService = std::make_shared<AppsPrivilegedOperationService>(dependencies);
        daemon_ = std::make_unique<PrivilegedHelperDaemon>(options);
        // A true value means failure here. The assertion leaves SetUp before resume, so a daemon
        // that could not be configured is never started.
        ASSERT_FALSE(daemon_->configure());
        daemon_->resume();
    }
    // Runs after a skipped SetUp too, when there is no daemon to stop, hence the check.
    void TearDown() override {
        if (daemon_)
            daemon_->invalidate();
    }

    // Declared before daemon_ so that it is destroyed after it: the socket's directory must last
    // as long as the daemon.
    testing::TempDir run_;
    std::unique_ptr<PrivilegedHelperDaemon> daemon_;
};

TEST_F(RealHelperTest, ARootOwnedFileGoesToTheTrashThroughTheHelper) {
    testing::offMainThread([&] {
        const std::string target = tree_.path("Library/LaunchAgents/com.example.tool.plist");
        tree_.file("Library/LaunchAgents/com.example.tool.plist").size(100);
        const PrivilegedFileRemoverClient client(
            10, appsHelperSocketTransport({run_.path(), ::geteuid()}));
        // The same number as the protocolVersion the client puts in its requests; a helper that
        // did not accept it would answer rejectedUnsupportedVersion.
        EXPECT_EQ(client.queryHelperVersion(), 2);
        const UninstallationOutcome outcome = client.trashResource(resourceAt(target));
        EXPECT_EQ(outcome.result, Result::removed());
        // Fatal, because the lines below dereference the detail.
        ASSERT_TRUE(outcome.detail);
        EXPECT_TRUE(outcome.detail->starts_with("Trashed at ")) << *outcome.detail;
        EXPECT_FALSE(std::filesystem::exists(target));
        // Cuts the prefix of 11 characters off the detail, so "Trashed at /trash/files/x" would
        // leave "/trash/files/x". With the check above, this shows that the file was moved and not
        // deleted.
        EXPECT_TRUE(
            std::filesystem::exists(outcome.detail->substr(std::string("Trashed at ").size())));
        // Gone now: answered locally.
        EXPECT_EQ(client.trashResource(resourceAt(target)).detail, "Already gone.");
    });
}

TEST_F(RealHelperTest, AHelperThatIsNotTheExpectedUserIsRefused) {
    testing::offMainThread([&] {
        const std::string target = tree_.path("Library/LaunchAgents/com.example.tool.plist");
        tree_.file("Library/LaunchAgents/com.example.tool.plist").size(100);
        // Expects the helper to run as the next user ID: the fixture runs only as user 0, so the
        // client looks for user 1 and finds 0.
        const PrivilegedFileRemoverClient client(
            10, appsHelperSocketTransport({run_.path(), ::geteuid() + 1}));
        const UninstallationOutcome outcome = client.trashResource(resourceAt(target));
        EXPECT_EQ(outcome.result, Result::requiresPrivilege());
        EXPECT_TRUE(outcome.detail && outcome.detail->starts_with("Helper unavailable: "));
        EXPECT_EQ(client.queryHelperVersion(), std::nullopt);
        // The refusal must come before anything is moved. The file passed the local check, so only
        // the wrong user stands between it and the Trash.
        EXPECT_TRUE(std::filesystem::exists(target));
    });
}

}  // namespace
}  // namespace brivane
