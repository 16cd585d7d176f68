#include "junk/simulators/simulator_runtime_scan_task.h"

#include <sys/stat.h>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

// Follows symbolic links, so a link whose target is gone counts as absent, as does a path that
// cannot be examined.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Slash and percent are left out on purpose: an encoded slash keeps an identifier within one path
// component, and an encoded percent keeps the result unambiguous.
bool isPathCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

}  // namespace

SimulatorRuntimeScanTask::SimulatorRuntimeScanTask(SimulatorCleanupProvider provider)
    : provider(std::move(provider)) {}

std::string SimulatorRuntimeScanTask::name() const {
    return "Simulator Runtimes";
}

bool SimulatorRuntimeScanTask::developerToolsPresent() {
    return exists(platform::systemPath("/Applications/Xcode.app")) ||
           exists(platform::homeDirectory() + "/Library/Developer/CoreSimulator") ||
           exists(platform::systemPath("/Library/Developer/CoreSimulator"));
}

platform::FileURL SimulatorRuntimeScanTask::runtimeURL(const std::string& identifier) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : identifier) {
        // Plain char may be signed, and a negative value would give a wrong index after the shift
        // below.
        const auto byte = static_cast<unsigned char>(c);
        if (isPathCharacter(byte)) {
            encoded += c;
        } else {
            // Works byte by byte: a space (0x20) becomes %20, and the two UTF-8 bytes C3 A9 become
            // %C3%A9.
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return platform::FileURL("/simruntime/" + encoded);
}

std::vector<ScanItem> SimulatorRuntimeScanTask::makeItems(const std::vector<SimRuntime>& runtimes,
                                                          const std::string& subCategory) {
    std::vector<ScanItem> items;
    const std::string group = platform::L("junk.cleanup.category.system_junk.title", "System Junk");
    const std::string category =
        platform::L("junk.cleanup.category.xcode_junk.title", "Xcode Junk");
    for (const SimRuntime& runtime : runtimes) {
        // The size is tested for presence before it is read. Unknown, zero and negative sizes are
        // dropped, and so is an empty identifier, which would name no runtime.
        if (!runtime.sizeBytes || *runtime.sizeBytes < 1 || runtime.identifier.empty())
            continue;
        ScanItem item;
        item.url = runtimeURL(runtime.identifier);
        item.size = *runtime.sizeBytes;
        item.group = group;
        item.category = category;
        item.subCategory = subCategory;
        item.isDefaultSelected = false;
        item.predicateResult = PredicateResult::accept;
        item.displayName = runtime.displayName;
        item.semanticCategory = kSimulatorRuntimeSemanticCategory;
        item.semanticValue = runtime.identifier;
        item.requiresPrivilegedRemoval = false;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<ScanItem> SimulatorRuntimeScanTask::scan(const ScanProgress& progress) {
    if (!developerToolsPresent())
        return {};
    // Tested before the listing, so a scan that is already cancelled starts no tool.
    if (isCurrentScanCancelled())
        throw CancellationError();
    if (progress)
        progress("Simulator Runtimes");
    const SimRuntimeListing listing =
        provider.listRuntimes(SimulatorCleanupProvider::kListTimeoutSeconds);
    const std::string subCategory =
        platform::L("junk.cleanup.xcode.simulator_runtimes", "Simulator Runtimes");
    std::vector<ScanItem> items = makeItems(listing.cleanable, subCategory);
    // The two counts differ when the item builder drops runtimes for their size or identifier.
    platform::emitTrace(platform::TraceLine("sim.scan.finish")
                            .add("items", items.size())
                            .add("cleanable", listing.cleanable.size()));
    return items;
}

std::vector<ScanItem> SimulatorRuntimeScanTask::scanApplyingPredicates(const ScanProgress& progress,
                                                                       const ScanPredicates&) {
    return scan(progress);
}

}  // namespace brivane
