/*
 * Boils the helper's condition down to one outcome and a readable message. A run first prepares
 * the helper through the installer; unless the final plan says to connect, the preparation alone
 * decides the result and no client is built. Otherwise one health check goes out and is judged in
 * a fixed order: a thrown error, the termination status, the version metadata, then healthy. Each
 * result carries the preparation, so a caller can see what led to it.
 */
#include "performance/client/performance_privileged_helper_diagnostics.h"

#include <array>

#include "helper/model/model_hash.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "performance/client/performance_privileged_helper_configuration.h"
#include "performance/client/performance_privileged_helper_gate.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

using Outcome = PerformancePrivilegedHelperDiagnosticOutcome;
using Preparation = PerformancePrivilegedHelperPreparationOutcome;
using Result = PerformancePrivilegedHelperDiagnosticResult;

// The names stand in the enum's declaration order, since position is what ties a name to its
// outcome. A new outcome needs its name at the same place here and a larger array size.
constexpr std::array<std::string_view, 8> kOutcomeNames = {
    "healthy",     "registered",          "requiresApproval", "invalidBundle",
    "unavailable", "incompatibleVersion", "xpcFailed",        "helperFailed"};

}  // namespace

std::string_view rawValue(PerformancePrivilegedHelperDiagnosticOutcome outcome) {
    return platform::enumName(kOutcomeNames, outcome);
}

std::optional<PerformancePrivilegedHelperDiagnosticOutcome>
performancePrivilegedHelperDiagnosticOutcomeFromRawValue(std::string_view raw) {
    return platform::enumFromName<Outcome>(kOutcomeNames, raw);
}

// Messages come from different stages: a registered or unavailable helper is described by the
// final plan, an invalid bundle by the initial one, and a pending approval by fixed text.
Result Result::fromPreparation(const PerformancePrivilegedHelperPreparationResult& preparation) {
    switch (preparation.outcome) {
        case Preparation::registered:
            return {
                Outcome::registered, preparation, std::nullopt,
                "Privileged helper registration was requested. " + preparation.finalPlan.message()};
        case Preparation::requiresApproval:
            return {Outcome::requiresApproval, preparation, std::nullopt,
                    "Privileged helper requires approval in System Settings."};
        case Preparation::invalidBundle:
            return {Outcome::invalidBundle, preparation, std::nullopt,
                    preparation.initialPlan.message()};
        // run comes here only when the final action is not connect, so even a ready outcome is
        // then reported as unavailable, with the final plan's message saying why.
        case Preparation::ready:
        case Preparation::unavailable:
            break;
    }
    return {Outcome::unavailable, preparation, std::nullopt, preparation.finalPlan.message()};
}

PerformancePrivilegedHelperPreparationResult PerformancePrivilegedHelperDiagnostics::prepare(
    PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL) {
    return preparePrivilegedHelper(installer, appBundleURL);
}

// The first difference found is the one reported: missing metadata, then protocol, then
// identifier. A helper on protocol 1 with a foreign identifier yields "app=2 helper=1" and its
// identifier is not mentioned.
std::optional<std::string> PerformancePrivilegedHelperDiagnostics::versionMismatchMessage(
    const std::optional<PerformancePrivilegedHelperMetadata>& metadata) {
    constexpr auto expected = PerformancePrivilegedOperationXPC::protocolVersion;
    const std::string identifier(PerformancePrivilegedHelperConfiguration::serviceName);
    if (!metadata)
        return "Privileged helper did not return version metadata.";
    if (metadata->protocolVersion != expected) {
        return "Privileged helper protocol mismatch. app=" + std::to_string(expected) +
               " helper=" + std::to_string(metadata->protocolVersion);
    }
    if (metadata->helperIdentifier != identifier) {
        return "Privileged helper identifier mismatch. expected=" + identifier +
               " actual=" + metadata->helperIdentifier;
    }
    return std::nullopt;
}

PerformancePrivilegedOperationClient PerformancePrivilegedHelperDiagnostics::defaultClientFactory(
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer,
    const std::string& appBundleURL, double timeout) {
    return {readinessGatedTransport(std::move(installer), appBundleURL, timeout)};
}

Result PerformancePrivilegedHelperDiagnostics::run(const std::string& appBundleURL,
                                                   double timeout) const {
    const PerformancePrivilegedHelperPreparationResult preparation =
        prepare(*installer, appBundleURL);
    // The plan's action decides, not the preparation's outcome, so nothing is sent unless the plan
    // itself asks for a connection.
    if (preparation.finalPlan.action != PerformancePrivilegedHelperConnectionAction::connect)
        return Result::fromPreparation(preparation);

    const PerformancePrivilegedOperationClient client =
        clientFactory(installer, appBundleURL, timeout);
    PerformancePrivilegedResponse response;
    try {
        response = client.runHealthCheck();
    } catch (const std::exception& error) {
        // No reply exists on this path, so the response stays empty and the exception's text
        // becomes the message.
        return {Outcome::xpcFailed, preparation, std::nullopt, error.what()};
    }
    // The status is judged before the metadata: a helper that exits with 1 and also returns no
    // metadata is helperFailed, not incompatibleVersion.
    if (response.terminationStatus != 0) {
        // The text is copied out here because the response is moved into the result below; reading
        // it after that move would be too late.
        std::string message = response.standardError.empty()
                                  ? "Privileged helper health check failed."
                                  : response.standardError;
        return {Outcome::helperFailed, preparation, std::move(response), std::move(message)};
    }
    if (auto mismatch = versionMismatchMessage(response.helperMetadata))
        return {Outcome::incompatibleVersion, preparation, std::move(response), *mismatch};
    std::string message =
        response.standardOutput.empty() ? "Privileged helper is healthy." : response.standardOutput;
    return {Outcome::healthy, preparation, std::move(response), std::move(message)};
}

}  // namespace brivane

// Hashes the same four members that the defaulted equality compares, so equal results get equal
// hashes. A member added to the struct belongs here too.
std::size_t std::hash<brivane::PerformancePrivilegedHelperDiagnosticResult>::operator()(
    const brivane::PerformancePrivilegedHelperDiagnosticResult& value) const noexcept {
    return brivane::model_hash::values(static_cast<int>(value.outcome), value.preparation,
                                       value.response, value.message);
}
