// One thing the performance module can offer to do for the whole machine. Each
// capability looks at the machine only through a scan context and turns what it found
// into performance tasks that say whether the action is possible, whether and how it may
// run, why, and which command it stands for. Callers use each capability's own scan
// operations; the common interface only names it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_capability_id.h"
#include "helper/model/performance_command_descriptor.h"
#include "helper/model/performance_privileged_operation.h"
#include "helper/model/performance_task.h"

namespace brivane {

// Receives a short label before each probe: the path about to be tested, or the probe's
// name.
using PerformanceCapabilityProgress = std::function<void(const std::string& label)>;

class PerformanceCapability {
  public:
    virtual ~PerformanceCapability() = default;
    PerformanceCapabilityID id() const { return id_; }

  protected:
    explicit PerformanceCapability(PerformanceCapabilityID id) : id_(id) {}
    PerformanceCapability(const PerformanceCapability&) = default;
    PerformanceCapability& operator=(const PerformanceCapability&) = default;

  private:
    PerformanceCapabilityID id_;
};

// The task shape every capability shares.
namespace capability_task {

// Hands `label` to `progress`, when there is one.
void report(const PerformanceCapabilityProgress& progress, std::string_view label);

PerformanceTaskEvidence evidence(std::string key, std::string value, double confidence);
// "true" or "false".
std::string text(bool value);

// The canonical command line of the privileged operation, as the command policy has it.
PerformanceCommandDescriptor command(const PerformancePrivilegedOperation& operation);

struct Shape {
    PerformanceCapabilityID capabilityID = PerformanceCapabilityID::releaseRAM;
    PerformanceTaskKind kind = PerformanceTaskKind::releaseRAM;
    std::string title;
    // Shown when the task is available; otherwise the availability's reason is.
    std::string availableSubtitle;
    std::string targetPath;
    std::optional<std::string> appName;
    PerformanceTaskAvailability availability = PerformanceTaskAvailability::available();
    // The decision when available.
    PerformanceSafetyDecision decisionWhenAvailable = PerformanceSafetyDecision::allowManual();
    // The blocked text when not available, where the capability has one of its own; else
    // the availability's reason.
    std::optional<std::string> blockedText;
    std::vector<PerformanceTaskEvidence> evidence;
    std::string selectionSummary;
    std::string selectionEvidenceKey;
    std::optional<PerformanceCommandDescriptor> executionCommand;
};

// A task with a fresh id, never selected, its risk following its decision.
PerformanceTask make(Shape shape);

}  // namespace capability_task

}  // namespace brivane
