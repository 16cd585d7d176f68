// One file or folder that belongs to an installed application outside its bundle (or
// the bundle itself, for the uninstaller): what it is, where it lies, how it was found
// and whether only the privileged helper may remove it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "applications/model/application_group_type.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"
#include "platform/fs/file_identity.h"

namespace brivane {

// Whether the path lies where only root may remove things: below "/System/", "/usr/",
// "/Library/LaunchDaemons/", "/Library/LaunchAgents/", "/Library/PrivilegedHelperTools/"
// or "/private/var/" (spelt "/var/" here as well). The path is compared as the system
// sees it below the system root, letter case and all, and is not standardised first.
bool pathRequiresPrivilege(std::string_view path);

struct AppResource {
    enum class Kind : std::uint8_t {
        binary,
        cache,
        preference,
        log,
        crashLog,
        savedState,
        container,
        groupContainer,
        applicationSupport,
        cookie,
        launchAgent,
        launchDaemon,
        loginItem,
        dockEntry,
        helpFile,
        savedDownload,
        pluginEntry,
        scriptingAddition,
        prefPane,
        audioPlugin,
        pdfService,
        temp,
        receipt,
        other,
    };

    enum class VendorKind : std::uint8_t { steam, blizzard, jetBrainsToolbox, mobile, audioPlugin };

    // How a resource was found; only vendorLoader carries a payload.
    struct Source {
        enum class Case : std::uint8_t {
            bundleIDMatch,
            knowledgeBase,
            bomReceipt,
            spotlight,
            fts,
            entitlementsReverseLookup,
            vendorLoader,
        };

        static constexpr Source bundleIDMatch() { return Source{Case::bundleIDMatch}; }
        static constexpr Source knowledgeBase() { return Source{Case::knowledgeBase}; }
        static constexpr Source bomReceipt() { return Source{Case::bomReceipt}; }
        static constexpr Source spotlight() { return Source{Case::spotlight}; }
        static constexpr Source fts() { return Source{Case::fts}; }
        static constexpr Source entitlementsReverseLookup() {
            return Source{Case::entitlementsReverseLookup};
        }
        static constexpr Source vendorLoader(VendorKind vendor) {
            return Source{Case::vendorLoader, vendor};
        }

        Case kind = Case::bundleIDMatch;
        VendorKind vendor = VendorKind::steam;  // read only for vendorLoader

        constexpr bool operator==(const Source& other) const {
            return kind == other.kind && (kind != Case::vendorLoader || vendor == other.vendor);
        }
    };

    platform::Uuid id;
    platform::FileURL url;
    Kind kind = Kind::other;
    ApplicationGroupType groupType = ApplicationGroupType::other;
    // Below 1: not measured yet.
    std::int64_t size = 0;
    // The measure stopped short of the whole (its time ran out, a folder inside could
    // not be read): the size is a lower bound. Not part of any stored record.
    bool isSizePartial = false;
    Source source;
    bool requiresPrivilege = false;
    std::optional<std::string> ownerBundleID;
    // The entry as the scan found it (links not followed), with the marks that tell a
    // file made in its place later: a removal moves only that very file. None when the
    // scan did not look, or found nothing there.
    std::optional<platform::EntryIdentity> scannedIdentity;

    // A new resource with a fresh identifier. It requires privilege when its group is a
    // privileged one or its path requires it.
    static AppResource make(platform::FileURL url, Kind kind, ApplicationGroupType groupType,
                            std::int64_t size, Source source,
                            std::optional<std::string> ownerBundleID);

    // Every field, the identifier included: two resources made for one path differ.
    bool operator==(const AppResource&) const = default;
};

// The kind's raw text ("crashLog"), and the kind of exactly that text.
std::string_view rawValue(AppResource::Kind kind);
std::optional<AppResource::Kind> appResourceKindFromRawValue(std::string_view raw);
// The kind's display name in the current language ("Crash Reports").
std::string localizedName(AppResource::Kind kind);

// A registration of the application (its Dock tile, its login item) rather than a file
// of its own. Its url names the file that holds the registration (the Dock's
// preferences) or what is registered (the application), so no action may move that url
// to the Trash as a leftover.
bool isRegistration(AppResource::Kind kind);

std::string_view rawValue(AppResource::VendorKind vendor);
std::optional<AppResource::VendorKind> vendorKindFromRawValue(std::string_view raw);

}  // namespace brivane

template <>
struct std::hash<brivane::AppResource::Source> {
    std::size_t operator()(const brivane::AppResource::Source& source) const noexcept;
};

template <>
struct std::hash<brivane::AppResource> {
    std::size_t operator()(const brivane::AppResource& resource) const noexcept;
};
