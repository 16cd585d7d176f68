/*
 * Runs a privileged helper daemon inside the test process and talks to it over real sockets in a
 * temporary folder. Tests that need a running daemon build options, call configure(), which
 * creates the listeners, and then resume(), which starts serving; calls then go through a client
 * or raw frames. Stub services, audit callbacks and executors are put into the options before the
 * daemon is built, so a test can see or hold what a request does. A gate shared with those stubs
 * keeps slow work pending while another call must still be answered.
 */
#include "helper/daemon/privileged_helper_daemon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "helper/model/apps_file_removal.h"
#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "helper/service/performance_privileged_operation_service_core.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/fs/held_entry.h"
#include "platform/ipc/ipc_client.h"
#include "platform/ipc/ipc_frame.h"
#include "platform/ipc/ipc_socket.h"
#include "platform/ipc_test_support.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using platform::IpcClient;
using platform::IpcMethod;
using platform::IpcReply;

class PrivilegedHelperDaemonTest : public ::testing::Test {
  protected:
    // Fixes the mode whatever the temporary folder was created with: the owner may write, everyone
    // else may only list and enter.
    PrivilegedHelperDaemonTest() { ::chmod(run_.path().c_str(), 0755); }

    // Baseline for every test: the folder must already exist and belong to the user running the
    // test. Tests that need another service or folder change the returned copy before they build
    // the daemon.
    PrivilegedHelperOptions options(std::optional<std::string> requirement) const {
        PrivilegedHelperOptions options;
        options.clientRequirement = std::move(requirement);
        options.runDirectory = run_.path();
        options.runDirectoryOwner = ::geteuid();
        options.createRunDirectory = false;
        return options;
    }

    // Names the test's own effective user, the same one options() gives as the folder's owner,
    // because daemon and client share this process.
    IpcClient client(std::string_view service) const {
        return IpcClient(run_.path(), std::string(service), {::geteuid()});
    }

    testing::TempDir run_;
    // Daemon and client are one process here, so a requirement describing this process lets the
    // fixture's own calls through.
    const std::string requirement_ = platform::ipc_test::selfRequirement().text();
};

TEST_F(PrivilegedHelperDaemonTest, OneTrimmedRequirementGuardsBothServices) {
    // The padding covers both ends and several kinds of whitespace; the delegates must already
    // show the trimmed text before configure() runs.
    PrivilegedHelperDaemon daemon(options(" \t" + requirement_ + " \n"));
    EXPECT_EQ(daemon.performanceDelegate().codeSigningRequirement(), requirement_);
    EXPECT_EQ(daemon.appsDelegate().codeSigningRequirement(), requirement_);
    // configure() returns an error or nothing, so false means success. Stopping here on failure
    // matters because the listeners dereferenced below would be null.
    ASSERT_FALSE(daemon.configure());
    const auto parsed = platform::PeerRequirement::parse(requirement_);
    EXPECT_EQ(daemon.performanceListener()->configuration().requirement, parsed);
    EXPECT_EQ(daemon.appsListener()->configuration().requirement, parsed);
    EXPECT_EQ(daemon.performanceListener()->configuration().serviceName,
              "com.brivane.performance.privileged-helper");
    EXPECT_EQ(daemon.appsListener()->configuration().serviceName,
              "com.brivane.apps.privileged-helper");
}

