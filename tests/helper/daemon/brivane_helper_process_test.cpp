// Tests of the real brivane-helper executable, started as a child process with its
// sockets and system root in temporary folders.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <random>
#include <set>
#include <thread>

#include "helper/model/apps_directory_inspection.h"
#include "helper/model/apps_file_removal.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "platform/fs/held_entry.h"
#include "platform/core/unique_fd.h"
#include "platform/ipc/ipc_client.h"
#include "platform/ipc_test_support.h"
#include "platform/process/process_runner.h"
#include "platform/scoped_mount.h"
#include "support/helper_process.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"
#include "support/tree_snapshot.h"

extern char** environ;

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::IpcBytes;
using platform::IpcMethod;
using platform::IpcReply;

constexpr std::string_view kApps = "com.brivane.apps.privileged-helper";
constexpr std::string_view kPerformance = "com.brivane.performance.privileged-helper";

// Starts a program (the first argument names it) with its standard streams opened on
// the given files; -1 when it cannot be started.
pid_t spawn(std::vector<std::string> arguments, char* const* environment, const std::string& in,
            const std::string& out, const std::string& err) {
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

using testing::HelperProcess;

class BrivaneHelperProcessTest : public ::testing::Test {
  protected:
    BrivaneHelperProcessTest() {
#ifndef BRIVANE_HELPER_HAS_TEST_OPTIONS
        GTEST_SKIP() << "brivane-helper was built without its test options";
#endif
        ::chmod(run_.path().c_str(), 0755);
    }

    std::unique_ptr<HelperProcess> start(
        std::optional<std::string> requirement, const std::vector<std::string>& moreArguments = {},
        const std::map<std::string, std::optional<std::string>>& moreEnvironment = {}) {
        std::vector<std::string> arguments = {"--brivane-test-run-directory=" + run_.path(),
                                              "--brivane-test-system-root=" + root_.path()};
        arguments.insert(arguments.end(), moreArguments.begin(), moreArguments.end());
        std::map<std::string, std::optional<std::string>> environment = {
            {"BRIVANE_HELPER_CLIENT_REQUIREMENT", std::move(requirement)},
            {"HOME", home_.path()},
            {"XDG_DATA_HOME", std::nullopt}};
        environment.insert(moreEnvironment.begin(), moreEnvironment.end());
        return std::make_unique<HelperProcess>(BRIVANE_HELPER_EXECUTABLE, arguments, environment,
                                               log_);
    }

    // Waits until both sockets take connections; false when the helper ended instead.
    bool waitUntilServing(HelperProcess& process) {
        return process.waitUntilServing({socketPath(kApps), socketPath(kPerformance)});
    }

    std::string socketPath(std::string_view service) const {
        return run_.path() + "/" + std::string(service) + ".sock";
    }

    platform::IpcClient client(std::string_view service) const {
        return platform::IpcClient(run_.path(), std::string(service), {::geteuid()});
    }

    testing::TempDir run_;
    testing::TempDir root_;
    testing::TempDir home_;
    testing::TempDir logs_;
    const std::string log_ = logs_ / "helper.err";
};

TEST_F(BrivaneHelperProcessTest, TheNamedClientIsServedOnBothServices) {
    const std::string requirement = platform::ipc_test::selfRequirement().text();
    auto helper = start("  " + requirement + "\n");
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);

    EXPECT_EQ(client(kApps).call(IpcMethod::reportVersion, {}, 20s), IpcReply(std::int64_t{2}));

    const std::string target = root_.write("Library/Caches/com.example/old.cache", "bytes");
    const AppsFileRemovalRequest trash{platform::Uuid::random(), 2, target, "uninstall",
                                       platform::entryIdentityAt(target)};
    const auto removed = AppsFileRemovalResponse::decode(
        std::get<IpcBytes>(client(kApps).call(IpcMethod::trashFile, trash.encode(), 20s)));
    EXPECT_EQ(removed.outcome, AppsFileRemovalResponse::Outcome::ok);
    EXPECT_EQ(removed.trashedURL, home_.path() + "/.local/share/Trash/files/old.cache");
    EXPECT_TRUE(fs::exists(home_.path() + "/.local/share/Trash/info/old.cache.trashinfo"));
    EXPECT_FALSE(fs::exists(target));

    const AppsDirectoryInspectionRequest inspect{platform::Uuid::random(), 2,
                                                 root_.path() + "/Library/Caches/com.example",
                                                 "systemcache:com.example"};
    const auto measured = AppsDirectoryInspectionResponse::decode(
        std::get<IpcBytes>(client(kApps).call(IpcMethod::inspectDirectory, inspect.encode(), 20s)));
    EXPECT_EQ(measured.outcome, AppsDirectoryInspectionResponse::Outcome::ok);
    EXPECT_EQ(measured.itemCount, 0);

    // The performance service runs the service core: a health check reports protocol 2,
    // and a request it cannot read is still answered, with status 78.
    // The command path is the canonical one under the helper's system root.
    const PerformanceCommandRequest health{platform::Uuid::random(),
                                           PerformancePrivilegedOperation::helperHealthCheck(),
                                           root_.path() + "/usr/bin/true",
                                           {},
                                           false};
    const std::string encoded = PerformancePrivilegedOperationXPC::encode(health);
    const auto healthReply = PerformancePrivilegedOperationXPC::decodeResponse([&] {
        const auto bytes =
            std::get<IpcBytes>(client(kPerformance)
                                   .call(IpcMethod::executePrivilegedOperation,
                                         IpcBytes(encoded.begin(), encoded.end()), 20s));
        return std::string(bytes.begin(), bytes.end());
    }());
    EXPECT_EQ(healthReply.requestID, health.requestID);
    EXPECT_EQ(healthReply.terminationStatus, 0) << healthReply.standardError;
    ASSERT_TRUE(healthReply.helperMetadata.has_value());
    EXPECT_EQ(healthReply.helperMetadata->protocolVersion, 2);
    EXPECT_EQ(healthReply.standardOutput.rfind("helper-health-ok protocol=2 ", 0), 0u);

    const auto refused = PerformancePrivilegedOperationXPC::decodeResponse([&] {
        const auto bytes = std::get<IpcBytes>(
            client(kPerformance).call(IpcMethod::executePrivilegedOperation, {'{', '}'}, 20s));
        return std::string(bytes.begin(), bytes.end());
    }());
    EXPECT_EQ(refused.capability, PerformancePrivilegedCapability::invalid);
    EXPECT_EQ(refused.terminationStatus, 78);

    const std::string log = testing::readFile(log_);
    EXPECT_NE(log.find("[apps-helper] req=" + trash.requestID.string() +
                       " reason=uninstall "
                       "outcome=ok target=" +
                       target),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[apps-helper] inspect req=" + inspect.requestID.string()),
              std::string::npos);
    EXPECT_TRUE(helper->running());
}

TEST_F(BrivaneHelperProcessTest, AClientThatDoesNotMatchIsDisconnectedUnread) {
    auto otherDigest = platform::ipc_test::selfRequirement();
    otherDigest.executable->sha256 = std::string(64, 'f');
    auto otherExecutable = platform::ipc_test::selfRequirement();
    otherExecutable.executable = platform::PeerRequirement::Executable{
        BRIVANE_HELPER_EXECUTABLE,
        platform::toHex(*platform::sha256OfFile(BRIVANE_HELPER_EXECUTABLE).digest)};
    auto otherUser = platform::ipc_test::selfRequirement();
    otherUser.uids = {::geteuid() + 1};

    for (const auto& requirement : {otherDigest, otherExecutable, otherUser}) {
        auto helper = start(requirement.text());
        ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
        for (const auto service : {kApps, kPerformance}) {
            const platform::UniqueFd fd = platform::ipc_test::rawConnect(socketPath(service));
            ASSERT_TRUE(fd);
            const auto method =
                service == kApps ? IpcMethod::reportVersion : IpcMethod::executePrivilegedOperation;
            EXPECT_EQ(
                platform::ipc_test::sendAndObserve(
                    fd.get(), platform::encodeIpcRequestFrame(1, method, IpcBytes{0x7B, 0x7D})),
                "reset")
                << requirement.text();
            EXPECT_THROW(client(service).call(method, {}, 20s), platform::IpcError);
        }
        EXPECT_TRUE(helper->running());
        EXPECT_EQ(testing::readFile(log_), "");  // nothing is written about refused clients
        helper.reset();
        // Ended by a signal, the helper leaves its sockets; the next one replaces them.
        fs::remove(socketPath(kApps));
        fs::remove(socketPath(kPerformance));
    }
}

// Runs a copy of the peer client that any user may run, as another user through
// setpriv (with no supplementary groups), asking the helper's apps service its version.
class ProbeClient {
  public:
    ProbeClient() {
        ::chmod(folder_.path().c_str(), 0755);
        fs::copy_file(BRIVANE_TEST_PEER_CLIENT, path_);
        ::chmod(path_.c_str(), 0755);
    }

    const std::string& path() const { return path_; }
    std::string digest() const { return platform::toHex(*platform::sha256OfFile(path_).digest); }

