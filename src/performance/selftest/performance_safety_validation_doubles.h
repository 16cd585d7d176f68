// The doubles the self-test plugs into the seams of the performance code: an installer,
// the mock transports of the helper client and the client factories over them, and the
// executors and recorders of the service-core fixtures. Each keeps its state behind its
// own lock, since the code under test may call it from worker threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helper/model/performance_command_result.h"
#include "helper/model/performance_privileged_helper_metadata.h"
#include "performance/client/performance_privileged_helper_diagnostics.h"
#include "performance/client/performance_privileged_helper_installing.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"
#include "performance/client/performance_privileged_operation_client.h"
#include "performance/memory/performance_ram_release_cancellation_token.h"
#include "performance/memory/performance_ram_release_chunk.h"
#include "performance/memory/performance_ram_release_chunk_allocating.h"
#include "performance/memory/performance_ram_release_progress.h"
#include "performance/scan/performance_memory_pressure_snapshot.h"
#include "platform/core/error.h"

namespace brivane::performance_selftest {

inline constexpr const char* kFixtureServiceName = "com.brivane.performance.privileged-helper";
inline constexpr const char* kFixturePlistName = "com.brivane.performance.privileged-helper.plist";

PerformancePrivilegedHelperState fixtureHelperState(PerformancePrivilegedHelperStatus status,
                                                    std::string message);
PerformancePrivilegedHelperState enabledFixtureState();         // enabled, "enabled"
PerformancePrivilegedHelperState notRegisteredFixtureState();   // "not registered"
PerformancePrivilegedHelperState notFoundFixtureState();        // "not found"
PerformancePrivilegedHelperState requiresApprovalFixtureState();  // "requires approval"

// A registration error with an optional description.
class FixtureHelperRegistrationError : public Error {
  public:
    explicit FixtureHelperRegistrationError(std::optional<std::string> errorDescription)
        : Error(errorDescription.value_or("")), errorDescription_(std::move(errorDescription)) {}
    const std::optional<std::string>& errorDescription() const { return errorDescription_; }

  private:
    std::optional<std::string> errorDescription_;
};

class FixtureHelperInstaller final : public PerformancePrivilegedHelperInstalling {
  public:
    struct Configuration {
        // A registration error is thrown when it has a description.
        Configuration(PerformancePrivilegedHelperState current,
                      std::optional<PerformancePrivilegedHelperState> registered = std::nullopt,
                      std::optional<std::string> registrationError = std::nullopt,
                      std::vector<std::string> failures = {})
            : currentState(std::move(current)),
              registeredState(std::move(registered)),
              registrationErrorDescription(std::move(registrationError)),
              bundleFailures(std::move(failures)) {}

        PerformancePrivilegedHelperState currentState;
        std::optional<PerformancePrivilegedHelperState> registeredState;
        std::optional<std::string> registrationErrorDescription;
        std::vector<std::string> bundleFailures;
    };

    explicit FixtureHelperInstaller(Configuration configuration);

    std::vector<std::string> validateBundle(const std::string& appBundleURL) const override;
    PerformancePrivilegedHelperState currentState() const override;
    // Counts the call, adopts the registered state, then throws the configured error
    // (the new state stays) or returns the state.
    PerformancePrivilegedHelperState registerHelper() override;
    PerformancePrivilegedHelperState unregisterHelper() override;

    int registerCallCount() const;
    int unregisterCallCount() const;

  private:
    mutable std::mutex lock_;
    PerformancePrivilegedHelperState currentState_;
    std::optional<PerformancePrivilegedHelperState> registeredState_;
    std::optional<FixtureHelperRegistrationError> registrationError_;
    const std::vector<std::string> bundleFailures_;
    int registerCallCount_ = 0;
    int unregisterCallCount_ = 0;
};

class FixtureCallFlag {
  public:
    void set();
    bool value() const;

