/*
 * Works out a bundle's vendor, store and signing facts in one of two ways. A bundle with an Apple
 * identifier that only root can change gets a fixed answer, without a look at its receipt or
 * signature. Every other bundle goes through readSigningInfo, whose team and common name then feed
 * vendorName and the choice of certificate kind. The package checks stand apart from resolve: one
 * filters the package lists, the other looks a bundle up in them.
 */
#include "applications/inventory/application_vendor_provider.h"

#include <array>

#include "helper/model/model_hash.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/root_owned_path.h"
#include "platform/system/static_code_signing.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

using Resolution = ApplicationVendorProvider::Resolution;

// The final dot is part of the test: "com.applesauce.editor" does not match.
constexpr std::string_view kApplePrefix = "com.apple.";

// name is both what a vendor is compared with, exactly, and the text handed to platform::L beside
// the key.
struct LocalizedVendor {
    std::string_view name;
    std::string_view key;
};

// Translator comment of each: "Application vendor display name for <name>."
constexpr std::array<LocalizedVendor, 6> kLocalizedVendors = {{
    {"Apple", "applications.vendor.apple"},
    {"Microsoft", "applications.vendor.microsoft"},
    {"Google", "applications.vendor.google"},
    {"Tencent", "applications.vendor.tencent"},
    {"ByteDance", "applications.vendor.bytedance"},
    {"Alibaba", "applications.vendor.alibaba"},
}};

// Needs a non-empty text: length starts at 1, and the last substr would throw on an empty string.
std::string capitalizedFirstCharacter(const std::string& text) {
    // The first character, which may take several bytes, in upper case.
    std::size_t length = 1;
    // UTF-8 continuation bytes have the bit form 10xxxxxx, which the mask picks out. "éa" is C3 A9
    // 61, so length becomes 2 and the whole "é" is put in upper case.
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return platform::uppercased(text.substr(0, length)) + text.substr(length);
}

}  // namespace

const std::map<std::string, std::string, std::less<>>&
ApplicationVendorProvider::knownTeamVendors() {
    // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
    // the returned reference stays valid. A vendor is translated only if its name here is spelt
    // exactly as in kLocalizedVendors.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"K36BKF7T3D", "Apple"},     {"QX7RVN2KDM", "Tarnwick"},    {"EQHXZ8M8AV", "Google"},
        {"UBF8T346G9", "Microsoft"}, {"JWKXD469L2", "Adobe"},       {"94KV3E626L", "Mozilla"},
        {"59GAB85EFG", "Slack"},     {"Z2SG5H3HC8", "Spotify"},     {"AJVGRAN5LQ", "Tencent"},
        {"88L2Q4487U", "ByteDance"}, {"VB5E2TV963", "Alibaba"},     {"9N68R8K8E2", "JetBrains"},
        {"6KBB26B9JT", "Anthropic"}, {"KFCM5DC3H6", "Notion Labs"}, {"FNN8Z5JMFP", "Linear"},
        {"L4KWJG3F8S", "OpenAI"},    {"F3LWYJ7GM7", "Sublime HQ"},  {"27AEDK3C9F", "Bare Bones"},
        {"T8RW3F7CGY", "Figma"},
    };
    return table;
}

Resolution ApplicationVendorProvider::resolve(const platform::FileURL& bundle,
                                              const std::string& bundleID) {
    Resolution resolution;
    // The prefix test comes first, so ownership is looked up only for identifiers that match. This
    // branch leaves teamID and the receipt fields at their defaults.
    if (hasAppleIdentifier(bundleID) && isRootOwnedBundle(bundle)) {
        resolution.vendor = localizedVendorName(std::string("Apple"));
        resolution.store = ApplicationModel::Store::apple;
        resolution.certKind = ApplicationModel::CertKind::appleSystem;
        resolution.isCodesigned = true;
        resolution.isValidSignature = true;
        return resolution;
    }
    const platform::FileURL receipt = bundle.appendingPathComponent("Contents")
                                          .appendingPathComponent("_MASReceipt")
                                          .appendingPathComponent("receipt");
    const bool hasReceipt = platform::itemExists(receipt.path());
    const SigningInfo signing = readSigningInfo(bundle);
    resolution.vendor = vendorName(signing.teamIdentifier, signing.commonName, bundleID);
    // The store depends on the signature first and the receipt second. An unsigned bundle with a
    // receipt gets unsignedStore, while isFromAppStore and the receipt URL are still set below.
    if (signing.isCodesigned) {
        resolution.store = hasReceipt ? ApplicationModel::Store::macAppStore
                                      : ApplicationModel::Store::developerID;
        // commonName may be absent here, since a bundle can count as signed without any signing
        // information.
        resolution.certKind = classifyCertKind(signing.commonName);
    } else {
        resolution.store = ApplicationModel::Store::unsignedStore;
        resolution.certKind = ApplicationModel::CertKind::unsignedCert;
    }
    resolution.teamID = signing.teamIdentifier;
    resolution.isCodesigned = signing.isCodesigned;
    resolution.isValidSignature = signing.isValidSignature;
    resolution.isFromAppStore = hasReceipt;
    if (hasReceipt)
        resolution.appStoreReceiptURL = receipt;
    return resolution;
}