    // "answered", or the client's error.
    std::string ask(const std::string& runDirectory, uid_t uid, gid_t gid) const {
        platform::ProcessRequest request;
        request.executable = "/usr/bin/setpriv";
        request.arguments = {"--reuid=" + std::to_string(uid),
                             "--regid=" + std::to_string(gid),
                             "--clear-groups",
                             path_,
                             runDirectory,
                             std::string(kApps),
                             std::to_string(static_cast<int>(IpcMethod::reportVersion))};
        request.environment = platform::minimalEnvironment();
        request.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        request.timeout = 30s;
        const auto result = platform::PosixProcessRunner().run(request);
        std::string output = result.standardOutput + result.standardError;
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output == "integer 2" ? "answered" : output;
    }

  private:
    testing::TempDir folder_;
    std::string path_ = folder_ / "brivane_test_peer_client";
};

bool canRunAsOtherUsers() {
    return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

TEST_F(BrivaneHelperProcessTest, AClientOfAnotherUserIsRefusedEvenWithTheRightExecutable) {
    if (!canRunAsOtherUsers())
        GTEST_SKIP() << "running a client as another user needs root and setpriv";
    const ProbeClient probe;
    platform::PeerRequirement requirement;
    requirement.uids = {::geteuid()};
    requirement.executable = platform::PeerRequirement::Executable{probe.path(), probe.digest()};
    auto helper = start(requirement.text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);

    EXPECT_EQ(probe.ask(run_.path(), ::geteuid(), ::getegid()), "answered");
    const std::string refused = probe.ask(run_.path(), 65534, 65534);
    EXPECT_NE(refused, "answered");
    EXPECT_NE(refused.find(std::string(kApps)), std::string::npos) << refused;
    EXPECT_TRUE(helper->running());
}

TEST_F(BrivaneHelperProcessTest, AGroupAdmitsItsMembersAndNobodyElse) {
    if (!canRunAsOtherUsers())
        GTEST_SKIP() << "running a client as another user needs root and setpriv";
    const passwd* member = ::getpwnam("nobody");
    const group* primary = member != nullptr ? ::getgrgid(member->pw_gid) : nullptr;
    if (member == nullptr || primary == nullptr || member->pw_uid == ::geteuid())
        GTEST_SKIP() << "this system has no account nobody with a group of its own";
    const uid_t memberUid = member->pw_uid;
    const gid_t groupId = primary->gr_gid;
    platform::PeerRequirement requirement;
    requirement.group = std::string(primary->gr_name);
    uid_t stranger = 54321;
    while (::getpwuid(stranger) != nullptr || ::getgrgid(stranger) != nullptr)
        ++stranger;

    const ProbeClient probe;
    auto helper = start(requirement.text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    struct Case {
        uid_t uid;
        gid_t gid;
        bool admitted;
    };
    const Case cases[] = {
        {memberUid, stranger, true},  // its account's group, whatever it runs with
        {stranger, groupId, true},    // running with the group's id
        {stranger, stranger, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.uid) + ":" + std::to_string(c.gid));
        EXPECT_EQ(probe.ask(run_.path(), c.uid, c.gid) == "answered", c.admitted);
    }
    // This test's own user is no member either.
    EXPECT_THROW(client(kApps).call(IpcMethod::reportVersion, {}, 20s), platform::IpcError);
    EXPECT_EQ(testing::readFile(log_), "");
}

TEST_F(BrivaneHelperProcessTest, ARequirementThatNamesNobodyAdmitsNobodyAndSaysSo) {
    const auto executableOnly = platform::ipc_test::selfRequirement();
    struct Case {
        std::string requirement;
        std::string line;
    };
    const Case cases[] = {
        {"exe=" + executableOnly.executable->path + " sha256=" + executableOnly.executable->sha256,
         "Brivane privileged helper admits no client: the client requirement names no uid or "
         "group.\n"},
        {"anchor apple generic",
         "Brivane privileged helper admits no client: the client requirement does not parse "
         "(\"anchor\" is not key=value).\n"},
    };
    for (const auto& c : cases) {
        auto helper = start(c.requirement);
        ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
        EXPECT_THROW(client(kApps).call(IpcMethod::reportVersion, {}, 20s), platform::IpcError);
        EXPECT_THROW(client(kApps).call(IpcMethod::reportVersion, {}, 20s), platform::IpcError);
        EXPECT_TRUE(helper->running());
        EXPECT_EQ(testing::readFile(log_), c.line);  // once, at start
        helper.reset();
        fs::remove(socketPath(kApps));
        fs::remove(socketPath(kPerformance));
    }
}

TEST_F(BrivaneHelperProcessTest, IdleConnectionsDoNotLockOutANewClient) {
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    std::vector<platform::UniqueFd> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(platform::ipc_test::rawConnect(socketPath(kApps)));
        ASSERT_TRUE(idle.back());
    }
    // Each is answered or turned away, in the order they came, so none is still on its way in
    // to take the new client's place; those taken in are idle again after their answer.
    int answered = 0;
    for (const auto& fd : idle) {
        answered += platform::ipc_test::sendAndObserve(
                        fd.get(),
                        platform::encodeIpcRequestFrame(1, IpcMethod::reportVersion, {})) == "data";
    }
    ASSERT_GT(answered, 0);
    ASSERT_LT(answered, 20);
    // Long enough for an idle connection to give up its place, far below the read time-out.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(client(kApps).call(IpcMethod::reportVersion, {}, 5s), IpcReply(std::int64_t{2}));
}

TEST_F(BrivaneHelperProcessTest, ACommandLeavesNothingRunningBehind) {
    // The command starts a grandchild in a session of its own and returns at once.
    const std::string pidFile = root_ / "grandchild.pid";
    root_.writeExecutable(
        "usr/bin/dscacheutil",
        "#!/bin/sh\nsetsid sleep 30 >/dev/null 2>&1 </dev/null &\necho $! > " + pidFile + "\n");
    root_.writeExecutable("usr/bin/killall", "#!/bin/sh\nexit 0\n");
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);

    const PerformanceCommandRequest flush{platform::Uuid::random(),
                                          PerformancePrivilegedOperation::flushDNS(),
                                          root_ / "usr/bin/dscacheutil",
                                          {"-flushcache"},
                                          false};
    const std::string encoded = PerformancePrivilegedOperationXPC::encode(flush);
    const auto bytes = std::get<IpcBytes>(client(kPerformance)
                                              .call(IpcMethod::executePrivilegedOperation,
                                                    IpcBytes(encoded.begin(), encoded.end()), 20s));
    const auto reply =
        PerformancePrivilegedOperationXPC::decodeResponse(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(reply.terminationStatus, 0) << reply.standardError;
    const pid_t grandchild = std::atoi(testing::readFile(pidFile).c_str());
    ASSERT_GT(grandchild, 1);
    // Ended and reaped by the time the reply is out.
    EXPECT_TRUE(::kill(grandchild, 0) != 0 && errno == ESRCH);
}

TEST_F(BrivaneHelperProcessTest, AMissingOrBlankRequirementStopsTheStart) {
    for (const auto& requirement :
         {std::optional<std::string>(), std::optional<std::string>("  \n")}) {
        auto helper = start(requirement);
        EXPECT_EQ(helper->waitForExit(30s), 78);
        EXPECT_EQ(testing::readFile(log_),
                  "Brivane privileged helper failed to start: Missing client code-signing "
                  "requirement.\n");
        EXPECT_TRUE(fs::is_empty(run_.path()));
    }
}

TEST_F(BrivaneHelperProcessTest, AccountFilesOthersCouldChangeStopTheStart) {
    testing::TestAccounts accounts;
    const std::string requirement = platform::ipc_test::selfRequirement().text();
    const std::string passwd = "--brivane-test-passwd-file=" + accounts.passwdPath();
    const std::string group = "--brivane-test-group-file=" + accounts.groupPath();

    auto helper = start(requirement, {passwd});
    EXPECT_EQ(helper->waitForExit(30s), 78);
    EXPECT_EQ(testing::readFile(log_),
              "Brivane privileged helper failed to start: The test account database needs both "
              "a passwd and a group file.\n");

    ASSERT_EQ(::chmod(accounts.groupPath().c_str(), 0664), 0);
    helper = start(requirement, {passwd, group});
    EXPECT_EQ(helper->waitForExit(30s), 78);
    EXPECT_EQ(testing::readFile(log_), "Brivane privileged helper failed to start: Account file " +
                                           accounts.groupPath() +
                                           " is not a private file of this user.\n");
    EXPECT_TRUE(fs::is_empty(run_.path()));
}

// Builds hostile input from valid requests: mutated bytes, wrong types, broken frames.
class Mutator {
  public:
    explicit Mutator(std::uint32_t seed, std::vector<std::string> paths)
        : random_(seed), paths_(std::move(paths)) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

    std::string jsonBody() {
        static const std::vector<std::string> values = {"null",
                                                        "true",
                                                        "0",
                                                        "-1",
                                                        "2",
                                                        "3",
                                                        "2.0",
                                                        "1e999",
                                                        "9223372036854775808",
                                                        "\"\"",
                                                        "\"x\"",
                                                        "[]",
                                                        "{}",
                                                        "[[[[[[[[[[]]]]]]]]]]",
                                                        "\"\\u0000\"",
                                                        "\"\\ud800\"",
                                                        "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"",
                                                        "\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\""};
        const auto value = [&] { return values[below(values.size())]; };
        const auto path = [&] {
            std::string p = paths_[below(paths_.size())];
            if (below(4) == 0)
                p += std::vector<std::string>{"/..", "/../..", "/.", "//x", "/\\u0000"}[below(5)];
            return "\"" + p + "\"";
        };
        std::string body = "{";
        body += "\"requestID\":" +
                (below(4) ? "\"" + platform::Uuid::random().string() + "\"" : value());
        body += ",\"protocolVersion\":" + (below(4) ? std::string("2") : value());
        body += ",\"targetPath\":" + (below(4) ? path() : value());
        body += ",\"reason\":" + (below(4) ? std::string("\"fuzz \\n reason=x\"") : value());
        if (below(3) == 0)
            body += ",\"operation\":{\"flushDNS\":{}},\"commandPath\":\"/usr/bin/true\"";
        body += "}";
        return mutate(body);
    }

