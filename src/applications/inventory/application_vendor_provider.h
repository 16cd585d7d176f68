// Who made an application, where it came from and how it is signed, from its bundle
// identifier, its App Store receipt and its static code signature.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "applications/model/application_model.h"
#include "platform/core/file_url.h"
#include "platform/system/installed_package_files.h"

namespace brivane {

struct ApplicationVendorProvider {
    struct Resolution {
        std::optional<std::string> vendor;
        std::optional<std::string> teamID;
        ApplicationModel::Store store = ApplicationModel::Store::unsignedStore;
        bool isCodesigned = false;
        // No validity check is made: true only for the fixed Apple resolution.
        bool isValidSignature = false;
        bool isFromAppStore = false;
        std::optional<platform::FileURL> appStoreReceiptURL;
        ApplicationModel::CertKind certKind = ApplicationModel::CertKind::unsignedCert;

        bool operator==(const Resolution&) const = default;
    };

    struct SigningInfo {
        std::optional<std::string> teamIdentifier;
        std::optional<std::string> commonName;
        bool isCodesigned = false;
        bool isValidSignature = false;

        bool operator==(const SigningInfo&) const = default;
    };

    // Identifiers beginning "com.apple." resolve to Apple's own system application, but
    // only for a bundle that only root can change (see isRootOwnedBundle): any user may
    // give a bundle of theirs that identifier. Every other bundle is judged by its
    // receipt and signature.
    static Resolution resolve(const platform::FileURL& bundle, const std::string& bundleID);
    // Whether the bundle, its Contents folder and its Info.plist (which names its
    // identifier), and every folder above them, belong to root and are writable by no one
    // else.
    static bool isRootOwnedBundle(const platform::FileURL& bundle);
    // An identifier that claims to be Apple's ("com.apple." and more).
    static bool hasAppleIdentifier(std::string_view bundleID);
    static SigningInfo readSigningInfo(const platform::FileURL& bundle);
    // Whether the system's package manager installed the bundle's Info.plist and its
    // main executable: where code carries no signature, this is how the platform tells
    // that an application came from a signed archive.
    static bool isInstalledByPackage(const platform::FileURL& bundle,
                                     const platform::FileURL& executable,
                                     const platform::InstalledPackageFiles& packages);
    // What a scan keeps of the package lists: the files inside bundles.
    static bool isBundleContentPath(std::string_view path);
    // The known team's vendor, else the holder in a common name of the usual shape
    // ("Kind: Holder (TEAM)"), else a common name that names no certificate kind, else
    // the second label of the bundle identifier with a capital first letter.
    static std::optional<std::string> vendorName(const std::optional<std::string>& teamID,
                                                 const std::optional<std::string>& commonName,
                                                 const std::string& bundleID);
    // The six vendors with a translated name come back translated; anything else as is.
    static std::optional<std::string> localizedVendorName(const std::optional<std::string>& name);
    // Team identifier to vendor name, 19 rows.
    static const std::map<std::string, std::string, std::less<>>& knownTeamVendors();
};

}  // namespace brivane

template <>
struct std::hash<brivane::ApplicationVendorProvider::Resolution> {
    std::size_t operator()(
        const brivane::ApplicationVendorProvider::Resolution& resolution) const noexcept;
};