bool ApplicationVendorProvider::isRootOwnedBundle(const platform::FileURL& bundle) {
    // Asks about the deepest file because the folders above it matter too: whoever can write to
    // Contents can replace Info.plist without having write access to the file itself.
    return platform::isChangeableOnlyByRoot(
        bundle.appendingPathComponent("Contents").appendingPathComponent("Info.plist").path());
}

bool ApplicationVendorProvider::hasAppleIdentifier(std::string_view bundleID) {
    return bundleID.starts_with(kApplePrefix);
}

ApplicationVendorProvider::SigningInfo ApplicationVendorProvider::readSigningInfo(
    const platform::FileURL& bundle) {
    SigningInfo info;
    const std::optional<platform::StaticCode> code =
        platform::staticCodeSigning()->staticCode(bundle.path());
    // No static code means unsigned, with every field at its default.
    if (!code)
        return info;
    info.isCodesigned = true;
    // Code without signing information still counts as signed, only with no team or common name.
    // isValidSignature stays false on every path.
    if (!code->signingInformation)
        return info;
    info.teamIdentifier = code->signingInformation->teamIdentifier;
    info.commonName = code->signingInformation->leafCertificateCommonName;
    return info;
}

bool ApplicationVendorProvider::isInstalledByPackage(
    const platform::FileURL& bundle, const platform::FileURL& executable,
    const platform::InstalledPackageFiles& packages) {
    const std::string infoPlist =
        bundle.appendingPathComponent("Contents").appendingPathComponent("Info.plist").path();
    // Both must be listed: a packaged Info.plist beside an executable that came some other way is
    // not enough.
    return packages.contains(infoPlist) && packages.contains(executable.path());
}

bool ApplicationVendorProvider::isBundleContentPath(std::string_view path) {
    // The slashes on both sides matter: "/Applications/X.app/Contents/Info.plist" passes,
    // "/opt/MyContents/file" does not. Lists filtered by this test can answer isInstalledByPackage
    // only for files below a Contents folder.
    return path.find("/Contents/") != std::string_view::npos;
}

std::optional<std::string> ApplicationVendorProvider::vendorName(
    const std::optional<std::string>& teamID, const std::optional<std::string>& commonName,
    const std::string& bundleID) {
    if (teamID) {
        const auto& table = knownTeamVendors();
        // A team missing from the table does not end the search; the common name is tried next.
        if (const auto found = table.find(*teamID); found != table.end())
            return localizedVendorName(found->second);
    }
    if (commonName) {
        const std::string_view name = *commonName;
        // In "Developer ID Application: Acme Tools (TEAM)" the colon is at 24 and " (" at 36, so
        // the holder is the 10 characters from 26, "Acme Tools".
        if (const std::size_t colon = name.find(": "); colon != std::string_view::npos) {
            const std::size_t open = name.find(" (", colon + 2);
            // The second test refuses an empty holder: in "Kind:  (TEAM)" the colon is at 4 and "
            // (" at 6, which is colon + 2.
            if (open != std::string_view::npos && open > colon + 2)
                return localizedVendorName(std::string(name.substr(colon + 2, open - colon - 2)));
        }
        // Without a holder, a name that begins with a certificate kind would show that kind as the
        // vendor, so it is passed over. The space after "Apple" lets a name such as "Appleby Ltd"
        // through.
        if (!name.starts_with("Developer ID") && !name.starts_with("Apple "))
            return localizedVendorName(*commonName);
    }
    const std::vector<std::string> labels = platform::splitNonEmpty(bundleID, '.');
    // "com.acme.tool" gives "Acme"; an identifier of one label, such as "tool", gives no vendor.
    if (labels.size() < 2)
        return std::nullopt;
    return localizedVendorName(capitalizedFirstCharacter(labels[1]));
}

std::optional<std::string> ApplicationVendorProvider::localizedVendorName(
    const std::optional<std::string>& name) {
    if (!name || name->empty())
        return name;
    for (const LocalizedVendor& vendor : kLocalizedVendors) {
        // Case counts: "Apple" matches and "apple" does not, so a label from a bundle identifier
        // can match only after its first letter is capitalised.
        if (*name == vendor.name)
            return platform::L(vendor.key, vendor.name);
    }
    return name;
}

}  // namespace brivane

std::size_t std::hash<brivane::ApplicationVendorProvider::Resolution>::operator()(
    const brivane::ApplicationVendorProvider::Resolution& resolution) const noexcept {
    using namespace brivane;
    // Takes in the same eight fields that operator== compares. Equal resolutions must hash alike,
    // so nothing that the comparison ignores may be mixed in here.
    std::size_t seed = model_hash::of(resolution.vendor);
    model_hash::combine(seed, model_hash::of(resolution.teamID));
    model_hash::combine(seed, std::hash<std::string_view>{}(rawValue(resolution.store)));
    model_hash::combine(seed, std::hash<bool>{}(resolution.isCodesigned));
    model_hash::combine(seed, std::hash<bool>{}(resolution.isValidSignature));
    model_hash::combine(seed, std::hash<bool>{}(resolution.isFromAppStore));
    model_hash::combine(seed, model_hash::of(resolution.appStoreReceiptURL));
    model_hash::combine(seed, std::hash<std::string_view>{}(rawValue(resolution.certKind)));
    return seed;
}