    std::string mutate(std::string text) {
        const std::size_t rounds = below(4);
        for (std::size_t i = 0; i < rounds && !text.empty(); ++i) {
            const std::size_t at = below(text.size());
            switch (below(5)) {
                case 0:
                    text[at] = static_cast<char>(random_());
                    break;
                case 1:
                    text.erase(at, below(8) + 1);
                    break;
                case 2:
                    text.insert(at, 1, static_cast<char>(random_()));
                    break;
                case 3:
                    text.insert(at, text.substr(below(text.size()), below(16)));
                    break;
                default:
                    text.resize(at);
            }
        }
        return text;
    }

    // One connection's worth of bytes, and the call ids of the whole frames in it.
    IpcBytes connectionBytes(std::vector<std::uint32_t>& callIds, int& frames) {
        IpcBytes out;
        const std::size_t count = below(3) + 1;
        for (std::size_t i = 0; i < count; ++i, ++frames) {
            if (below(10) == 0) {  // raw noise
                for (std::size_t n = below(40); n > 0; --n)
                    out.push_back(static_cast<std::uint8_t>(random_()));
                continue;
            }
            const std::string body = jsonBody();
            const std::uint8_t code = below(8) == 0
                                          ? static_cast<std::uint8_t>(below(20))
                                          : std::vector<std::uint8_t>{1, 11, 12, 13}[below(4)];
            const auto callId = static_cast<std::uint32_t>(random_());
            IpcBytes frame =
                platform::encodeIpcFrame(callId, code, IpcBytes(body.begin(), body.end()));
            if (below(12) == 0)
                frame[below(4)] = static_cast<std::uint8_t>(random_());  // a lying length
            if (below(12) == 0)
                frame.resize(below(frame.size()));  // cut short
            callIds.push_back(callId);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }

  private:
    std::mt19937 random_;
    std::vector<std::string> paths_;
};

// Every byte the helper sends must be whole, well-formed reply frames for our calls.
void expectWellFormedReplies(const IpcBytes& received, const std::vector<std::uint32_t>& callIds,
                             bool apps, int& replies) {
    std::size_t at = 0;
    while (at < received.size()) {
        ASSERT_GE(received.size() - at, platform::kIpcFrameHeaderBytes) << "a partial header";
        const auto header = platform::decodeIpcFrameHeader(
            std::span<const std::uint8_t, platform::kIpcFrameHeaderBytes>(
                received.data() + at, platform::kIpcFrameHeaderBytes),
            8 * 1024 * 1024);
        ASSERT_TRUE(header);
        at += platform::kIpcFrameHeaderBytes;
        ASSERT_LE(header->payloadBytes, received.size() - at) << "a partial body";
        const auto reply = platform::decodeIpcReplyBody(
            header->code, std::span(received).subspan(at, header->payloadBytes));
        ASSERT_TRUE(reply) << "kind " << int(header->code);
        EXPECT_NE(std::find(callIds.begin(), callIds.end(), header->callId), callIds.end());
        if (const auto* data = std::get_if<IpcBytes>(&*reply); apps && data && !data->empty()) {
            // An apps reply decodes as one of the two responses.
            bool decodes = false;
            try {
                AppsFileRemovalResponse::decode(*data);
                decodes = true;
            } catch (const AppsCodingError&) {
            }
            try {
                AppsDirectoryInspectionResponse::decode(*data);
                decodes = true;
            } catch (const AppsCodingError&) {
            }
            EXPECT_TRUE(decodes) << std::string(data->begin(), data->end());
        } else if (data) {
            // Every performance request gets a reply that decodes, whatever its bytes.
            ASSERT_FALSE(data->empty());
            EXPECT_NO_THROW(PerformancePrivilegedOperationXPC::decodeResponse(
                std::string(data->begin(), data->end())));
        }
        at += header->payloadBytes;
        ++replies;
    }
}

TEST_F(BrivaneHelperProcessTest, HostileFramesLeaveTheHelperRunning) {
    for (int i = 0; i < 20; ++i)
        root_.write("Library/Caches/app" + std::to_string(i % 4) + "/f" + std::to_string(i), "x");
    root_.write("System/Library/Caches/com.apple.x/f", "x");
    fs::create_directory_symlink(home_.path(), root_.path() + "/Library/Caches/escape");
    std::vector<std::string> paths = {"/usr",
                                      "",
                                      "relative",
                                      root_.path(),
                                      root_.path() + "/Library/Caches",
                                      root_.path() + "/Library/Caches/escape",
                                      root_.path() + "/System/Library/Caches/com.apple.x"};
    for (int i = 0; i < 20; ++i)
        paths.push_back(root_.path() + "/Library/Caches/app" + std::to_string(i % 4) + "/f" +
                        std::to_string(i));

    // Admitted by who it is alone: the framing is under test, and a digest of the test
    // program for each of thousands of connections would only slow it down.
    auto helper = start("uid=" + std::to_string(::geteuid()));
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);

    Mutator mutator(20240517, paths);
    int frames = 0;
    int replies = 0;
    while (frames < 2500) {
        std::vector<std::uint32_t> callIds;
        const IpcBytes bytes = mutator.connectionBytes(callIds, frames);
        const auto service = mutator.below(3) == 0 ? kPerformance : kApps;
        const platform::UniqueFd fd = platform::ipc_test::rawConnect(socketPath(service));
        ASSERT_TRUE(fd) << "the helper stopped accepting after " << frames << " frames";
        ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd.get(), SHUT_WR);
        IpcBytes received;
        std::uint8_t buffer[65536];
        timeval timeout{20, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        for (;;) {
            const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                ASSERT_TRUE(got == 0 || errno == ECONNRESET) << "no end: " << errno;
                break;
            }
            received.insert(received.end(), buffer, buffer + got);
        }
        expectWellFormedReplies(received, callIds, service == kApps, replies);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(replies, 500);  // most hostile input still reaches the services
    EXPECT_TRUE(helper->running());
    EXPECT_EQ(client(kApps).call(IpcMethod::reportVersion, {}, 20s), IpcReply(std::int64_t{2}));
    EXPECT_TRUE(fs::exists(root_.path() + "/Library/Caches"));  // never trashed as a whole
}

// Peers that are other users: the test client, started as each of them through setpriv
// and admitted by the requirement, against a helper whose account database gives them
// homes in the temporary root.
class HelperPeerAuthorityTest : public BrivaneHelperProcessTest {
  protected:
    static constexpr uid_t kUser = 4301;           // alice, no administrator
    static constexpr uid_t kAdministrator = 4302;  // ann, in the administrators' group
    static constexpr const char* kSetpriv = "/usr/bin/setpriv";

    void SetUp() override {
        if (IsSkipped())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the peers are other users, started through setpriv";
        if (::access(kSetpriv, X_OK) != 0)
            GTEST_SKIP() << "needs " << kSetpriv << " to start the peers as other users";
        ::chmod(root_.path().c_str(), 0755);
        for (const auto& [name, uid] : {std::pair{"alice", kUser}, {"ann", kAdministrator}}) {
            const std::string home = root_.mkdir("home/" + std::string(name));
            ::chmod(home.c_str(), 0755);
            ASSERT_EQ(::chown(home.c_str(), uid, uid), 0);
            accounts_.addUser(name, uid, uid, home);
        }
        // The setting names the group; sudo, which exists too, does not count then.
        accounts_.addGroup("brivane-admins", 4400, {"ann"});
        accounts_.addGroup("sudo", 27, {"alice"});
        root_.writeExecutable(
            "bin/launchctl", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + launchctlLog_ + "\nexit 0\n");
        daemon_ = root_.write("Library/LaunchDaemons/com.example.daemon.plist", daemonContent_);
        other_ = root_.write("Library/LaunchDaemons/com.example.other.plist", plist("other"));
        for (const char* folder : {"Library", "Library/LaunchDaemons", "bin"})
            ::chmod((root_ / folder).c_str(), 0755);
    }