TEST_F(PrivilegedHelperDaemonTest, AMissingOrBlankRequirementFailsTheConfiguration) {
    // An absent value and one of whitespace alone must end in the same error: "  \n" has nothing
    // left once trimmed.
    for (const auto& requirement : {std::optional<std::string>(), std::optional<std::string>(""),
                                    std::optional<std::string>("  \n")}) {
        PrivilegedHelperDaemon daemon(options(requirement));
        EXPECT_EQ(daemon.configure(),
                  PerformancePrivilegedHelperBootstrapError::missingCodeSigningRequirement);
        EXPECT_EQ(daemon.performanceListener(), nullptr);
        // Without listeners there is nothing to start, so resume() must throw rather than return
        // as if the helper were serving.
        EXPECT_THROW(daemon.resume(), platform::IpcError);
    }
    // Checked after all the rounds: a failed configuration or the refused resume() must not have
    // left a socket file or anything else in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(run_.path()));
    EXPECT_EQ(helperStartFailureLine(description(
                  PerformancePrivilegedHelperBootstrapError::missingCodeSigningRequirement)),
              "Brivane privileged helper failed to start: Missing client code-signing "
              "requirement.\n");
}

TEST_F(PrivilegedHelperDaemonTest, EveryConnectionIsServedByTheSameExportedObject) {
    // Atomic because the audit callback may run on a daemon thread while the test thread reads it.
    // It is declared before the daemon, so the captured reference outlives the service's use of
    // it.
    std::atomic<int> audited{0};
    AppsPrivilegedOperationService::Dependencies dependencies;
    dependencies.audit = [&](std::string_view) { ++audited; };
    auto shared = std::make_shared<AppsPrivilegedOperationService>(dependencies);
    auto configured = options(requirement_);
    configured.appsService = shared;
    PrivilegedHelperDaemon daemon(configured);
    ASSERT_FALSE(daemon.configure());
    daemon.resume();
    EXPECT_EQ(daemon.appsDelegate().exportedObject(), shared);

    // Each round builds a new client, and the path does not exist, so the request is rejected
    // without touching a file. A fresh request ID per round ties each response to its own request.
    for (int connection = 0; connection < 2; ++connection) {
        const AppsFileRemovalRequest request{platform::Uuid::random(), 2,
                                             "/Library/Caches/com.brivane.nonexistent/x", "r"};
        const IpcReply reply = client("com.brivane.apps.privileged-helper")
                                   .call(IpcMethod::trashFile, request.encode(), 5s);
        const auto response = AppsFileRemovalResponse::decode(std::get<platform::IpcBytes>(reply));
        EXPECT_EQ(response.requestID, request.requestID);
        EXPECT_EQ(response.outcome, AppsFileRemovalResponse::Outcome::rejectedFileMissing);
    }
    // Two rejected requests give exactly two audit entries in the one shared service. The count is
    // read right after the second reply, so auditing has to happen before the reply goes out.
    EXPECT_EQ(audited, 2);
    EXPECT_EQ(client("com.brivane.apps.privileged-helper").call(IpcMethod::reportVersion, {}, 5s),
              IpcReply(std::int64_t{2}));
}

TEST_F(PrivilegedHelperDaemonTest, PerformanceRequestsReachTheEndpointOffTheConnection) {
    class Recording : public PerformancePrivilegedServiceEndpoint {
      public:
        std::atomic<int> calls{0};
        // Starts at a value that is no real user's ID; starting at 0 would let the check below
        // pass for root even if the peer was never recorded.
        std::atomic<std::uint32_t> peer{0xFFFFFFFF};
        void executePrivilegedOperation(std::vector<std::uint8_t> request, std::uint32_t peerUID,
                                        Reply reply) override {
            ++calls;
            peer = peerUID;
            // Replies from another queue, possibly after this method has returned, so the request
            // and the reply callback are captured by value.
            platform::globalQueue(platform::QualityOfService::utility).async([request, reply] {
                reply(request, std::nullopt);
            });
        }
    };
    auto endpoint = std::make_shared<Recording>();
    auto configured = options(requirement_);
    configured.performanceService = endpoint;
    PrivilegedHelperDaemon daemon(configured);
    ASSERT_FALSE(daemon.configure());
    daemon.resume();
    const platform::IpcBytes request = {'{', '}'};
    // The endpoint echoes its input, so getting the same two bytes back shows that the payload
    // passed both ways unchanged.
    EXPECT_EQ(client(kPerformancePrivilegedServiceName)
                  .call(IpcMethod::executePrivilegedOperation, request, 5s),
              IpcReply(request));
    EXPECT_EQ(endpoint->calls, 1);
    EXPECT_EQ(endpoint->peer, ::geteuid());
    // The apps methods are not part of the performance protocol.
    EXPECT_THROW(client(kPerformancePrivilegedServiceName).call(IpcMethod::reportVersion, {}, 5s),
                 platform::IpcError);
}