  private:
    mutable std::mutex lock_;
    bool value_ = false;
};

class FixtureMonitorSnapshotBox {
  public:
    void store(PerformancePrivilegedHelperMonitorSnapshot snapshot);
    std::optional<PerformancePrivilegedHelperMonitorSnapshot> snapshot() const;

  private:
    mutable std::mutex lock_;
    std::optional<PerformancePrivilegedHelperMonitorSnapshot> snapshot_;
};

class CommandRecorder {
  public:
    using Call = std::pair<std::string, std::vector<std::string>>;
    void record(const std::string& path, const std::vector<std::string>& arguments);
    std::vector<Call> values() const;

  private:
    mutable std::mutex lock_;
    std::vector<Call> values_;
};

// Keeps accounts of chunks without reserving memory; fails or cancels the run's token
// once a given number of chunks is active.
class FixtureRAMAllocator final : public PerformanceRAMReleaseChunkAllocating {
  public:
    FixtureRAMAllocator(std::optional<int> failAfterCount = std::nullopt,
                        std::optional<int> cancelAfterCount = std::nullopt,
                        std::shared_ptr<PerformanceRAMReleaseCancellationToken> token = nullptr);

    // Throws "fixture allocation failed" when failAfterCount chunks are active.
    void allocate(const PerformanceRAMReleaseChunk& chunk) override;
    void release(const PerformanceRAMReleaseChunk& chunk) override;
    void touchLiveAllocations() override {}

    std::vector<PerformanceRAMReleaseChunk> activeChunks() const;
    std::uint64_t totalAllocatedBytes() const;
    std::uint64_t totalReleasedBytes() const;

  private:
    mutable std::mutex lock_;
    const std::optional<int> failAfterCount_;
    const std::optional<int> cancelAfterCount_;
    const std::shared_ptr<PerformanceRAMReleaseCancellationToken> token_;
    std::vector<PerformanceRAMReleaseChunk> activeChunks_;
    std::uint64_t totalAllocatedBytes_ = 0;
    std::uint64_t totalReleasedBytes_ = 0;
};

class FixtureRAMProgressRecorder {
  public:
    void record(const PerformanceRAMReleaseProgress& progress);
    std::vector<PerformanceRAMReleaseProgress> events() const;

  private:
    mutable std::mutex lock_;
    std::vector<PerformanceRAMReleaseProgress> events_;
};

// The memory pressure of the release fixtures: plenty reclaimable, almost no pressure.
PerformanceMemoryPressureSnapshot fixtureMemoryPressureSnapshot();

// The fixture helper's metadata with this protocol version, uid and pid of this process.
PerformancePrivilegedHelperMetadata fixtureHelperMetadata(std::int64_t protocolVersion,
                                                          std::uint32_t uid);

// Each answers with the request's id and the capability of its operation.
PerformancePrivilegedTransport healthCheckTransportWithoutMetadata();
PerformancePrivilegedTransport shouldNotRunTransport();
PerformancePrivilegedTransport failingHelperTransport();
// Throws timeout("fixture timeout").
PerformancePrivilegedTransport timeoutTransport();
PerformancePrivilegedTransport healthyTransport(std::int64_t protocolVersion);
// Flushes "mock flush complete" with root's metadata; any other operation fails 78.
PerformancePrivilegedTransport mockFlushTransport();

// A factory that ignores its arguments and serves a client over the transport.
PerformancePrivilegedHelperDiagnostics::ClientFactory clientFactory(
    PerformancePrivilegedTransport transport);

// Records the call and echoes it: status 0, "<path> <arguments joined by blanks>".
PerformanceCommandResult recordingCommandExecutor(CommandRecorder& recorder,
                                                  const std::string& path,
                                                  const std::vector<std::string>& arguments);

// Removes the folder and everything in it; reports nothing.
void removeFixtureDirectory(const std::string& path) noexcept;

}  // namespace brivane::performance_selftest