    static std::string plist(const std::string& label) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>Label</key><string>" +
               label + "</string></dict></plist>\n";
    }

    std::unique_ptr<HelperProcess> startFor(uid_t peer) { return startFor(std::vector{peer}); }
    std::unique_ptr<HelperProcess> startFor(std::vector<uid_t> peers) {
        const std::string client = fs::canonical(BRIVANE_TEST_PEER_CLIENT).string();
        platform::PeerRequirement requirement;
        requirement.uids = std::move(peers);
        requirement.executable = platform::PeerRequirement::Executable{
            client, platform::toHex(*platform::sha256OfFile(client).digest)};
        // Ended by a signal, a helper leaves its sockets; this one replaces them.
        fs::remove(socketPath(kApps));
        fs::remove(socketPath(kPerformance));
        return start(requirement.text(),
                     {"--brivane-test-passwd-file=" + accounts_.passwdPath(),
                      "--brivane-test-group-file=" + accounts_.groupPath()},
                     {{"BRIVANE_HELPER_ADMINISTRATOR_GROUP", "brivane-admins"}});
    }

    // What the client run as `uid` prints: the kind of reply, and its body.
    std::pair<std::string, std::string> ask(uid_t uid, std::string_view service, IpcMethod method,
                                            std::string_view request) {
        const std::string in = logs_.write("request", request);
        const std::string out = logs_ / "reply";
        const std::string client = fs::canonical(BRIVANE_TEST_PEER_CLIENT).string();
        const pid_t pid =
            spawn({kSetpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                   "--clear-groups", client, run_.path(), std::string(service),
                   std::to_string(static_cast<int>(method))},
                  environ, in, out, logs_ / "client.err");
        if (pid < 0)
            return {"spawn-failed", ""};
        ::waitpid(pid, nullptr, 0);
        const std::string printed = testing::readFile(out);
        const std::size_t end = printed.find('\n');
        if (end == std::string::npos)
            return {printed, ""};
        return {printed.substr(0, end), printed.substr(end + 1)};
    }

    PerformancePrivilegedResponse perform(uid_t uid, const PerformanceCommandRequest& request) {
        const auto [kind, body] = ask(uid, kPerformance, IpcMethod::executePrivilegedOperation,
                                      PerformancePrivilegedOperationXPC::encode(request));
        EXPECT_EQ(kind, "data") << body;
        try {
            return PerformancePrivilegedOperationXPC::decodeResponse(body);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << ": " << body;
            return {};
        }
    }

    // Naming the entry as the client examined it; by default as it is now.
    std::pair<std::string, std::string> trash(
        uid_t uid, const std::string& path,
        std::optional<platform::EntryIdentity> examined = std::nullopt) {
        if (!examined)
            examined = platform::entryIdentityAt(path);
        const AppsWireBytes request =
            AppsFileRemovalRequest{platform::Uuid::random(), 2, path, "uninstall:x", examined}
                .encode();
        return ask(uid, kApps, IpcMethod::trashFile, std::string(request.begin(), request.end()));
    }

    PerformanceCommandRequest launchctl(PerformancePrivilegedOperation operation,
                                        std::vector<std::string> arguments) const {
        return {platform::Uuid::random(), std::move(operation), root_.path() + "/bin/launchctl",
                std::move(arguments), false};
    }
    PerformanceCommandRequest bootout(const std::string& domain, const std::string& plist) const {
        return launchctl(PerformancePrivilegedOperation::launchctlBootout(domain, plist),
                         {"bootout", domain, plist});
    }
    PerformanceCommandRequest restore(const std::string& backup, const std::string& original,
                                      const std::string& domain) const {
        return launchctl(
            PerformancePrivilegedOperation::restoreLaunchdItem(backup, original, domain),
            {"bootstrap", domain, original});
    }

    // A copy as the application's backup store leaves it, in the user's home.
    std::string backupIn(const std::string& user, const std::string& name,
                         const std::string& content) const {
        return root_.write("home/" + user +
                               "/Library/Application Support/Brivane/Disabled Launch Items/"
                               "6F1D2C3B-0000-4000-8000-000000000001/" +
                               name,
                           content);
    }

    std::string launchctlLines() const {
        return fs::exists(launchctlLog_) ? testing::readFile(launchctlLog_) : std::string();
    }

    testing::TestAccounts accounts_;
    const std::string launchctlLog_ = logs_ / "launchctl.log";
    const std::string daemonContent_ = plist("com.example.daemon");
    std::string daemon_;
    std::string other_;
};

TEST_F(HelperPeerAuthorityTest, AnAdministratorActsOnTheSystem) {
    auto helper = startFor(kAdministrator);
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);

    const std::string leftover =
        root_.write("Library/LaunchAgents/com.example.left.plist", plist("left"));
    const auto [kind, body] = trash(kAdministrator, leftover);
    ASSERT_EQ(kind, "data") << body;
    EXPECT_EQ(AppsFileRemovalResponse::decode(AppsWireBytes(body.begin(), body.end())).outcome,
              AppsFileRemovalResponse::Outcome::ok);
    EXPECT_FALSE(fs::exists(leftover));

    PerformancePrivilegedResponse reply = perform(kAdministrator, bootout("system", daemon_));
    EXPECT_EQ(reply.terminationStatus, 0) << reply.standardError;
    EXPECT_FALSE(fs::exists(daemon_));
    reply = perform(
        kAdministrator,
        restore(backupIn("ann", "com.example.daemon.plist", daemonContent_), daemon_, "system"));
    EXPECT_EQ(reply.terminationStatus, 0) << reply.standardError;
    struct stat status {};
    ASSERT_EQ(::lstat(daemon_.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(launchctlLines(), "bootout system " + daemon_ +
                                    "\nenable system/com.example.daemon\nbootstrap system " +
                                    daemon_ + "\n");

    // Someone else is not admitted, whatever it asks for.
    EXPECT_EQ(trash(kUser, other_).first, "ipc-error");
    EXPECT_TRUE(helper->running());
}

TEST_F(HelperPeerAuthorityTest, AUserActsOnlyOnWhatIsItsOwn) {
    // The administrator takes a system service out first, so the helper holds its record.
    {
        auto helper = startFor(kAdministrator);
        ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
        ASSERT_EQ(perform(kAdministrator, bootout("system", daemon_)).terminationStatus, 0);
    }
    ASSERT_FALSE(fs::exists(daemon_));
    const std::string before = launchctlLines();

    auto helper = startFor(kUser);
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const std::string gui = "gui/" + std::to_string(kUser);
    const std::string agentContent = plist("com.example.agent");
    const std::string agent =
        root_.write("home/alice/Library/LaunchAgents/com.example.agent.plist", agentContent);

    // Trashing a system plist.
    const auto [kind, body] = trash(kUser, other_);
    EXPECT_EQ(kind, "error -7 com.brivane.apps.privileged-helper");
    EXPECT_EQ(body, "Only an administrator may move " + other_ + " to the Trash.");
    // Booting a system service out, directly or through the user's own domain, or by a
    // plist of the user's that could name any service.
    PerformancePrivilegedResponse reply = perform(kUser, bootout("system", other_));
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError, "Only an administrator may act on the system domain.");
    reply = perform(kUser, bootout(gui, other_));
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError, "Only an administrator may act on " + other_ + ".");
    reply = perform(kUser, bootout("system", agent));
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError,
              "Refusing to take a system-domain target from a user-writable plist.");
    // Restoring into a system folder, though the user holds a matching copy.
    const std::string copy = backupIn("alice", "com.example.daemon.plist", daemonContent_);
    for (const std::string& domain : {std::string("system"), gui}) {
        reply = perform(kUser, restore(copy, daemon_, domain));
        EXPECT_EQ(reply.terminationStatus, 78) << domain;
        EXPECT_TRUE(reply.standardError.starts_with("Only an administrator may act on "))
            << reply.standardError;
    }
    EXPECT_TRUE(fs::exists(other_));
    EXPECT_FALSE(fs::exists(daemon_));
    EXPECT_EQ(launchctlLines(), before);  // launchctl never ran for any of these

    // Its own agent, out of its own domain and back in.
    reply = perform(kUser, bootout(gui, agent));
    EXPECT_EQ(reply.terminationStatus, 0) << reply.standardError;
    EXPECT_FALSE(fs::exists(agent));
    reply = perform(
        kUser, restore(backupIn("alice", "com.example.agent.plist", agentContent), agent, gui));
    EXPECT_EQ(reply.terminationStatus, 0) << reply.standardError;
    struct stat status {};
    ASSERT_EQ(::lstat(agent.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kUser);
    EXPECT_EQ(launchctlLines(), before + "bootout " + gui + " " + agent + "\nenable " + gui +
                                    "/com.example.agent\nbootstrap " + gui + " " + agent + "\n");
    EXPECT_TRUE(helper->running());
}

// Another user's links under an allowed root: user A owns a folder in /Library/Caches
// and plants links in it, to a vendor's daemon, to user B's cache file, to a vendor's
// whole support folder, to nowhere, and to a folder that ".." then climbs out of. The
// administrator's helper must move only the entry named, and a non-administrator must
// learn nothing from the answers.
class HelperNamedEntryTest : public HelperPeerAuthorityTest {
  protected:
    static constexpr uid_t kOtherUser = 4303;  // bob, whose files user A aims at

