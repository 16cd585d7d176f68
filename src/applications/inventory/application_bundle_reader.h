// Turns one application bundle on disk into an ApplicationModel: its Info.plist, the
// header of its main executable, the entitlements of its signature, the vendor data,
// and the running state, usage dates and system flag its caller hands in. Leaves the
// bundle size and the resources for later stages.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "applications/inventory/spotlight_application_discovery.h"
#include "applications/model/application_model.h"
#include "platform/plist/plist_value.h"
#include "platform/system/installed_package_files.h"

namespace brivane {

// Standardised bundle path to the metadata record found for it.
using SpotlightRecordIndex = std::unordered_map<std::string, SpotlightApplicationDiscovery::Record>;

// None when the bundle has no readable Info.plist dictionary or no non-empty
// "CFBundleIdentifier"; every other failure falls back to the field's default. Without
// a code signature, a bundle whose Info.plist and main executable a package installed
// (`packages`, read once per scan) counts as signed: it came from a signed archive.
std::optional<ApplicationModel> buildApplicationModel(
    const platform::FileURL& bundle, bool isSystemLocation,
    const std::set<std::string>& runningBundleIDs, const SpotlightRecordIndex& records,
    const platform::InstalledPackageFiles* packages = nullptr);

// <bundle>/Contents/Info.plist as a dictionary, in any property-list form.
std::optional<platform::PlistDictionary> readInfoPlist(const platform::FileURL& bundle);
// The architecture names of a Mach-O executable (thin or fat), read from its first 4096
// bytes, in header order; empty when unreadable or not Mach-O.
std::vector<std::string> readExecutableArchitectures(const platform::FileURL& executable);
// The entitlements of the bundle's signature; empty without one.
platform::PlistDictionary readEntitlements(const platform::FileURL& bundle);
// The entitlements blob without its 8-byte header (magic FA DE 71 71 and length).
platform::PlistData stripEntitlementsBlobHeader(const platform::PlistData& data);
// ~/Library/Containers/<bundleID> for a sandboxed application. An identifier that is
// not of the reverse-DNS shape gets none: it would name some other folder.
std::optional<platform::FileURL> sandboxContainerURL(bool isSandboxed, const std::string& bundleID);
// Some name in ~/Library/LaunchAgents contains the (reverse-DNS) bundle identifier.
bool isListedInUserLaunchAgents(const std::string& bundleID);
// The record's last use, else its latest day of use, else the modification date of the
// bundle, else of its Info.plist.
std::optional<platform::WallTime> resolveLastUsedDate(
    const SpotlightApplicationDiscovery::Record* record, const platform::FileURL& bundle);

}  // namespace brivane
