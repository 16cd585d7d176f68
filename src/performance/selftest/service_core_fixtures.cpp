// The helper's request handler run in-process, fed JSON as the socket service feeds it,
// over command executors that run nothing: the health check runs no command, a DNS flush
// runs the two canonical commands in order, unsafe scripts and launchd paths are refused
// under the request's own id, and a launch item the helper disabled comes back from its
// backup.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "helper/model/performance_privileged_operation_xpc.h"
#include "helper/model/performance_storage_defaults.h"
#include "helper/service/performance_privileged_operation_service_core.h"
#include "helper/service/privileged_disabled_item_record_store.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/core/locations.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/file_contents.h"
#include "platform/system/account_database.h"

namespace brivane::performance_selftest {

namespace {

using XPC = PerformancePrivilegedOperationXPC;
using Core = PerformancePrivilegedOperationServiceCore;

// Builds a core whose commands, waits, records and accounts come from the fixtures. The executor
// is kept inside the core, so whatever it captures by reference must outlive that core; the
// callers declare the flag or recorder first for this reason.
Core serviceCore(const FixtureEnvironment& environment, PerformanceCommandExecutor executor) {
    Core::Configuration configuration;
    configuration.commandExecutor = std::move(executor);
    // Waits the core asks for return at once, so the fixture does not slow down.
    configuration.sleep = [](std::chrono::milliseconds) {};
    // The records path and its base both come from the fixture environment. The restore fixture
    // opens its own store on the same pair, which is how the core finds the record written there.
    configuration.disabledItemRecordsPath = environment.helperRecordsPath();
    configuration.disabledItemRecordsTrustedBase = environment.folder();
    // User and group lookups read the environment's own passwd and group files, so results do not
    // hang on the accounts of this machine.
    configuration.authority.accounts = std::make_shared<platform::FileAccountDatabase>(
        environment.passwdPath(), environment.groupPath());
    return Core(std::move(configuration));
}

// Encodes, handles as this process's user would be served, decodes.
PerformancePrivilegedResponse exchange(const Core& core, const PerformanceCommandRequest& request) {
    // Both directions pass through the codec, so a case covers the wire format along with the
    // handler. Anything thrown on the way leaves through here, and the callers, each inside a try,
    // turn it into a failure entry.
    return XPC::decodeResponse(
        core.handle(XPC::encode(request), static_cast<std::uint32_t>(::getuid())));
}

// Gives every request a fresh random id, so an equal id in the reply ties it to this very request.
// The last two optional fields stay empty; a caller that needs a backup id sets it on the returned
// value, as the restore fixture does.
PerformanceCommandRequest makeRequest(PerformancePrivilegedOperation operation, std::string path,
                                      std::vector<std::string> arguments,
                                      bool requiresAdmin = false) {
    return {platform::Uuid::random(), std::move(operation), std::move(path),
            std::move(arguments), requiresAdmin, std::nullopt, std::nullopt};
}

}  // namespace

// Each case has its own try, so an exception becomes that case's failure and the next one still
// runs. The health check gets a core of its own, the flush, periodic and bootout cases share one
// core and recorder, and the restore fixture runs last with its failures added to the same list.
Failures validatePrivilegedServiceCoreFixture(const FixtureEnvironment& environment) {
    Failures failures;

    {
        FixtureCallFlag flag;
        const Core core = serviceCore(environment, [&flag](const std::string&,
                                                           const std::vector<std::string>&) {
            // The flag records the call itself, so a command that ran is noticed whatever the core
            // makes of the result. The status of 64 is there for the same end: a zero in the reply
            // cannot have come from this executor.
            flag.set();
            return PerformanceCommandResult{64, "", "executor should not run", std::nullopt};
        });
        try {
            // The request names a command path, yet the core must answer by itself without running
            // it.
            const PerformanceCommandRequest request =
                makeRequest(PerformancePrivilegedOperation::helperHealthCheck(), "/usr/bin/true", {});
            const PerformancePrivilegedResponse response = exchange(core, request);
            if (response.requestID != request.requestID ||
                response.capability != PerformancePrivilegedCapability::helperHealthCheck ||
                response.terminationStatus != 0)
                failures.push_back(failure("execution.helper.healthCheck.response",
                                           "health check should return successful helper response"));
            if (flag.value())
                failures.push_back(failure("execution.helper.healthCheck.executor",
                                           "health check must not run external command executor"));
        } catch (const std::exception& error) {
            failures.push_back(failure("execution.helper.healthCheck.error", errorText(error)));
        }
    }

    // Keeps the calls of the flush, periodic and bootout cases in one list. The flush has to stay
    // the first of them, because its check compares from the start of that list.
    CommandRecorder recorder;
    const Core core = serviceCore(environment, [&recorder](const std::string& path,
                                                           const std::vector<std::string>& arguments) {
        return recordingCommandExecutor(recorder, path, arguments);
    });

    try {
        // The request names only the first command. The second one, the signal to mDNSResponder,
        // has to be added by the core.
        const PerformanceCommandRequest request = makeRequest(
            PerformancePrivilegedOperation::flushDNS(), "/usr/bin/dscacheutil", {"-flushcache"});
        const PerformancePrivilegedResponse response = exchange(core, request);
        if (response.requestID != request.requestID)
            failures.push_back(
                failure("execution.helper.requestID", "helper should preserve request id"));
        if (response.capability != PerformancePrivilegedCapability::flushDNS ||
            response.terminationStatus != 0)
            failures.push_back(
                failure("execution.helper.flushDNS", "helper should execute valid flushDNS request"));
        // Read straight after the flush, before later cases add their own calls.
        const std::vector<CommandRecorder::Call> calls = recorder.values();
        const std::vector<CommandRecorder::Call> expected = {
            {"/usr/bin/dscacheutil", {"-flushcache"}},
            {"/usr/bin/killall", {"-HUP", "mDNSResponder"}},
        };
        // The size test must come first. This form of std::equal reads as many calls as there are
        // expected entries, two here, and would run past the end of a shorter list. Path and
        // arguments both have to match, in this order.
        if (calls.size() < 2 || !std::equal(expected.begin(), expected.end(), calls.begin()))
            failures.push_back(failure("execution.helper.flushDNS.sequence",
                                       "flushDNS should execute the QVX-validated dscacheutil + "
                                       "mDNSResponder HUP sequence"));
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.helper.flushDNS.error", errorText(error)));
    }

    try {
        // The accepted counterpart of the next case. The two differ only in the script name, so
        // the refusal there can be put down to the name and not to the shape of the request.
        const PerformancePrivilegedResponse response =
            exchange(core, makeRequest(PerformancePrivilegedOperation::runPeriodicScript("daily"),
                                       "/usr/sbin/periodic", {"daily"}));
        if (response.capability != PerformancePrivilegedCapability::runPeriodicScript ||
            response.terminationStatus != 0)
            failures.push_back(failure("execution.helper.periodic",
                                       "helper should execute valid periodic request"));
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.helper.periodic.error", errorText(error)));
    }

    try {
        const PerformancePrivilegedResponse response =
            exchange(core, makeRequest(PerformancePrivilegedOperation::runPeriodicScript("../daily"),
                                       "/usr/sbin/periodic", {"../daily"}));
        // A refusal comes back as an ordinary reply with a nonzero status, not as an exception,
        // and still names the capability that was asked for.
        if (response.terminationStatus == 0 ||
            response.capability != PerformancePrivilegedCapability::runPeriodicScript)
            failures.push_back(failure("execution.helper.periodic.reject",
                                       "helper should reject unsafe periodic script"));
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.helper.periodic.reject.error", errorText(error)));
    }

    try {
        // The plist lies in /tmp, and the operation and the argument list agree on that path. What
        // is left to refuse is the location, not a mismatch between the two.
        const PerformanceCommandRequest request = makeRequest(
            PerformancePrivilegedOperation::launchctlBootout("system",
                                                             "/tmp/com.example.unsafe.plist"),
            "/bin/launchctl", {"bootout", "system", "/tmp/com.example.unsafe.plist"}, true);
        const PerformancePrivilegedResponse response = exchange(core, request);
        // Checked on a refused request too: the client needs the id to match a reply to its
        // request, whether it succeeded or not.
        if (response.requestID != request.requestID)
            failures.push_back(failure("execution.helper.policy.requestID",
                                       "policy rejection should preserve request id"));
        if (response.terminationStatus == 0 ||
            response.capability != PerformancePrivilegedCapability::launchctlBootout)
            failures.push_back(
                failure("execution.helper.policy.reject", "helper should reject unsafe launchd path"));
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.helper.policy.error", errorText(error)));
    }

    // Uses its own core and executor, so the recorder above sees none of its commands.
    Failures restore = validatePrivilegedServiceCoreRestoreFixture(environment);
    failures.insert(failures.end(), restore.begin(), restore.end());
    return failures;
}

// Sets up the state a disable leaves behind, a backup file and the helper's record of the item,
// then asks for the restore and reads the original path. That path is in the LaunchAgents folder
// of the home directory, so the file has to be removed again at the end.
Failures validatePrivilegedServiceCoreRestoreFixture(const FixtureEnvironment& environment) {
    Failures failures;
    // Goes into the folder name, the label and the original's file name, so runs do not collide
    // and the clean-up touches only what this run made.
    const std::string id = platform::Uuid::random().string();
    const std::string folder = PerformanceStorageDefaults::disabledItemsRootURL()
                                   .appendingPathComponent("service-fixture-" + id, true)
                                   .path();
    const std::string backup = folder + "/com.example.service.restore.plist";
    const std::string label = "com.example.service.restore." + id;
    const std::string original =
        platform::homeDirectory() + "/Library/LaunchAgents/" + label + ".plist";
    // For user id 501 this gives gui/501. The record, the operation and the arguments all take
    // this one string, so they cannot disagree.
    const std::string domain = "gui/" + std::to_string(::getuid());
    // Holds the same label as the file name of the original. The backup, the record and the final
    // comparison all use this one string.
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "    <key>Label</key>\n"
        "    <string>" +
        label +
        "</string>\n"
        "    <key>RunAtLoad</key>\n"
        "    <true/>\n"
        "</dict>\n"
        "</plist>";
    try {
        // The folder must exist before the backup can be written into it.
        std::filesystem::create_directories(folder);
        platform::writeFileAtomically(backup, content);
        // The helper puts back only what it took away itself: its own record of the item
        // is what a restore is checked against.
        const PrivilegedDisabledItemRecordStore records(environment.helperRecordsPath(),
                                                        environment.folder());
        // Has to be written before the request is handled. Its path, domain and content are those
        // of the request and the backup file, so the check against the record finds a match.
        records.write(PrivilegedDisabledItemRecordStore::makeRecord(original, domain, label, false,
                                                                     content));

        const Core core = serviceCore(environment, [](const std::string& path,
                                                      const std::vector<std::string>& arguments) {
            // Only a launchctl bootstrap succeeds; any other command gets status 64. The empty
            // test comes before front(), which is undefined on an empty list.
            if (path == "/bin/launchctl" && !arguments.empty() && arguments.front() == "bootstrap")
                return PerformanceCommandResult{0, "restored", "", std::nullopt};
            return PerformanceCommandResult{64, "", "unexpected restore command", std::nullopt};
        });
        PerformanceCommandRequest request =
            makeRequest(PerformancePrivilegedOperation::restoreLaunchdItem(backup, original, domain),
                        "/bin/launchctl", {"bootstrap", domain, original});
        // Must be set before the exchange, which encodes the request as it stands.
        request.backupID = platform::Uuid::random();
        const PerformancePrivilegedResponse response = exchange(core, request);
        if (response.terminationStatus != 0 ||
            response.capability != PerformancePrivilegedCapability::restoreLaunchdItem)
            failures.push_back(failure("execution.helper.restore.response",
                                       "restore should return success response"));
        // The executor writes no file, so the content can only have reached this path through the
        // core itself. The read is capped at 1048576 bytes, far above the size of this plist.
        if (platform::readFileContents(original, 1024 * 1024) != content)
            failures.push_back(failure("execution.helper.restore.copy",
                                       "restore should copy backup payload to original path"));
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.helper.restore.error", errorText(error)));
    }
    // Stands after the try, so the clean-up also happens when the restore threw halfway.
    removeFixtureDirectory(folder);
    std::error_code ignored;
    // If the restore was refused there is no file here, which is not an error. The form with an
    // error code keeps a failed delete from throwing and losing the failures already collected.
    std::filesystem::remove(original, ignored);
    return failures;
}

}  // namespace brivane::performance_selftest
