/*
 * Builds an ApplicationModel from one bundle on disk. The Info.plist comes first, and without a
 * dictionary holding a non-empty bundle identifier there is no model; after that, a source that
 * cannot be read only leaves its fields empty or at their defaults. The plist values are joined
 * with the vendor resolution, the header of the executable, the signed entitlements and the
 * Spotlight record. Order matters where one field feeds another: the name stands in for a missing
 * display name or executable, and the sandbox flag decides the container path.
 */
#include "applications/inventory/application_bundle_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "applications/inventory/application_vendor_provider.h"
#include "applications/model/bundle_identifier_shape.h"
#include "platform/core/locations.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/directory_listing.h"
#include "platform/plist/plist.h"
#include "platform/system/static_code_signing.h"
#include "scan/scan_exclusions.h"

namespace brivane {

namespace {

constexpr std::size_t kExecutableHeaderBytes = 4096;
constexpr std::array<std::uint8_t, 4> kEntitlementsBlobMagic = {0xFA, 0xDE, 0x71, 0x71};
constexpr std::size_t kEntitlementsBlobHeaderBytes = 8;

// Put together byte by byte, so neither the host's byte order nor the alignment matters: CA FE BA
// BE gives 0xCAFEBABE. Each byte is widened before the shift, as a high byte moved up by 24 would
// not fit a signed int.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[1]} << 8) | std::uint32_t{bytes[0]};
}

std::string cpuTypeName(std::uint32_t type) {
    // The 64-bit types are the 32-bit ones with 0x1000000 added: 7 becomes 0x1000007 and 12
    // becomes 0x100000C. Other values are printed as signed numbers, so 0xFFFFFFFF gives "cpu_-1".
    switch (type) {
        case 7:
            return "i386";
        case 12:
            return "arm";
        case 0x1000007:
            return "x86_64";
        case 0x100000C:
            return "arm64";
        default:
            return "cpu_" + std::to_string(static_cast<std::int32_t>(type));
    }
}

std::optional<std::string> stringValue(const platform::PlistDictionary& dictionary,
                                       std::string_view key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isString())
        return std::nullopt;
    return found->second.string();
}

std::vector<std::string> stringList(const platform::PlistDictionary& dictionary,
                                    std::string_view key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isArray())
        return {};
    std::vector<std::string> strings;
    for (const platform::PlistValue& element : found->second.array()) {
        // One element that is not a string empties the whole result instead of shortening it.
        if (!element.isString())
            return {};
        strings.push_back(element.string());
    }
    return strings;
}

std::optional<platform::WallTime> modificationDate(const std::string& path) {
    const auto dates = platform::itemDates(path);
    return dates ? dates->modification : std::nullopt;
}

// Compared as the system sees the path below the system root.
bool liesInSystemFolder(const std::string& path) {
    // A path for which no relative form is returned counts as outside. The closing slash keeps a
    // folder such as "/SystemTools" from matching.
    const std::optional<std::string> seen = systemRootRelativePath(path);
    return seen && seen->starts_with("/System/");
}

}  // namespace

