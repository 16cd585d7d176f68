// The junk scan task that reports the simulator runtimes the developer tools can clean,
// as findings under "Xcode Junk". Each finding names its runtime by identifier; the
// removal paths send it to the developer tools, never to the file removal.
#pragma once

#include <string>
#include <vector>

#include "junk/simulators/simulator_cleanup_provider.h"
#include "scan/scan_task.h"

namespace brivane {

// What marks a finding as a simulator runtime, with its identifier as the value.
inline constexpr const char* kSimulatorRuntimeSemanticCategory = "simulator.runtime";

class SimulatorRuntimeScanTask : public ScanTask {
  public:
    explicit SimulatorRuntimeScanTask(
        SimulatorCleanupProvider provider = SimulatorCleanupProvider());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;
    // The runtimes are not files, so no file predicate applies to them.
    std::vector<ScanItem> scanApplyingPredicates(const ScanProgress& progress,
                                                 const ScanPredicates& predicates) override;

    // Xcode, or a CoreSimulator folder of the user or of the machine, is present.
    static bool developerToolsPresent();
    // One unselected finding per runtime with a size of at least 1 byte.
    static std::vector<ScanItem> makeItems(const std::vector<SimRuntime>& runtimes,
                                           const std::string& subCategory);
    // Where a runtime's finding points: a path that stands for it and names no file,
    // "/simruntime/<identifier, percent-encoded>".
    static platform::FileURL runtimeURL(const std::string& identifier);

    SimulatorCleanupProvider provider;
};

}  // namespace brivane
