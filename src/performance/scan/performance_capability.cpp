/*
 * Builds the parts the capabilities share and puts them together into tasks. A capability fills a
 * Shape and hands it over by value to make, which reads the availability once and picks the
 * subtitle and the safety decision from it. Command lines come from the privileged operation
 * policy, so no capability spells one out itself.
 */
#include "performance/scan/performance_capability.h"

#include <utility>

#include "helper/model/performance_privileged_operation_policy.h"

namespace brivane::capability_task {

void report(const PerformanceCapabilityProgress& progress, std::string_view label) {
    // Calling an empty std::function throws std::bad_function_call, so a scan without a listener
    // passes through here.
    if (progress)
        progress(std::string(label));
}

PerformanceTaskEvidence evidence(std::string key, std::string value, double confidence) {
    return PerformanceTaskEvidence{std::move(key), std::move(value), confidence};
}

std::string text(bool value) {
    return value ? "true" : "false";
}

PerformanceCommandDescriptor command(const PerformancePrivilegedOperation& operation) {
    PerformanceCommandLine line = PerformancePrivilegedOperationPolicy::commandLine(operation);
    return PerformanceCommandDescriptor{std::move(line.executablePath), std::move(line.arguments)};
}

PerformanceTask make(Shape shape) {
    // Read before the moves below: the availability is moved into the parameters further down,
    // after the subtitle and the decision have used it.
    const bool available = shape.availability.isAvailable();
    const std::string reason = shape.availability.message().value_or(std::string());

    PerformanceTask::Parameters parameters;
    parameters.capabilityID = shape.capabilityID;
    parameters.kind = shape.kind;
    parameters.title = std::move(shape.title);
    parameters.subtitle = available ? std::move(shape.availableSubtitle) : reason;
    parameters.targetPath = std::move(shape.targetPath);
    parameters.appName = std::move(shape.appName);
    // With blockedText set, the decision carries that text while the subtitle still shows the
    // availability's reason.
    parameters.safetyDecision =
        available ? std::move(shape.decisionWhenAvailable)
                  : PerformanceSafetyDecision::blocked(shape.blockedText.value_or(reason));
    parameters.availability = std::move(shape.availability);
    parameters.evidence = std::move(shape.evidence);
    parameters.defaultSelectionReason = PerformanceDefaultSelectionReason{
        std::move(shape.selectionSummary), std::move(shape.selectionEvidenceKey)};
    parameters.executionCommand = std::move(shape.executionCommand);
    parameters.runtimeState = LaunchdRuntimeState::unknown();
    parameters.isSelected = false;
    return PerformanceTask(std::move(parameters));
}

}  // namespace brivane::capability_task