    void SetUp() override {
        HelperPeerAuthorityTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string bobHome = root_.mkdir("home/bob");
        ASSERT_EQ(::chown(bobHome.c_str(), kOtherUser, kOtherUser), 0);
        accounts_.addUser("bob", kOtherUser, kOtherUser, bobHome);

        vendorDaemon_ = root_.write("Library/LaunchDaemons/com.vendor.daemon.plist", "daemon");
        root_.write("Library/Application Support/Vendor/data", "vendor data");
        root_.write("Library/Application Support/Vendor/sub/more", "more vendor data");
        root_.mkdir("Library/Preferences");
        const std::string bobCaches = root_.mkdir("Library/Caches/com.user-b");
        bobFile_ = root_.write("Library/Caches/com.user-b/x", "B's cache");
        secret_ = root_.write("root/secret/id_rsa", "key");
        ::chmod((root_ / "root/secret").c_str(), 0700);
        ASSERT_EQ(::symlink(secret_.c_str(), (bobCaches + "/peek").c_str()), 0);
        ASSERT_EQ(::lchown((bobCaches + "/peek").c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chown(bobFile_.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chown(bobCaches.c_str(), kOtherUser, kOtherUser), 0);
        ::chmod(bobCaches.c_str(), 0700);

        userA_ = root_.mkdir("Library/Caches/com.user-a");
        ASSERT_EQ(::chown(userA_.c_str(), kUser, kUser), 0);
        for (const auto& [name, target] : plantedLinks())
            plant(name, target);
        for (const char* folder : {"Library/Caches", "Library/Application Support",
                                   "Library/Application Support/Vendor", "Library/Preferences"})
            ::chmod((root_ / folder).c_str(), 0755);
    }

    // The links user A plants, by name, and where each points.
    std::vector<std::pair<std::string, std::string>> plantedLinks() const {
        return {{"daemon.plist", vendorDaemon_},
                {"cache", bobFile_},
                {"vendor", root_ / "Library/Application Support/Vendor"},
                {"Gone.plugin", root_ / "nowhere"},
                {"sub", root_ / "Library/Preferences"}};
    }

    void plant(const std::string& name, const std::string& target) const {
        const std::string link = userA_ + "/" + name;
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
        ASSERT_EQ(::lchown(link.c_str(), kUser, kUser), 0) << link;
    }

    // Everything under the root but user A's folder, byte for byte.
    testing::TreeSnapshot outsideUserA() const {
        return testing::TreeSnapshot::of(root_.path(), {"Library/Caches/com.user-a"});
    }

    std::string trashFiles() const { return home_.path() + "/.local/share/Trash/files"; }

    static platform::FileIdentity identityOf(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return {static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino)};
    }

    static AppsFileRemovalResponse removal(const std::pair<std::string, std::string>& reply) {
        EXPECT_EQ(reply.first, "data") << reply.second;
        try {
            return AppsFileRemovalResponse::decode(
                AppsWireBytes(reply.second.begin(), reply.second.end()));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << ": " << reply.second;
            return {};
        }
    }

    std::string vendorDaemon_;
    std::string bobFile_;
    std::string secret_;
    std::string userA_;
};

// The races of a few hundred rounds each, in CTest entries of their own.
class HelperNamedEntryRaces : public HelperNamedEntryTest {};
class HelperPutBackRaces : public HelperNamedEntryTest {};

TEST_F(HelperNamedEntryTest, AnAdministratorsTrashOfAPlantedLinkMovesTheLinkAlone) {
    auto helper = startFor(kAdministrator);
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    for (const auto& [name, target] : plantedLinks()) {
        SCOPED_TRACE(name);
        const testing::TreeSnapshot before = outsideUserA();
        const std::string link = userA_ + "/" + name;
        const AppsFileRemovalResponse reply = removal(trash(kAdministrator, link));
        EXPECT_EQ(reply.outcome, AppsFileRemovalResponse::Outcome::ok);
        EXPECT_EQ(reply.resolvedPath, link);
        ASSERT_EQ(reply.trashedURL, trashFiles() + "/" + name);
        // The link, dangling or not, lies in the Trash as the link; what it led to stays.
        EXPECT_TRUE(fs::is_symlink(*reply.trashedURL));
        EXPECT_EQ(fs::read_symlink(*reply.trashedURL), target);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_EQ(outsideUserA().differencesFrom(before), std::vector<std::string>{});
    }
    EXPECT_EQ(testing::readFile(vendorDaemon_), "daemon");
    EXPECT_EQ(testing::readFile(bobFile_), "B's cache");
}

TEST_F(HelperNamedEntryTest, APathThroughALinkOrUpwardsIsRefusedAndNamesOnlyWhatWasSent) {
    auto helper = startFor(kAdministrator);
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const testing::TreeSnapshot before = testing::TreeSnapshot::of(root_.path());
    using Outcome = AppsFileRemovalResponse::Outcome;
    const struct {
        std::string path;
        Outcome outcome;
    } cases[] = {
        // ".." after a planted link would land on B's file.
        {userA_ + "/sub/../Caches/com.user-b/x", Outcome::rejectedNotInAllowlist},
        {userA_ + "/vendor/data", Outcome::rejectedSymlinkEscape},
        {userA_ + "/vendor/sub", Outcome::rejectedSymlinkEscape},
        {userA_ + "/sub/../../Library/LaunchDaemons/com.vendor.daemon.plist",
         Outcome::rejectedNotInAllowlist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto [kind, body] = trash(kAdministrator, c.path);
        const AppsFileRemovalResponse reply = removal({kind, body});
        EXPECT_EQ(reply.outcome, c.outcome);
        // Where the links lead is never told.
        EXPECT_EQ(body.find("Application Support"), std::string::npos) << body;
        EXPECT_EQ(body.find("Preferences"), std::string::npos) << body;
    }
    EXPECT_EQ(testing::TreeSnapshot::of(root_.path()).differencesFrom(before),
              std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(trashFiles()));
}

TEST_F(HelperNamedEntryTest, AFileSwappedForALinkWhileItIsTrashedNeverTakesAnotherUsersFile) {
    // The administrator is this test's own process (root), so each round is one call.
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    // User A's file, kept under a second name, so every swap back puts the same file in
    // place: the one the administrator's client examined.
    const std::string keep = root_.write("Library/Caches/com.user-a/keep", "A's cache");
    const std::string real = userA_ + "/real";
    ASSERT_EQ(::link(keep.c_str(), real.c_str()), 0);
    const platform::FileIdentity examined = identityOf(keep);
    const platform::EntryIdentity marked = *platform::entryIdentityAt(keep);
    const platform::FileIdentity bob = identityOf(bobFile_);

    std::atomic<bool> stop{false};
    std::thread swapping([&] {
        const std::string next = userA_ + "/next";
        while (!stop.load()) {
            ::unlink(next.c_str());
            if (::symlink(bobFile_.c_str(), next.c_str()) == 0)
                ::rename(next.c_str(), real.c_str());
            ::unlink(next.c_str());
            if (::link(keep.c_str(), next.c_str()) == 0)
                ::rename(next.c_str(), real.c_str());
        }
    });
    struct Joined {
        Joined(std::atomic<bool>& stop, std::thread& thread) : stop(stop), thread(thread) {}
        ~Joined() {
            stop = true;
            thread.join();
        }
        std::atomic<bool>& stop;
        std::thread& thread;
    };
    std::optional<Joined> swapper(std::in_place, stop, swapping);
    int moved = 0;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        // Half the rounds name the examined file; the others name only the path, and
        // move nothing.
        AppsFileRemovalRequest request{platform::Uuid::random(), 2, real, "uninstall:x"};
        if (round % 2 == 0)
            request.expectedIdentity = marked;
        const auto bytes =
            std::get<IpcBytes>(client(kApps).call(IpcMethod::trashFile, request.encode(), 20s));
        const auto reply = AppsFileRemovalResponse::decode(bytes);
        moved += reply.outcome == AppsFileRemovalResponse::Outcome::ok;
        ASSERT_EQ(identityOf(bobFile_), bob) << "round " << round;
        ASSERT_EQ(testing::readFile(bobFile_), "B's cache") << "round " << round;
    }
    swapper.reset();
    // Whatever went to the Trash is A's file or a link: never B's file.
    int trashed = 0;
    if (fs::exists(trashFiles())) {
        for (const auto& entry : fs::directory_iterator(trashFiles())) {
            ++trashed;
            if (fs::is_symlink(entry.symlink_status()))
                EXPECT_EQ(fs::read_symlink(entry.path()), bobFile_);
            else
                EXPECT_EQ(identityOf(entry.path()), examined) << entry.path();
        }
    }
    EXPECT_EQ(trashed, moved);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(testing::readFile(bobFile_), "B's cache");
}

// In a forked child: becomes `uid` (with its group and no others) for good, or ends.
void becomeUserOrExit(uid_t uid) {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, uid, uid, uid) != 0 ||
        ::syscall(SYS_setresuid, uid, uid, uid) != 0)
        ::_exit(1);
}

