// The applications that open when the user logs in, as System Events lists them, each
// turned into a login-item task with its owning application, signature and safety
// decision. The listing asks for one record per item, name and path together, with
// separators no name or path holds, so an item whose name has a comma keeps its own path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_optimization_report.h"
#include "helper/model/performance_ownership.h"
#include "performance/scan/code_signing_resolver.h"
#include "performance/scan/items/performance_item_scan_services.h"
#include "performance/scan/performance_capability.h"

namespace brivane {

// Between the name and the path of one record, and after each record.
inline constexpr char kLoginItemFieldSeparator = '\x1F';
inline constexpr char kLoginItemRecordSeparator = '\x1E';

// The arguments of the one osascript run that prints the listing.
std::vector<std::string> loginItemListingArguments();

struct LoginItemListingEntry {
    std::string name;
    // Empty when System Events gave none ("missing value").
    std::string path;

    bool operator==(const LoginItemListingEntry&) const = default;
};

// The records in listing order, each field trimmed of white space, "missing value"
// read as empty. A record that does not have exactly two fields is left out: it cannot
// be told which of its parts is the path.
std::vector<LoginItemListingEntry> parseLoginItemListing(std::string_view text);

// The application a login item belongs to: the outermost bundle in its path (0.84), else
// an application of its name in the application folders (0.7), else just the name (0.4).
// A found bundle gives its display name, identifier and signature.
PerformanceOwnership resolveLoginItemOwnership(const std::string& name, const std::string& path,
                                               const CodeSigningResolver& signing);

// The bundle's "CFBundleDisplayName", else its "CFBundleName", from Contents/Info.plist;
// none when neither is a non-empty text or the file does not read.
std::optional<std::string> loginItemBundleDisplayName(const std::string& bundlePath);

// The first of: the outermost bundle in the path, the path itself when something is
// there, an application of the name.
std::optional<std::string> loginItemIconPath(const std::string& name, const std::string& path);

// The login-item phase of a performance scan: reports "System Events/Login Items", then
// each item's path. `loginItemsUnavailable` is set when the listing tool is missing or
// cannot start; `loginItemsAutomationDenied` when the listing ran and failed (refused,
// timed out, or cut short). Stops building items when the calling thread's
// scan token is cancelled, keeping those built. Never throws; blocks for the listing.
PerformanceOptimizationReport scanLoginItems(const PerformanceItemScanServices& services,
                                             const PerformanceCapabilityProgress& progress);

}  // namespace brivane