// Holds every caller until opened; opened at the latest when it goes.
class Gate {
  public:
    ~Gate() { open(); }
    // Counts the caller before blocking and wakes waitForWaiting(). The count does not drop again,
    // so it is the number of arrivals so far; a caller arriving after open() is counted too but
    // goes straight through.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Returns false if fewer than count callers have arrived within ten seconds. More arrivals
    // than asked for also satisfy it.
    bool waitForWaiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return waiting_ >= count; });
    }
    // Opening is permanent, as nothing sets the flag back.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    // Shared by held callers and by the test waiting for arrivals, hence notify_all: waking a
    // single thread could pick one whose condition is still false.
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

// Takes the path and arguments from the policy itself, so the request's command line agrees with
// its operation. Each call gets a new request ID.
platform::IpcBytes encodedRequest(const PerformancePrivilegedOperation& operation) {
    const auto line = PerformancePrivilegedOperationPolicy::commandLine(operation);
    const auto encoded = PerformancePrivilegedOperationXPC::encode(PerformanceCommandRequest{
        platform::Uuid::random(), operation, line.executablePath, line.arguments, false});
    return {encoded.begin(), encoded.end()};
}

TEST_F(PrivilegedHelperDaemonTest, LongCommandsDoNotHoldBackAHealthCheck) {
    // More commands than the worker pool has threads, each held until the end.
    const auto gate = std::make_shared<Gate>();
    PerformancePrivilegedOperationServiceCore::Configuration core;
    // Stands in for running the command, so no DNS cache is really flushed. The captured pointer
    // keeps the gate alive as long as the service holds this executor.
    core.commandExecutor = [gate](const std::string&, const std::vector<std::string>&) {
        gate->pass();
        return PerformanceCommandResult{0, "", "", std::nullopt};
    };
    core.bundle.bundleIdentifier = "com.brivane.performance.privileged-helper";
    auto configured = options(requirement_);
    configured.performanceService =
        makePerformancePrivilegedService(PerformancePrivilegedOperationServiceCore(core));
    PrivilegedHelperDaemon daemon(configured);
    ASSERT_FALSE(daemon.configure());
    daemon.resume();

    const std::string socket = daemon.performanceListener()->socketPath();
    std::vector<platform::UniqueFd> busy;
    // Runs on across connections: the first sends calls 1 to 16, the second 17 to 32, up to 80.
    std::uint32_t callId = 0;
    // Five connections with sixteen requests each make 80 commands. Raw sockets are used because a
    // client call waits for its reply, and these replies come only after the gate opens.
    for (int connection = 0; connection < 5; ++connection) {
        platform::IpcBytes frames;
        for (int i = 0; i < 16; ++i) {
            const auto frame = platform::encodeIpcRequestFrame(
                ++callId, IpcMethod::executePrivilegedOperation,
                encodedRequest(PerformancePrivilegedOperation::flushDNS()));
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        busy.push_back(platform::ipc_test::rawConnect(socket));
        // The sixteen frames go out in one send, which must take them all, or the last frame would
        // arrive cut short. MSG_NOSIGNAL turns a closed peer into an error return instead of a
        // SIGPIPE that ends the process.
        ASSERT_EQ(::send(busy.back().get(), frames.data(), frames.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frames.size()));
    }
    // One arrival proves that commands are being held. Waiting for all 80 would time out, since
    // blocked commands keep the workers the rest are queued for.
    ASSERT_TRUE(gate->waitForWaiting(1));

    // Answered while the gate still holds the others: it was not queued behind them.
    const IpcReply reply =
        client(kPerformancePrivilegedServiceName)
            .call(IpcMethod::executePrivilegedOperation,
                  encodedRequest(PerformancePrivilegedOperation::helperHealthCheck()), 5s);
    const auto& bytes = std::get<platform::IpcBytes>(reply);
    const auto response =
        PerformancePrivilegedOperationXPC::decodeResponse(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(response.terminationStatus, 0);
    // rfind with position 0 matches only at the start, so this is a prefix test; whatever follows
    // the protocol number is left open.
    EXPECT_EQ(response.standardOutput.rfind("helper-health-ok protocol=2 ", 0), 0u);
    // Must come before the reads below, which wait for replies the gate is holding back.
    gate->open();
    // Every held command answers before the test ends: one still running while the
    // process exits would reach what is already gone.
    for (const platform::UniqueFd& fd : busy) {
        for (int i = 0; i < 16; ++i) {
            std::uint8_t header[platform::kIpcFrameHeaderBytes];
            // A fixed point in time shared by the header and payload reads, so one reply has 30
            // seconds in total, not 30 for each part.
            const auto deadline = platform::ipcDeadlineAfter(30s);
            if (platform::ipcReadExact(fd.get(), header, sizeof header, deadline) !=
                platform::IpcIoResult::ok)
                break;
            const auto decoded = platform::decodeIpcFrameHeader(
                std::span<const std::uint8_t, platform::kIpcFrameHeaderBytes>(header), 1u << 24);
            ASSERT_TRUE(decoded);
            // The header gives the payload's length. Reading exactly that many bytes leaves the
            // stream at the next frame's header, though the content itself is not checked.
            std::vector<std::uint8_t> payload(decoded->payloadBytes);
            if (!payload.empty() && platform::ipcReadExact(fd.get(), payload.data(), payload.size(),
                                                           deadline) != platform::IpcIoResult::ok)
                break;
        }
    }
}

TEST_F(PrivilegedHelperDaemonTest, ALongTrashDoesNotHoldBackAVersionCall) {
    testing::ScopedSystemRoot root;
    const std::string target = root.dir().write("Library/Caches/com.example/old.cache", "x");
    const auto gate = std::make_shared<Gate>();
    AppsPrivilegedOperationService::Dependencies dependencies;
    dependencies.audit = [](std::string_view) {};
    // Replaces the real move, so the file stays where it is and the request lasts as long as the
    // gate is shut.
    dependencies.moveToTrash = [gate](const AppsPrivilegedPathPolicy::Entry&, const std::string&) {
        gate->pass();
        return AppsTrashResult{};
    };
    auto configured = options(requirement_);
    configured.appsService = std::make_shared<AppsPrivilegedOperationService>(dependencies);
    PrivilegedHelperDaemon daemon(configured);
    ASSERT_FALSE(daemon.configure());
    daemon.resume();

    // Needs its own thread because the call blocks until the gate opens. IpcError is caught since
    // an exception leaving a thread's function would terminate the whole test program; the outcome
    // of this call is not what is tested.
    std::thread trash([&] {
        const AppsFileRemovalRequest request{platform::Uuid::random(), 2, target, "r",
                                             platform::entryIdentityAt(target)};
        try {
            client("com.brivane.apps.privileged-helper")
                .call(IpcMethod::trashFile, request.encode(), 10s);
        } catch (const platform::IpcError&) {
        }
    });
    // Without this wait the version call could be answered before the trash request had even
    // reached the service, and the test would prove nothing.
    ASSERT_TRUE(gate->waitForWaiting(1));
    // Answered while the gate still holds the trash.
    EXPECT_EQ(client("com.brivane.apps.privileged-helper").call(IpcMethod::reportVersion, {}, 5s),
              IpcReply(std::int64_t{2}));
    // Opening comes before joining: the thread waits for its reply and the reply waits for the
    // gate, so the other order would stall until the call gave up.
    gate->open();
    trash.join();
}

TEST_F(PrivilegedHelperDaemonTest, TheDefaultServiceAnswersAHealthCheckWithItsMetadata) {
    // No service is set in the options, so the daemon's own default answers.
    PrivilegedHelperDaemon daemon(options(requirement_));
    ASSERT_FALSE(daemon.configure());
    daemon.resume();
    const auto operation = PerformancePrivilegedOperation::helperHealthCheck();
    const auto line = PerformancePrivilegedOperationPolicy::commandLine(operation);
    const PerformanceCommandRequest request{platform::Uuid::random(), operation,
                                            line.executablePath, line.arguments, false};
    const auto encoded = PerformancePrivilegedOperationXPC::encode(request);
    const IpcReply reply = client(kPerformancePrivilegedServiceName)
                               .call(IpcMethod::executePrivilegedOperation,
                                     platform::IpcBytes(encoded.begin(), encoded.end()), 5s);
    const auto* bytes = std::get_if<platform::IpcBytes>(&reply);
    // Stops with a test failure if the reply is an error or another kind, before the pointer is
    // used.
    ASSERT_NE(bytes, nullptr);
    const auto response = PerformancePrivilegedOperationXPC::decodeResponse(
        std::string(bytes->begin(), bytes->end()));
    EXPECT_EQ(response.requestID, request.requestID);
    EXPECT_EQ(response.terminationStatus, 0);
    ASSERT_TRUE(response.helperMetadata.has_value());
    EXPECT_EQ(response.helperMetadata->protocolVersion, 2);
    EXPECT_EQ(response.helperMetadata->helperIdentifier,
              "com.brivane.performance.privileged-helper");
}

TEST_F(PrivilegedHelperDaemonTest, AnUnparseableRequirementAdmitsNobody) {
    PrivilegedHelperDaemon daemon(options("anchor apple generic"));
    // Text that is present but unparseable still configures and starts; the refusal comes when a
    // client connects.
    ASSERT_FALSE(daemon.configure());
    daemon.resume();
    EXPECT_THROW(
        client("com.brivane.apps.privileged-helper").call(IpcMethod::reportVersion, {}, 5s),
        platform::IpcError);
    // One call must count as exactly one refused connection.
    EXPECT_EQ(daemon.appsListener()->counters().refused, 1u);
}

TEST_F(PrivilegedHelperDaemonTest, AFailedStartLeavesNoSocketBehind) {
    // The apps socket's name is taken by a file that is not ours to remove.
    run_.write("com.brivane.apps.privileged-helper.sock", "x");
    PrivilegedHelperDaemon daemon(options(requirement_));
    ASSERT_FALSE(daemon.configure());
    // One blocked name fails the whole start, and the other service's socket must not remain
    // either.
    EXPECT_THROW(daemon.resume(), platform::IpcError);
    EXPECT_FALSE(std::filesystem::exists(run_ / "com.brivane.performance.privileged-helper.sock"));

    // The product's folder is made when missing, private to write.
    auto configured = options(requirement_);
    // A subfolder that does not exist yet, so the file blocking the apps socket's name above is
    // not in its way.
    configured.runDirectory = run_ / "run";
    configured.createRunDirectory = true;
    PrivilegedHelperDaemon fresh(configured);
    ASSERT_FALSE(fresh.configure());
    fresh.resume();
    struct stat info {};
    ASSERT_EQ(::stat(configured.runDirectory.c_str(), &info), 0);
    // 022 masks the write bits of group and others: 0755 gives 0 and passes, 0775 gives 020 and
    // fails. Read and enter bits are not checked.
    EXPECT_EQ(info.st_mode & 022, 0u);
}

}  // namespace
}  // namespace brivane
