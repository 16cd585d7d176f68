/*
 * Finds iPhone and iPad bundles in the system and home application folders and turns them into
 * ApplicationModel records. loadApplications asks the probe about the processor first, then
 * filters directory entries by suffix and by isIOSAppBundle, and passes the rest to buildRecord.
 * Detection and record building both take their paths from infoPlistCandidates, so a change to
 * that list or its order affects both. A bundle that passes detection is still dropped when
 * buildRecord finds no bundle identifier.
 */
#include "applications/vendors/mobile_application_loader.h"

#include <algorithm>

#include "applications/inventory/application_bundle_reader.h"
#include "applications/inventory/directory_entries.h"
#include "applications/vendors/vendor_loader_support.h"
#include "platform/core/locations.h"
#include "platform/system/system_value.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

std::vector<std::string> infoPlistCandidates(const std::string& app) {
    return {app + "/Contents/Info.plist", app + "/Info.plist"};
}

bool listsMobilePlatform(const platform::PlistDictionary& info) {
    const auto found = info.find("CFBundleSupportedPlatforms");
    if (found == info.end() || !found->second.isArray())
        return false;
    const platform::PlistArray& platforms = found->second.array();
    // The whole list is checked before an element is read as text, so ["iPhoneOS", 7] is refused
    // although its first entry would match. An empty list passes this check but finds no match
    // below.
    if (!std::all_of(platforms.begin(), platforms.end(),
                     [](const platform::PlistValue& value) { return value.isString(); })) {
        return false;
    }
    return std::any_of(platforms.begin(), platforms.end(), [](const platform::PlistValue& value) {
        return value.string() == "iPhoneOS" || value.string() == "iPadOS";
    });
}

// The device families when the key holds a non-empty list of integers.
std::optional<std::vector<std::int64_t>> deviceFamilies(const platform::PlistDictionary& info) {
    const auto found = info.find("UIDeviceFamily");
    if (found == info.end() || !found->second.isArray() || found->second.array().empty())
        return std::nullopt;
    std::vector<std::int64_t> families;
    for (const platform::PlistValue& value : found->second.array()) {
        // One element of another type discards the whole list: [1, "2"] counts as having no
        // families, not as [1].
        if (!value.isInteger())
            return std::nullopt;
        families.push_back(value.integer().signedValue());
    }
    return families;
}

std::optional<ApplicationModel> buildRecord(const std::string& app) {
    std::optional<platform::PlistDictionary> info;
    // The first candidate that parses as a dictionary supplies every field; the top-level one is
    // read only when the one in Contents gives none.
    for (const std::string& candidate : infoPlistCandidates(app)) {
        if ((info = readPropertyListDictionary(candidate)))
            break;
    }
    if (!info)
        return std::nullopt;
    const auto bundleID = stringMember(info, "CFBundleIdentifier");
    if (!bundleID || bundleID->empty())
        return std::nullopt;
    const platform::FileURL url(app, true);
    // The name falls back from CFBundleDisplayName to CFBundleName to the folder name, so
    // "/Applications/Sample.app" with neither key becomes "Sample".
    const std::string display =
        stringMember(info, "CFBundleDisplayName")
            .value_or(stringMember(info, "CFBundleName")
                          .value_or(url.deletingPathExtension().lastPathComponent()));
    ApplicationModel model = vendorApplicationModel(*bundleID, app);
    model.name = display;
    model.displayName = display;
    model.shortVersion = stringMember(info, "CFBundleShortVersionString");
    model.buildVersion = stringMember(info, "CFBundleVersion");
    model.minOSVersion = stringMember(info, "MinimumOSVersion");
    if (!model.minOSVersion)
        model.minOSVersion = stringMember(info, "LSMinimumSystemVersion");
    model.vendor = "Mobile App";
    model.store = ApplicationModel::Store::macAppStore;
    model.architectures = {"arm64"};
    model.isCodesigned = true;
    model.isSandboxed = true;
    model.sandboxContainerPath = sandboxContainerURL(true, *bundleID);
    model.isFromAppStore = true;
    model.appStoreReceiptURL = url.appendingPathComponent("Contents/_MASReceipt/receipt");
    model.bundleSize = installFolderSize(app);
    return model;
}

}  // namespace

// An empty probe, which is the default argument, is replaced by one that reads the system value,
// so probe_ can be called without testing it.
MobileApplicationLoader::MobileApplicationLoader(std::string identifier, ProcessorProbe probe)
    : identifier_(std::move(identifier)), probe_(probe ? std::move(probe) : ProcessorProbe([] {
          return platform::systemInt32Value("hw.optional.arm64");
      })) {}

bool MobileApplicationLoader::isIOSAppBundle(const std::string& appPath) {
    for (const std::string& candidate : infoPlistCandidates(appPath)) {
        const auto info = readPropertyListDictionary(candidate);
        if (!info)
            continue;
        // Only a Boolean true decides here. A false one, or a text such as "YES", falls through to
        // the platform and family tests.
        if (const auto iPhoneOnly = info->find("LSRequiresIPhoneOS");
            iPhoneOnly != info->end() && iPhoneOnly->second.isBoolean() &&
            iPhoneOnly->second.boolean()) {
            return true;
        }
        if (listsMobilePlatform(*info))
            return true;
        // A usable family list ends the search either way: [2] gives true, and [3] gives false
        // without reading the next candidate. A missing or unusable list lets the loop go on.
        if (const auto families = deviceFamilies(*info)) {
            return std::any_of(families->begin(), families->end(),
                               [](std::int64_t family) { return family == 1 || family == 2; });
        }
    }
    return false;
}

std::vector<ApplicationModel> MobileApplicationLoader::loadApplications(
    const Progress& progress) const {
    // The probe returns an optional, and an empty one also compares unequal to 1, so an unreadable
    // value gives no applications, just as 0 does.
    if (probe_() != 1)
        return {};
    std::vector<ApplicationModel> models;
    for (const std::string& root :
         {platform::systemPath("/Applications"), platform::homePath("Applications")}) {
        for (const DirectoryEntry& entry : listDirectoryEntries(root)) {
            // Cancellation returns the models gathered so far, so a caller cannot tell a partial
            // list from a full one by the result alone.
            if (isCurrentScanCancelled())
                return models;
            if (!entry.name.ends_with(".app") || !isIOSAppBundle(entry.path))
                continue;
            if (progress)
                progress(entry.path);
            if (auto model = buildRecord(entry.path))
                models.push_back(std::move(*model));
        }
    }
    return models;
}

}  // namespace brivane