// User A, as a process of A's own, keeps changing the entry "f" of A's folder while an
// administrator has it trashed: each round of `step` is one change. Ended with the
// object. Nothing but system calls runs in the child.
class UserRacer {
  public:
    UserRacer(uid_t uid, int folder, std::function<void(int folder)> step) {
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        becomeUserOrExit(uid);
        for (;;)
            step(folder);
    }
    ~UserRacer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    UserRacer(const UserRacer&) = delete;
    UserRacer& operator=(const UserRacer&) = delete;
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// The administrator trashes A's file "f", naming the file its client examined (and
// holds, as the application does), while A exchanges "f" with another entry of A's
// folder, or deletes it and makes it again. In no round may anything but the examined
// file stay in the Trash; whatever else was moved is back in A's folder.
TEST_F(HelperNamedEntryRaces, AnEntryChangedWhileItIsTrashedNeverLeavesAnotherFileInTheTrash) {
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const std::string f = userA_ + "/f";
    const std::string g = userA_ + "/g";
    const auto exchange = [](int folder) {
        ::syscall(SYS_renameat2, folder, "f", folder, "g", RENAME_EXCHANGE);
    };
    const auto remake = [](int folder) {
        ::unlinkat(folder, "f", 0);
        const int made = ::openat(folder, "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (made >= 0)
            ::close(made);
    };
    const auto asA = [&](const std::string& path) {
        ASSERT_EQ(::lchown(path.c_str(), kUser, kUser), 0) << path;
    };
    struct Race {
        std::string name;
        std::function<void()> other;  // makes "g", the entry A swaps in
        std::function<void(int)> step;
        bool remade = false;  // A deletes "f" each time: each round examines a new file
    };
    const Race races[] = {
        {"exchanged with a link to B's file",
         [&] {
             ASSERT_EQ(::symlink(bobFile_.c_str(), g.c_str()), 0);
             asA(g);
         },
         exchange},
        {"exchanged with another of A's files",
         [&] {
             root_.write("Library/Caches/com.user-a/g", "A's other cache");
             asA(g);
         },
         exchange},
        {"exchanged with a hard link to B's file",
         [&] { ASSERT_EQ(::link(bobFile_.c_str(), g.c_str()), 0); }, exchange},
        {"deleted and made again", [] {}, remake, true},
    };
    const platform::FileIdentity bob = identityOf(bobFile_);
    constexpr int kRounds = 300;
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        for (const char* name : {"f", "g"})
            ::unlink((userA_ + "/" + name).c_str());
        race.other();
        const int folder = ::open(userA_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        int moved = 0;
        int refused = 0;
        {
            std::optional<UserRacer> racer;
            platform::UniqueFd held;
            platform::FileIdentity examined;
            platform::EntryIdentity marked;
            for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
                // The examined file, made aside and put at "f", held by the client.
                if (round == 0 || race.remade) {
                    const std::string made =
                        root_.write("Library/Caches/com.user-a/made", "examined");
                    asA(made);
                    held.reset(::open(made.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
                    ASSERT_TRUE(held);
                    examined = identityOf(made);
                    marked = *platform::entryIdentityAt(made);
                    ASSERT_EQ(::rename(made.c_str(), f.c_str()), 0);
                }
                if (!racer) {
                    racer.emplace(kUser, folder, race.step);
                    ASSERT_TRUE(racer->started());
                }
                AppsFileRemovalRequest request{platform::Uuid::random(), 2, f, "uninstall:x"};
                request.expectedIdentity = marked;
                const auto reply = AppsFileRemovalResponse::decode(std::get<IpcBytes>(
                    client(kApps).call(IpcMethod::trashFile, request.encode(), 20s)));
                const bool ok = reply.outcome == AppsFileRemovalResponse::Outcome::ok;
                moved += ok;
                refused += !ok;
                // Nothing but the examined file lies in the Trash, and only after "ok".
                int inTrash = 0;
                if (fs::exists(trashFiles())) {
                    for (const auto& entry : fs::directory_iterator(trashFiles())) {
                        ++inTrash;
                        ASSERT_EQ(identityOf(entry.path()), examined)
                            << "round " << round << ": " << entry.path();
                        ASSERT_TRUE(ok) << "round " << round;
                        // Put back for the next round, as if restored.
                        ASSERT_EQ(::rename(entry.path().c_str(), f.c_str()), 0);
                        fs::remove(home_.path() + "/.local/share/Trash/info/" +
                                   entry.path().filename().string() + ".trashinfo");
                    }
                }
                ASSERT_EQ(inTrash, ok ? 1 : 0) << "round " << round;
                ASSERT_EQ(identityOf(bobFile_), bob) << "round " << round;
                ASSERT_EQ(testing::readFile(bobFile_), "B's cache") << "round " << round;
            }
            racer.reset();
            // Whatever A swapped in is still in A's folder, under one of the two names.
            if (!race.remade) {
                const std::set<platform::FileIdentity> both{identityOf(f), identityOf(g)};
                EXPECT_EQ(both.size(), 2u);
                EXPECT_EQ(both.count(examined), 1u);
            }
        }
        ::close(folder);
        // An exchange leaves the examined file at "f" half the time, so some rounds move
        // it; a file made again takes the name at once, and may win every round.
        if (!race.remade) {
            EXPECT_GT(moved, 0);
        }
        RecordProperty(race.name + " moved", moved);
        RecordProperty(race.name + " refused", refused);
    }
    EXPECT_TRUE(helper->running());
}

// A process of the user's own that takes one step at a time, as the test asks: the
// test writes the step's number and waits for its answer. Nothing but system calls runs
// in the child.
class UserActor {
  public:
    UserActor(uid_t uid, std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
                ::syscall(SYS_setresgid, uid, uid, uid) != 0 ||
                ::syscall(SYS_setresuid, uid, uid, uid) != 0)
                ::_exit(1);
            unsigned char step = 0;
            while (::read(toChild[0], &step, 1) == 1) {
                const char done = step < steps_.size() && steps_[step]() ? 'y' : 'n';
                if (::write(fromChild[1], &done, 1) != 1)
                    break;
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        to_.reset(toChild[1]);
        from_.reset(fromChild[0]);
    }
    ~UserActor() {
        to_.reset();
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    UserActor(const UserActor&) = delete;
    UserActor& operator=(const UserActor&) = delete;

    // Whether the step was taken and went well.
    bool take(unsigned char step) {
        char done = 'n';
        return pid_ > 0 && ::write(to_.get(), &step, 1) == 1 &&
               ::read(from_.get(), &done, 1) == 1 && done == 'y';
    }

  private:
    std::vector<std::function<bool()>> steps_;
    pid_t pid_ = -1;
    platform::UniqueFd to_;
    platform::UniqueFd from_;
};

// The administrator's scan found user A's file "f"; before the removal, A deletes it and
// makes another entry by that name, which often gets the very inode number. The request
// names the file as the scan found it: the new entry, a file, a link to B's file or a
// folder, is never moved, and B's file is never touched.
TEST_F(HelperNamedEntryRaces, AnEntryMadeAgainAfterTheScanIsNeverMoved) {
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const std::string f = userA_ + "/f";
    const std::string bobFile = bobFile_;
    struct Case {
        const char* name;
        std::function<bool()> remake;  // run as A, in A's folder
    };
    const Case cases[] = {
        {"replaced by a file",
         [f] {
             const int made = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
             return made >= 0 && ::close(made) == 0;
         }},
        {"replaced by a link to B's file",
         [f, bobFile] { return ::symlink(bobFile.c_str(), f.c_str()) == 0; }},
        {"replaced by a folder", [f] { return ::mkdir(f.c_str(), 0755) == 0; }},
    };
    const platform::FileIdentity bob = identityOf(bobFile_);
    constexpr int kRounds = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enum : unsigned char { make, remake, clear };
        UserActor userA(
            kUser, {[f] {
                        const int made =
                            ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                        return made >= 0 && ::write(made, "scanned", 7) == 7 && ::close(made) == 0;
                    },
                    [f, remake = c.remake] { return ::unlink(f.c_str()) == 0 && remake(); },
                    [f] { return ::unlink(f.c_str()) == 0 || ::rmdir(f.c_str()) == 0; }});
        int sameInode = 0;
        for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
            ASSERT_TRUE(userA.take(make)) << "round " << round;
            const std::optional<platform::EntryIdentity> scanned = platform::entryIdentityAt(f);
            ASSERT_TRUE(scanned && scanned->isMarked()) << "round " << round;
            ASSERT_TRUE(userA.take(remake)) << "round " << round;
            sameInode += identityOf(f) == scanned->file();

            AppsFileRemovalRequest request{platform::Uuid::random(), 2, f, "uninstall:x"};
            request.expectedIdentity = scanned;
            const auto reply = AppsFileRemovalResponse::decode(std::get<IpcBytes>(
                client(kApps).call(IpcMethod::trashFile, request.encode(), 20s)));
            ASSERT_NE(reply.outcome, AppsFileRemovalResponse::Outcome::ok) << "round " << round;
            ASSERT_TRUE(fs::exists(fs::symlink_status(f))) << "round " << round;
            ASSERT_FALSE(fs::exists(trashFiles()) && !fs::is_empty(trashFiles()))
                << "round " << round;
            ASSERT_EQ(identityOf(bobFile_), bob) << "round " << round;
            ASSERT_EQ(testing::readFile(bobFile_), "B's cache") << "round " << round;
            ASSERT_TRUE(userA.take(clear)) << "round " << round;
        }
        RecordProperty(std::string(c.name) + ": rounds with the scanned inode", sameInode);
    }
    EXPECT_TRUE(helper->running());
}

// The same racer, started once and let loose one round at a time: between rounds it
// waits on a pipe, so the test can lay the folder out again while nothing races.
class GatedUserRacer {
  public:
    GatedUserRacer(uid_t uid, int folder, std::function<void(int folder)> step) {
        void* shared = ::mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED || ::pipe2(go_, O_CLOEXEC) != 0 ||
            ::pipe2(paused_, O_CLOEXEC) != 0)
            return;
        stop_ = new (shared) std::atomic<bool>(true);
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        becomeUserOrExit(uid);
        char byte = 0;
        while (::read(go_[0], &byte, 1) == 1) {
            while (!stop_->load())
                step(folder);
            if (::write(paused_[1], &byte, 1) != 1)
                ::_exit(1);
        }
        ::_exit(0);
    }
    ~GatedUserRacer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {go_[0], go_[1], paused_[0], paused_[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        if (stop_ != nullptr)
            ::munmap(stop_, sizeof(std::atomic<bool>));
    }
    GatedUserRacer(const GatedUserRacer&) = delete;
    GatedUserRacer& operator=(const GatedUserRacer&) = delete;
    bool started() const { return pid_ > 0; }

    // Lets it race until pause() comes back.
    void go() {
        stop_->store(false);
        const char byte = 1;
        EXPECT_EQ(::write(go_[1], &byte, 1), 1);
    }
    void pause() {
        stop_->store(true);
        char byte = 0;
        EXPECT_EQ(::read(paused_[0], &byte, 1), 1);
    }

  private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    int paused_[2] = {-1, -1};
    std::atomic<bool>* stop_ = nullptr;
};

// The administrator trashes A's file "box/f" (the one its client examined and holds)
// while A, as fast as it can, exchanges it with an entry from another folder of A's and
// then either removes "box" once the move has emptied it, or takes the name "f" again
// (with the first numbered names after it taken already). Whatever went into root's
// Trash in place of the examined file goes back, through the folder it came from or the
// nearest one above that is left, under its own name or one A could not have guessed,
// and the answer says the entry changed; in no round does anything but the examined file
// stay in the Trash, and nothing A or B had is lost.
TEST_F(HelperPutBackRaces, AnEntryThatIsPutBackNeverStaysInRootsTrashHoweverItsOwnerRaces) {
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const std::string race = userA_ + "/race";
    const std::string box = race + "/box";
    const std::string side = race + "/side";
    const std::string caches = root_ / "Library/Caches";
    const auto asA = [&](const std::string& path) {
        ASSERT_EQ(::lchown(path.c_str(), kUser, kUser), 0) << path;
    };
    const auto exchanged = [](int folder) {
        ::syscall(SYS_renameat2, folder, "box/f", folder, "side/g", RENAME_EXCHANGE);
    };
    struct Race {
        std::string name;
        std::function<void()> other;  // makes "side/g", the entry A swaps in
        std::function<void(int)> step;
        bool keepBox = false;  // the box and its numbered names stay from round to round
    };
    const Race races[] = {
        {"exchanged with a hard link to B's file, the folder then removed",
         [&] { ASSERT_EQ(::link(bobFile_.c_str(), (side + "/g").c_str()), 0); },
         [=](int folder) {
             exchanged(folder);
             ::unlinkat(folder, "box", AT_REMOVEDIR);
         }},
        {"exchanged with another of A's files, the folder then removed",
         [&] {
             root_.write("Library/Caches/com.user-a/race/side/g", "A's other cache");
             asA(side + "/g");
         },
         [=](int folder) {
             exchanged(folder);
             ::unlinkat(folder, "box", AT_REMOVEDIR);
         }},
        {"exchanged with a link to B's file, the name then taken again",
         [&] {
             ASSERT_EQ(::symlink(bobFile_.c_str(), (side + "/g").c_str()), 0);
             asA(side + "/g");
         },
         [=](int folder) {
             exchanged(folder);
             const int made =
                 ::openat(folder, "box/f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
             if (made >= 0)
                 ::close(made);
         },
         true},
    };
    const platform::FileIdentity bob = identityOf(bobFile_);
    // A name a put-back chose: "f <16 hex digits>"; and one the box holds from the start.
    const auto isFreshName = [](const std::string& name) {
        return name.size() == 18 && name.starts_with("f ") &&
               name.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
    };
    const auto isNumberedName = [](const std::string& name) {
        return name.size() > 2 && name.size() <= 7 && name.starts_with("f ") &&
               name.find_first_not_of("0123456789", 2) == std::string::npos;
    };
    // The names of an identity in A's folders and among the caches (B's own name aside).
    const auto namesOf = [&](const platform::FileIdentity& wanted) {
        std::vector<std::string> names;
        const auto look = [&](const fs::path& path) {
            if (isNumberedName(path.filename().string()))
                return;
            struct stat status {};
            if (::lstat(path.c_str(), &status) == 0 &&
                platform::FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                       static_cast<std::uint64_t>(status.st_ino)} == wanted)
                names.push_back(path.string());
        };
        for (const auto& entry : fs::recursive_directory_iterator(userA_))
            look(entry.path());
        for (const auto& entry : fs::directory_iterator(caches))
            look(entry.path());
        return names;
    };
    constexpr int kRounds = 300;
    for (const Race& race_ : races) {
        SCOPED_TRACE(race_.name);
        fs::remove_all(race);
        for (const std::string& folder : {race, box, side}) {
            fs::create_directories(folder);
            asA(folder);
        }
        if (race_.keepBox) {
            for (int n = 2; n <= 20; ++n) {
                const std::string taken = box + "/f " + std::to_string(n);
                ::close(::open(taken.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            }
        }
        const int folder = ::open(race.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        GatedUserRacer racer(kUser, folder, race_.step);
        ASSERT_TRUE(racer.started());
        int moved = 0;
        int changed = 0;
        int putBackFresh = 0;
        int putBackAbove = 0;
        for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
            // The examined file at "box/f", held by the client; the other entry aside.
            fs::create_directories(box);
            asA(box);
            const std::string made =
                root_.write("Library/Caches/com.user-a/race/box/f", "examined");
            asA(made);
            // Held, as the application holds what it examined, so its inode is not reused.
            const platform::UniqueFd held(::open(made.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            ASSERT_TRUE(held);
            const platform::FileIdentity examined = identityOf(made);
            race_.other();
            const platform::FileIdentity other = identityOf(side + "/g");
            AppsFileRemovalRequest request{platform::Uuid::random(), 2, box + "/f", "uninstall:x"};
            request.expectedIdentity = platform::entryIdentityAt(made);
            ASSERT_TRUE(request.expectedIdentity && request.expectedIdentity->isMarked());
            racer.go();
            const IpcReply answer = client(kApps).call(IpcMethod::trashFile, request.encode(), 20s);
            racer.pause();
            const AppsFileRemovalResponse reply =
                AppsFileRemovalResponse::decode(std::get<IpcBytes>(answer));
            const bool ok = reply.outcome == AppsFileRemovalResponse::Outcome::ok;
            moved += ok;
            changed += reply.changedSinceExamined;
            EXPECT_FALSE(ok && reply.changedSinceExamined) << "round " << round;
            // The Trash holds the examined file after "ok", and nothing otherwise.
            std::vector<fs::path> inTrash;
            if (fs::exists(trashFiles())) {
                for (const auto& entry : fs::directory_iterator(trashFiles()))
                    inTrash.push_back(entry.path());
            }
            ASSERT_EQ(inTrash.size(), ok ? 1u : 0u) << "round " << round;
            if (ok) {
                ASSERT_EQ(identityOf(inTrash.front()), examined) << "round " << round;
            }
            // The entry swapped in has one name, in A's folders; the examined file too,
            // unless it went to the Trash.
            const std::vector<std::string> otherNames = namesOf(other);
            ASSERT_EQ(otherNames.size(), 1u)
                << "round " << round << ": " << ::testing::PrintToString(otherNames);
            ASSERT_EQ(namesOf(examined).size(), ok ? 0u : 1u) << "round " << round;
            // Put back under a name of its own choosing: and the answer says it changed.
            const std::string otherName = fs::path(otherNames.front()).filename().string();
            ASSERT_TRUE(otherName == "f" || otherName == "g" || isFreshName(otherName))
                << "round " << round << ": " << otherNames.front();
            if (isFreshName(otherName)) {
                EXPECT_TRUE(reply.changedSinceExamined) << "round " << round;
                ++(fs::path(otherNames.front()).parent_path() == fs::path(box) ? putBackFresh
                                                                               : putBackAbove);
            }
            ASSERT_EQ(identityOf(bobFile_), bob) << "round " << round;
            ASSERT_EQ(testing::readFile(bobFile_), "B's cache") << "round " << round;

            // Ready for the next round: the Trash emptied, the box as it was.
            fs::remove_all(home_.path() + "/.local/share/Trash");
            for (const std::string& name : otherNames)
                fs::remove(name);
            std::vector<fs::path> leftOver;
            for (const auto& entry : fs::recursive_directory_iterator(race)) {
                const std::string name = entry.path().filename().string();
                if (!(race_.keepBox && isNumberedName(name)) && entry.path() != fs::path(box) &&
                    entry.path() != fs::path(side))
                    leftOver.push_back(entry.path());
            }
            for (const fs::path& path : leftOver)
                fs::remove_all(path);
            if (!race_.keepBox)
                fs::remove_all(box);
        }
        ::close(folder);
        RecordProperty(race_.name + " moved", moved);
        RecordProperty(race_.name + " changed", changed);
        RecordProperty(race_.name + " put back under a fresh name", putBackFresh);
        RecordProperty(race_.name + " put back above its folder", putBackAbove);
        std::cout << race_.name << ": of " << kRounds << " rounds, " << moved << " moved, "
                  << changed << " changed, " << putBackFresh << " put back under a fresh name, "
                  << putBackAbove << " above its folder\n";
    }
    fs::remove_all(race);
    EXPECT_TRUE(helper->running());
}

// Another file system, or a bind mount of B's folder, mounted below an allowed root:
// the walk never passes into it, so nothing of it reaches a Trash.
TEST_F(HelperNamedEntryTest, AMountBelowAnAllowedRootIsNotWalkedInto) {
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const std::string bobFolder = root_.mkdir("home/bob/work");
    const std::string bobWork = root_.write("home/bob/work/report.txt", "B's report");
    ::chown(bobWork.c_str(), kOtherUser, kOtherUser);
    struct Case {
        std::string name;
        bool bind;
    };
    for (const Case& c : {Case{"a bind mount of B's folder", true}, Case{"a tmpfs", false}}) {
        SCOPED_TRACE(c.name);
        const std::string at = root_.mkdir("Library/Caches/com.user-a/mnt");
        std::string why;
        const auto mount = c.bind ? testing::ScopedMount::bind(bobFolder, at, why)
                                  : testing::ScopedMount::tmpfs(at, why);
        if (!mount)
            GTEST_SKIP() << why;
        if (!c.bind)
            root_.write("Library/Caches/com.user-a/mnt/report.txt", "on the tmpfs");
        const std::string content = testing::readFile(at + "/report.txt");
        for (const std::string& path :
             {at + "/report.txt", at, root_ / "Library/Caches/com.user-a/mnt/./report.txt"}) {
            SCOPED_TRACE(path);
            const AppsFileRemovalRequest request{platform::Uuid::random(), 2, path, "uninstall:x"};
            const auto reply = AppsFileRemovalResponse::decode(std::get<IpcBytes>(
                client(kApps).call(IpcMethod::trashFile, request.encode(), 20s)));
            EXPECT_EQ(reply.outcome, AppsFileRemovalResponse::Outcome::rejectedNotInAllowlist);
            EXPECT_FALSE(reply.trashedURL);
        }
        // Measuring it is refused as well: its sizes are not the root's to tell.
        const AppsDirectoryInspectionRequest inspect{platform::Uuid::random(), 2, at,
                                                     "systemcache:x"};
        const auto measured = AppsDirectoryInspectionResponse::decode(std::get<IpcBytes>(
            client(kApps).call(IpcMethod::inspectDirectory, inspect.encode(), 20s)));
        EXPECT_EQ(measured.outcome,
                  AppsDirectoryInspectionResponse::Outcome::rejectedNotInAllowlist);
        EXPECT_EQ(testing::readFile(at + "/report.txt"), content);
        EXPECT_FALSE(fs::exists(at + "/.Trash-0"));
        EXPECT_FALSE(fs::exists(trashFiles()));
    }
    EXPECT_EQ(testing::readFile(bobWork), "B's report");
    EXPECT_TRUE(helper->running());
}

// Root's folder, bound and mounted inside a folder an administrator has measured: its
// files are not that folder's, whether another file system or the same one.
TEST_F(HelperNamedEntryTest, AMeasureCountsNothingMountedInsideTheFolder) {
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const std::string folder = root_.mkdir("Library/Application Support/Measured");
    root_.write("Library/Application Support/Measured/own", std::string(4096, 'o'));
    for (int i = 0; i < 5; ++i)
        root_.write("root/secret/more" + std::to_string(i), std::string(4096, 's'));
    std::string why;
    const auto bound = testing::ScopedMount::bind(
        root_ / "root/secret", root_.mkdir("Library/Application Support/Measured/home"), why);
    if (!bound)
        GTEST_SKIP() << why;
    const auto other =
        testing::ScopedMount::tmpfs(root_.mkdir("Library/Application Support/Measured/disk"), why);
    ASSERT_TRUE(other) << why;
    root_.write("Library/Application Support/Measured/disk/big", std::string(8192, 'd'));
    ASSERT_TRUE(fs::exists(folder + "/home/id_rsa"));

    const AppsDirectoryInspectionRequest inspect{platform::Uuid::random(), 2, folder,
                                                 "systemcache:x"};
    const auto measured = AppsDirectoryInspectionResponse::decode(
        std::get<IpcBytes>(client(kApps).call(IpcMethod::inspectDirectory, inspect.encode(), 20s)));
    ASSERT_EQ(measured.outcome, AppsDirectoryInspectionResponse::Outcome::ok);
    EXPECT_EQ(measured.itemCount, 1);
    struct stat own {};
    ASSERT_EQ(::lstat((folder + "/own").c_str(), &own), 0);
    EXPECT_EQ(measured.totalSize, own.st_blocks * 512);
    EXPECT_TRUE(helper->running());
}

// User A exchanges the folder an administrator measures with one of A's that holds a
// bind mount of root's folder. What is measured is the folder judged (or, if the swap
// came first, the other one judged as it then was), never what is mounted in either.
TEST_F(HelperNamedEntryTest, AFolderSwappedWhileItIsMeasuredNeverCountsWhatIsMountedElsewhere) {
    auto helper = start(platform::ipc_test::selfRequirement().text());
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    for (int i = 0; i < 5; ++i)
        root_.write("root/secret/more" + std::to_string(i), std::string(4096, 's'));
    const std::string measured = root_.mkdir("Library/Caches/com.user-a/m");
    root_.write("Library/Caches/com.user-a/m/mine", "A's cache");
    const std::string holder = root_.mkdir("Library/Caches/com.user-a/n");
    for (const std::string& path : {measured, measured + "/mine", holder})
        ASSERT_EQ(::lchown(path.c_str(), kUser, kUser), 0) << path;
    std::string why;
    const auto bound = testing::ScopedMount::bind(
        root_ / "root/secret", root_.mkdir("Library/Caches/com.user-a/n/inner"), why);
    if (!bound)
        GTEST_SKIP() << why;

    ASSERT_TRUE(fs::exists(holder + "/inner/id_rsa"));
    const platform::UniqueFd held(::open(userA_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(held);
    const int folder = held.get();
    // The mount goes with its folder: that is put back under the name it was made at
    // before the mount is taken away, however the test ends.
    struct PutBack {
        ~PutBack() {
            if (fs::exists(measured + "/inner/id_rsa"))
                ::syscall(SYS_renameat2, folder, "m", folder, "n", RENAME_EXCHANGE);
        }
        const std::string& measured;
        int folder;
    } putBack{measured, folder};
    std::map<std::int64_t, int> counts;  // files counted: rounds
    {
        UserRacer racer(kUser, folder, [](int at) {
            ::syscall(SYS_renameat2, at, "m", at, "n", RENAME_EXCHANGE);
        });
        ASSERT_TRUE(racer.started());
        constexpr int kRounds = 300;
        for (int round = 0; round < kRounds; ++round) {
            const AppsDirectoryInspectionRequest inspect{platform::Uuid::random(), 2, measured,
                                                         "systemcache:x"};
            const auto reply = AppsDirectoryInspectionResponse::decode(std::get<IpcBytes>(
                client(kApps).call(IpcMethod::inspectDirectory, inspect.encode(), 20s)));
            ASSERT_EQ(reply.outcome, AppsDirectoryInspectionResponse::Outcome::ok)
                << "round " << round;
            // A's one file, or none (the folder that holds the mount): never root's five.
            ASSERT_LE(reply.itemCount, 1) << "round " << round;
            ++counts[reply.itemCount];
        }
    }
    for (const auto& [files, rounds] : counts)
        RecordProperty("rounds counting " + std::to_string(files), rounds);
    EXPECT_TRUE(helper->running());
}

TEST_F(HelperNamedEntryTest, ANonAdministratorIsRefusedBeforeAnythingIsLookedAt) {
    auto helper = startFor(std::vector<uid_t>{kUser, kAdministrator});
    ASSERT_TRUE(waitUntilServing(*helper)) << testing::readFile(log_);
    const testing::TreeSnapshot before = testing::TreeSnapshot::of(root_.path());
    // Present or not, readable or not, through a link or not: one refusal, naming only
    // the path as it was sent.
    for (const std::string& path : {secret_, root_ / "root/secret/none",
                                    root_ / "Library/Caches/com.user-b/peek", bobFile_}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(trash(kUser, path),
                  std::make_pair(std::string("error -7 com.brivane.apps.privileged-helper"),
                                 "Only an administrator may move " + path + " to the Trash."));
        const AppsWireBytes inspect =
            AppsDirectoryInspectionRequest{platform::Uuid::random(), 2, path, "systemcache:x"}
                .encode();
        EXPECT_EQ(ask(kUser, kApps, IpcMethod::inspectDirectory,
                      std::string(inspect.begin(), inspect.end())),
                  std::make_pair(std::string("error -8 com.brivane.apps.privileged-helper"),
                                 "Only an administrator may measure " + path + "."));
    }
    // Measuring a vendor's folder is the administrator's alone as well.
    const std::string vendor = root_ / "Library/Application Support/Vendor";
    const AppsWireBytes inspect =
        AppsDirectoryInspectionRequest{platform::Uuid::random(), 2, vendor, "systemcache:x"}
            .encode();
    const std::string request(inspect.begin(), inspect.end());
    EXPECT_EQ(ask(kUser, kApps, IpcMethod::inspectDirectory, request).first,
              "error -8 com.brivane.apps.privileged-helper");
    const auto measured = ask(kAdministrator, kApps, IpcMethod::inspectDirectory, request);
    ASSERT_EQ(measured.first, "data") << measured.second;
    EXPECT_EQ(AppsDirectoryInspectionResponse::decode(
                  AppsWireBytes(measured.second.begin(), measured.second.end()))
                  .itemCount,
              2);

    EXPECT_EQ(testing::TreeSnapshot::of(root_.path()).differencesFrom(before),
              std::vector<std::string>{});
    // The record names what was asked, never where a link inside B's folder leads.
    const std::string log = testing::readFile(log_);
    const std::string peekLine = log.substr(log.find("com.user-b/peek"));
    EXPECT_EQ(peekLine.substr(0, peekLine.find('\n')).find("secret"), std::string::npos)
        << peekLine;
}
}  // namespace
}  // namespace brivane
