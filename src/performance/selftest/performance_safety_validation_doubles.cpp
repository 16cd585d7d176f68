/*
 * Supplies canned behaviour for the self-test: helper states and metadata with fixed texts,
 * transports that answer in-process, and small stateful recorders. A transport builds its response
 * from the incoming request, so id and capability match without any lookup, and a client factory
 * wraps such a transport for code that builds its own client. The stateful classes take their
 * mutex in reads and writes alike and hand results out by value, so a check can examine a result
 * while worker threads go on calling. The transports share no mutable state.
 */
#include "performance/selftest/performance_safety_validation_doubles.h"

#include <unistd.h>

#include <filesystem>

#include "performance/client/performance_privileged_client_error.h"

namespace brivane::performance_selftest {

PerformancePrivilegedHelperState fixtureHelperState(PerformancePrivilegedHelperStatus status,
                                                    std::string message) {
    return {kFixtureServiceName, kFixturePlistName, status, std::move(message)};
}

PerformancePrivilegedHelperState enabledFixtureState() {
    return fixtureHelperState(PerformancePrivilegedHelperStatus::enabled, "enabled");
}
PerformancePrivilegedHelperState notRegisteredFixtureState() {
    return fixtureHelperState(PerformancePrivilegedHelperStatus::notRegistered, "not registered");
}
PerformancePrivilegedHelperState notFoundFixtureState() {
    return fixtureHelperState(PerformancePrivilegedHelperStatus::notFound, "not found");
}
PerformancePrivilegedHelperState requiresApprovalFixtureState() {
    return fixtureHelperState(PerformancePrivilegedHelperStatus::requiresApproval,
                              "requires approval");
}

FixtureHelperInstaller::FixtureHelperInstaller(Configuration configuration)
    : currentState_(std::move(configuration.currentState)),
      registeredState_(std::move(configuration.registeredState)),
      bundleFailures_(std::move(configuration.bundleFailures)) {
    // Presence decides, not content: an empty description still produces an error that
    // registerHelper throws, while nullopt leaves registration succeeding.
    if (configuration.registrationErrorDescription)
        registrationError_.emplace(std::move(configuration.registrationErrorDescription));
}

std::vector<std::string> FixtureHelperInstaller::validateBundle(const std::string&) const {
    // Fixed at construction: no lock needed.
    return bundleFailures_;
}

PerformancePrivilegedHelperState FixtureHelperInstaller::currentState() const {
    std::lock_guard guard(lock_);
    return currentState_;
}

PerformancePrivilegedHelperState FixtureHelperInstaller::registerHelper() {
    // A unique_lock rather than a lock_guard, because the error path unlocks early and the
    // destructor must then not unlock again.
    std::unique_lock guard(lock_);
    ++registerCallCount_;
    if (registeredState_)
        currentState_ = *registeredState_;
    if (registrationError_) {
        // Copied while the lock is held, so that nothing reads the member once the lock is gone;
        // the exception then leaves with the mutex already free.
        const FixtureHelperRegistrationError error = *registrationError_;
        guard.unlock();
        throw error;
    }
    return currentState_;
}

// Only counts the call. The state is left as it was, so an installer that had become enabled still
// reports enabled afterwards.
PerformancePrivilegedHelperState FixtureHelperInstaller::unregisterHelper() {
    std::lock_guard guard(lock_);
    ++unregisterCallCount_;
    return currentState_;
}

int FixtureHelperInstaller::registerCallCount() const {
    std::lock_guard guard(lock_);
    return registerCallCount_;
}

int FixtureHelperInstaller::unregisterCallCount() const {
    std::lock_guard guard(lock_);
    return unregisterCallCount_;
}

void FixtureCallFlag::set() {
    std::lock_guard guard(lock_);
    value_ = true;
}

bool FixtureCallFlag::value() const {
    std::lock_guard guard(lock_);
    return value_;
}

// Keeps just the latest snapshot; until the first store the box reads as nullopt, which tells
// "never called" from any stored value.
void FixtureMonitorSnapshotBox::store(PerformancePrivilegedHelperMonitorSnapshot snapshot) {
    std::lock_guard guard(lock_);
    snapshot_ = std::move(snapshot);
}

std::optional<PerformancePrivilegedHelperMonitorSnapshot> FixtureMonitorSnapshotBox::snapshot()
    const {
    std::lock_guard guard(lock_);
    return snapshot_;
}

// Calls from several threads are kept in the order in which they obtain the lock.
void CommandRecorder::record(const std::string& path, const std::vector<std::string>& arguments) {
    std::lock_guard guard(lock_);
    values_.emplace_back(path, arguments);
}

std::vector<CommandRecorder::Call> CommandRecorder::values() const {
    std::lock_guard guard(lock_);
    return values_;
}

FixtureRAMAllocator::FixtureRAMAllocator(
    std::optional<int> failAfterCount, std::optional<int> cancelAfterCount,
    std::shared_ptr<PerformanceRAMReleaseCancellationToken> token)
    : failAfterCount_(failAfterCount), cancelAfterCount_(cancelAfterCount), token_(std::move(token)) {}

// Both limits compare with the chunks held now, not with the calls made so far, so releasing a
// chunk makes room again. With failAfterCount 2, two chunks are accepted and the third call throws
// before anything is recorded. With cancelAfterCount 2, the second call sees one active chunk, 1 +
// 1 reaches the limit and the token is cancelled; that chunk stays held and the call returns
// normally, so the caller still has to release it.
void FixtureRAMAllocator::allocate(const PerformanceRAMReleaseChunk& chunk) {
    std::lock_guard guard(lock_);
    const auto active = static_cast<int>(activeChunks_.size());
    if (failAfterCount_ && active >= *failAfterCount_)
        throw Error("fixture allocation failed");
    activeChunks_.push_back(chunk);
    totalAllocatedBytes_ += chunk.bytes;
    // Allocator's lock, then the token's: always in this order.
    if (cancelAfterCount_ && active + 1 >= *cancelAfterCount_ && token_)
        token_->cancel();
}

// Matches by id alone. The bytes are added whether or not the id was held, so the released total
// counts release calls, not chunks actually dropped.
void FixtureRAMAllocator::release(const PerformanceRAMReleaseChunk& chunk) {
    std::lock_guard guard(lock_);
    std::erase_if(activeChunks_, [&](const auto& held) { return held.id == chunk.id; });
    totalReleasedBytes_ += chunk.bytes;
}

std::vector<PerformanceRAMReleaseChunk> FixtureRAMAllocator::activeChunks() const {
    std::lock_guard guard(lock_);
    return activeChunks_;
}

std::uint64_t FixtureRAMAllocator::totalAllocatedBytes() const {
    std::lock_guard guard(lock_);
    return totalAllocatedBytes_;
}

std::uint64_t FixtureRAMAllocator::totalReleasedBytes() const {
    std::lock_guard guard(lock_);
    return totalReleasedBytes_;
}

void FixtureRAMProgressRecorder::record(const PerformanceRAMReleaseProgress& progress) {
    std::lock_guard guard(lock_);
    events_.push_back(progress);
}

std::vector<PerformanceRAMReleaseProgress> FixtureRAMProgressRecorder::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

// Constants keep the fixtures independent of the machine's real memory. At 4096 bytes a page, the
// 200000 inactive pages stand for 819,200,000 bytes and the 10000 free ones for 40,960,000.
PerformanceMemoryPressureSnapshot fixtureMemoryPressureSnapshot() {
    PerformanceMemoryPressureSnapshot snapshot;
    snapshot.pageSize = 4096;
    snapshot.freePages = 10000;
    snapshot.activePages = 100;
    snapshot.inactivePages = 200000;
    snapshot.speculativePages = 50000;
    snapshot.wiredPages = 1000;
    snapshot.compressedPages = 1000;
    snapshot.purgeablePages = 20000;
    return snapshot;
}

PerformancePrivilegedHelperMetadata fixtureHelperMetadata(std::int64_t protocolVersion,
                                                          std::uint32_t uid) {
    PerformancePrivilegedHelperMetadata metadata;
    metadata.protocolVersion = protocolVersion;
    metadata.helperIdentifier = kFixtureServiceName;
    metadata.helperVersion = "1.0";
    metadata.helperBuild = "fixture";
    metadata.executablePath = "/tmp/com.brivane.performance.privileged-helper";
    metadata.uid = uid;
    // The pid is the real one of the running process, while the uid is the caller's choice:
    // healthyTransport passes the current user, mockFlushTransport passes 0.
    metadata.pid = static_cast<std::int32_t>(::getpid());
    return metadata;
}

namespace {

// Echoes the request's id and capability and leaves helperMetadata untouched; a transport that
// wants metadata adds it to the returned response.
PerformancePrivilegedResponse answer(const PerformanceCommandRequest& request,
                                     std::int32_t status, std::string output,
                                     std::string error = {}) {
    PerformancePrivilegedResponse response;
    response.requestID = request.requestID;
    response.capability = request.operation.capability();
    response.terminationStatus = status;
    response.standardOutput = std::move(output);
    response.standardError = std::move(error);
    return response;
}

}  // namespace

PerformancePrivilegedTransport healthCheckTransportWithoutMetadata() {
    return [](const PerformanceCommandRequest& request) {
        return answer(request, 0, "helper-health-ok");
    };
}

// Answers successfully instead of throwing, so its output text is the sign that a request got
// through to the transport.
PerformancePrivilegedTransport shouldNotRunTransport() {
    return [](const PerformanceCommandRequest& request) {
        return answer(request, 0, "should not run");
    };
}

// The failure is an ordinary response with status 78 and error text, unlike timeoutTransport,
// where no response exists at all.
PerformancePrivilegedTransport failingHelperTransport() {
    return [](const PerformanceCommandRequest& request) {
        return answer(request, 78, "", "fixture helper failure");
    };
}

PerformancePrivilegedTransport timeoutTransport() {
    // The return type has to be written out: a body that only throws would otherwise deduce void.
    return [](const PerformanceCommandRequest&) -> PerformancePrivilegedResponse {
        throw PerformancePrivilegedClientError::timeout("fixture timeout");
    };
}

PerformancePrivilegedTransport healthyTransport(std::int64_t protocolVersion) {
    // The version is captured by value because the lambda outlives this call.
    return [protocolVersion](const PerformanceCommandRequest& request) {
        PerformancePrivilegedResponse response = answer(request, 0, "helper-health-ok");
        response.helperMetadata =
            fixtureHelperMetadata(protocolVersion, static_cast<std::uint32_t>(::getuid()));
        return response;
    };
}

PerformancePrivilegedTransport mockFlushTransport() {
    return [](const PerformanceCommandRequest& request) {
        // The refusal returns before metadata is attached, so only a flush answer carries it.
        if (request.operation.capability() != PerformancePrivilegedCapability::flushDNS)
            return answer(request, 78, "", "unexpected capability");
        PerformancePrivilegedResponse response = answer(request, 0, "mock flush complete");
        response.helperMetadata = fixtureHelperMetadata(2, 0);
        return response;
    };
}

PerformancePrivilegedHelperDiagnostics::ClientFactory clientFactory(
    PerformancePrivilegedTransport transport) {
    // The factory owns the transport. The lambda is not mutable, so building a client cannot move
    // the transport out, and the factory can be called repeatedly.
    return [transport = std::move(transport)](
               std::shared_ptr<PerformancePrivilegedHelperInstalling>, const std::string&,
               double) { return PerformancePrivilegedOperationClient{transport}; };
}

// For "/bin/x" with "a" and "b" the output is "/bin/x a b"; without arguments the blank after the
// path remains. Arguments are not quoted, so one containing a blank looks like two here, and the
// recorder's list is the exact account.
PerformanceCommandResult recordingCommandExecutor(CommandRecorder& recorder,
                                                  const std::string& path,
                                                  const std::vector<std::string>& arguments) {
    recorder.record(path, arguments);
    std::string output = path + " ";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            output += ' ';
        output += arguments[i];
    }
    return {0, output, "", std::nullopt};
}

void removeFixtureDirectory(const std::string& path) noexcept {
    // The error_code overload reports filesystem errors through this variable; the throwing one
    // would end the process from a noexcept function. A folder that does not exist is no error.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace brivane::performance_selftest
