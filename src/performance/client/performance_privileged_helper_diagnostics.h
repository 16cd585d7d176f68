// Whether the application can use the helper right now, and if not, why not: the
// helper is prepared (registered when it is bundled but not registered), then, only
// when it is ready, sent one health check whose status and version metadata are judged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/performance_privileged_response.h"
#include "performance/client/performance_privileged_helper_installing.h"
#include "performance/client/performance_privileged_helper_preparation.h"
#include "performance/client/performance_privileged_operation_client.h"

namespace brivane {

enum class PerformancePrivilegedHelperDiagnosticOutcome : std::uint8_t {
    healthy,
    registered,
    requiresApproval,
    invalidBundle,
    unavailable,
    incompatibleVersion,
    xpcFailed,
    helperFailed,
};

std::string_view rawValue(PerformancePrivilegedHelperDiagnosticOutcome outcome);
std::optional<PerformancePrivilegedHelperDiagnosticOutcome>
performancePrivilegedHelperDiagnosticOutcomeFromRawValue(std::string_view raw);

struct PerformancePrivilegedHelperDiagnosticResult {
    PerformancePrivilegedHelperDiagnosticOutcome outcome =
        PerformancePrivilegedHelperDiagnosticOutcome::unavailable;
    PerformancePrivilegedHelperPreparationResult preparation;
    // Present only when the helper answered.
    std::optional<PerformancePrivilegedResponse> response;
    std::string message;

    // The result when no health check is run.
    static PerformancePrivilegedHelperDiagnosticResult fromPreparation(
        const PerformancePrivilegedHelperPreparationResult& preparation);

    bool operator==(const PerformancePrivilegedHelperDiagnosticResult&) const = default;
};

struct PerformancePrivilegedHelperDiagnostics {
    using ClientFactory = std::function<PerformancePrivilegedOperationClient(
        std::shared_ptr<PerformancePrivilegedHelperInstalling> installer,
        const std::string& appBundleURL, double timeout)>;

    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer;
    ClientFactory clientFactory = defaultClientFactory;

    // Throws only the registration error that prepare rethrows; every later failure is
    // an outcome.
    PerformancePrivilegedHelperDiagnosticResult run(const std::string& appBundleURL,
                                                    double timeout) const;

    static PerformancePrivilegedHelperPreparationResult prepare(
        PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL);

    // No value when the metadata match: protocol 2 and the helper's service name.
    static std::optional<std::string> versionMismatchMessage(
        const std::optional<PerformancePrivilegedHelperMetadata>& metadata);

    // A client over the readiness-gated transport (installer, bundle, timeout).
    static PerformancePrivilegedOperationClient defaultClientFactory(
        std::shared_ptr<PerformancePrivilegedHelperInstalling> installer,
        const std::string& appBundleURL, double timeout);
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedHelperDiagnosticResult> {
    std::size_t operator()(
        const brivane::PerformancePrivilegedHelperDiagnosticResult& value) const noexcept;
};