std::optional<platform::PlistDictionary> readInfoPlist(const platform::FileURL& bundle) {
    const std::string path =
        bundle.appendingPathComponent("Contents").appendingPathComponent("Info.plist").path();
    // A file that cannot be read or parsed ends like one that is not a dictionary: no value, and
    // buildApplicationModel then skips the bundle.
    try {
        platform::PlistValue value = platform::readPropertyListFile(path);
        if (!value.isDictionary())
            return std::nullopt;
        return std::move(value.dictionary());
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::vector<std::string> readExecutableArchitectures(const platform::FileURL& executable) {
    const platform::UniqueFd fd(::open(executable.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return {};
    std::array<std::uint8_t, kExecutableHeaderBytes> buffer{};
    std::size_t length = 0;
    // A read may deliver less than asked for, so the loop goes on until the buffer is full or the
    // file ends. Bytes past length are only the zeros of the initialiser, which is why each field
    // below is checked against length before it is decoded.
    while (length < buffer.size()) {
        const ssize_t got = ::read(fd.get(), buffer.data() + length, buffer.size() - length);
        if (got < 0)
            return {};
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    if (length < 4)
        return {};
    const std::uint32_t magic = bigEndian32(buffer.data());
    std::vector<std::string> names;
    // A universal file: an 8-byte big-endian header with the entry count at offset 4, then one
    // entry per architecture, each starting with its CPU type.
    if (magic == 0xCAFEBABE || magic == 0xCAFEBABF) {
        if (length < 8)
            return {};
        const std::size_t entrySize = magic == 0xCAFEBABE ? 20 : 32;
        // The count stated in the file is cut to the entries actually read, so a huge value cannot
        // lead past the buffer. A full buffer holds (4096 - 8) / 20 = 204 entries of the short
        // form or 127 of the long one.
        const std::size_t count =
            std::min<std::size_t>(bigEndian32(buffer.data() + 4), (length - 8) / entrySize);
        for (std::size_t i = 0; i < count; ++i)
            names.push_back(cpuTypeName(bigEndian32(buffer.data() + 8 + i * entrySize)));
    } else if (magic == 0xCEFAEDFE || magic == 0xCFFAEDFE) {
        // The magic was read as big-endian and came out reversed, so the file is little-endian and
        // its CPU type is decoded that way.
        if (length >= 8)
            names.push_back(cpuTypeName(littleEndian32(buffer.data() + 4)));
    } else if (magic == 0xFEEDFACE || magic == 0xFEEDFACF) {
        // Here the magic reads straight, so the CPU type is big-endian as well.
        if (length >= 8)
            names.push_back(cpuTypeName(bigEndian32(buffer.data() + 4)));
    }
    return names;
}

platform::PlistData stripEntitlementsBlobHeader(const platform::PlistData& data) {
    // The size test comes first, so that comparing the four magic bytes and skipping eight stay
    // inside the data. Data without the header, or shorter than it, is returned unchanged.
    if (data.size() >= kEntitlementsBlobHeaderBytes &&
        std::equal(kEntitlementsBlobMagic.begin(), kEntitlementsBlobMagic.end(), data.begin())) {
        return platform::PlistData(data.begin() + kEntitlementsBlobHeaderBytes, data.end());
    }
    return data;
}

platform::PlistDictionary readEntitlements(const platform::FileURL& bundle) {
    const auto code = platform::staticCodeSigning()->staticCode(bundle.path());
    if (!code || !code->signingInformation)
        return {};
    const platform::SigningInformation& information = *code->signingInformation;
    // The dictionary already decoded is preferred; the raw data is parsed only when there is none.
    if (information.entitlementsDictionary)
        return *information.entitlementsDictionary;
    if (!information.entitlementsData)
        return {};
    // Data that does not parse, or is not a dictionary, gives the same empty result as an
    // application without entitlements.
    try {
        platform::PlistValue value =
            platform::parsePropertyList(stripEntitlementsBlobHeader(*information.entitlementsData));
        if (value.isDictionary())
            return std::move(value.dictionary());
    } catch (const Error&) {
    }
    return {};
}

std::optional<platform::FileURL> sandboxContainerURL(bool isSandboxed,
                                                     const std::string& bundleID) {
    // The identifier becomes part of a path, so its shape is tested first. Nothing here checks
    // that the folder exists.
    if (!isSandboxed || !hasReverseDNSShape(bundleID))
        return std::nullopt;
    return platform::FileURL(platform::homePath("Library/Containers/" + bundleID), true);
}

bool isListedInUserLaunchAgents(const std::string& bundleID) {
    // Tested first because the search below is a plain substring test, in which an empty
    // identifier would match every file name.
    if (!hasReverseDNSShape(bundleID))
        return false;
    const auto names = platform::directoryEntryNames(platform::homePath("Library/LaunchAgents"));
    if (!names)
        return false;
    // Only file names are compared, not contents: "com.example.tool" is found in
    // "com.example.tool.agent.plist".
    return std::any_of(names->begin(), names->end(), [&](const std::string& name) {
        return name.find(bundleID) != std::string::npos;
    });
}

std::optional<platform::WallTime> resolveLastUsedDate(
    const SpotlightApplicationDiscovery::Record* record, const platform::FileURL& bundle) {
    // Falls back step by step: the recorded last use, the newest of the used dates, then the
    // modification date of the bundle and finally that of its Info.plist. max_element is
    // dereferenced, so the list must not be empty.
    if (record != nullptr) {
        if (record->lastUsedDate)
            return record->lastUsedDate;
        if (!record->usedDates.empty())
            return *std::max_element(record->usedDates.begin(), record->usedDates.end());
    }
    if (auto date = modificationDate(bundle.path()))
        return date;
    return modificationDate(
        bundle.appendingPathComponent("Contents").appendingPathComponent("Info.plist").path());
}

std::optional<ApplicationModel> buildApplicationModel(
    const platform::FileURL& bundle, bool isSystemLocation,
    const std::set<std::string>& runningBundleIDs, const SpotlightRecordIndex& records,
    const platform::InstalledPackageFiles* packages) {
    // FileURL keeps its path standardised already.
    const platform::FileURL& url = bundle;
    const auto info = readInfoPlist(url);
    if (!info)
        return std::nullopt;
    const std::optional<std::string> bundleID = stringValue(*info, "CFBundleIdentifier");
    if (!bundleID || bundleID->empty())
        return std::nullopt;

    ApplicationModel model;
    model.bundleID = *bundleID;
    model.url = url;
    // The fallback applies when the key is missing or not a string; an empty string is kept as it
    // is. For "Tool.app" without the key the name is "Tool".
    model.name = stringValue(*info, "CFBundleName")
                     .value_or(url.deletingPathExtension().lastPathComponent());
    model.displayName = stringValue(*info, "CFBundleDisplayName").value_or(model.name);
    model.shortVersion = stringValue(*info, "CFBundleShortVersionString");
    model.buildVersion = stringValue(*info, "CFBundleVersion");
    // The first key that holds a string wins. The assignment inside the condition leaves the field
    // empty when none does.
    for (const char* key :
         {"LSMinimumSystemVersion", "MinimumOSVersion", "NSMinimumSystemVersion"}) {
        if ((model.minOSVersion = stringValue(*info, key)))
            break;
    }

    const auto resolution = ApplicationVendorProvider::resolve(url, model.bundleID);
    model.vendor = resolution.vendor;
    model.store = resolution.store;
    model.certKind = resolution.certKind;
    model.isCodesigned = resolution.isCodesigned;
    model.isFromAppStore = resolution.isFromAppStore;
    model.appStoreReceiptURL = resolution.appStoreReceiptURL;

    const std::string executable = stringValue(*info, "CFBundleExecutable").value_or(model.name);
    const platform::FileURL executableURL = url.appendingPathComponent("Contents")
                                                .appendingPathComponent("MacOS")
                                                .appendingPathComponent(executable);
    // The package index is asked only when the resolution found no signature and the caller
    // supplied one.
    if (!model.isCodesigned && packages)
        model.isCodesigned =
            ApplicationVendorProvider::isInstalledByPackage(url, executableURL, *packages);
    model.architectures = readExecutableArchitectures(executableURL);
    // all_of is true for an empty list, so without the first test an executable that could not be
    // read would count as 32-bit only.
    model.is32BitsOnly = !model.architectures.empty() &&
                         std::all_of(model.architectures.begin(), model.architectures.end(),
                                     [](const std::string& name) { return name == "i386"; });

    const platform::PlistDictionary entitlements = readEntitlements(url);
    // A value that is not a boolean is ignored and leaves the model's default.
    if (const auto sandbox = entitlements.find("com.apple.security.app-sandbox");
        sandbox != entitlements.end() && sandbox->second.isBoolean()) {
        model.isSandboxed = sandbox->second.boolean();
    }
    // Needs the sandbox flag set just above.
    model.sandboxContainerPath = sandboxContainerURL(model.isSandboxed, model.bundleID);
    model.securityApplicationGroupIdentifiers =
        stringList(entitlements, "com.apple.security.application-groups");

    model.isRunning = runningBundleIDs.contains(model.bundleID);
    model.isInLoginItems = isListedInUserLaunchAgents(model.bundleID);
    // Records are found by exact path. Without one the last use comes from the file dates, and the
    // list of used dates is left alone.
    const auto record = records.find(url.path());
    const SpotlightApplicationDiscovery::Record* found =
        record == records.end() ? nullptr : &record->second;
    model.lastUsedDate = resolveLastUsedDate(found, url);
    if (found != nullptr)
        model.usedDates = found->usedDates;

    // Apple's by its identifier only where no user could have put it (see resolve).
    model.isSystemApp = resolution.store == ApplicationModel::Store::apple;
    // Either the caller's word or the path itself is enough. BundleSizer does not measure a
    // restricted application.
    model.isRestricted = isSystemLocation || liesInSystemFolder(url.path());
    return model;
}

}  // namespace brivane
