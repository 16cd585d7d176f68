/*
 * Works out what an application record does not store directly: its total size, the days since its
 * last use, equality and hash, and the certificate kind behind a signing authority. isUnused
 * builds on daysSinceLastUse, and the hash uses a subset of the fields that equality compares. The
 * raw texts come from two name tables and serve for storing and reading back, while the labels are
 * for display and may be translated.
 */
#include "applications/model/application_model.h"

#include <array>

#include "helper/model/model_hash.h"
#include "platform/core/enum_names.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

// In the order of the enum's cases, which is all that ties a text to its case; a case added or
// moved there needs the same change here. The same holds for the table below.
constexpr std::array<std::string_view, 5> kStoreNames = {"macAppStore", "developerID", "apple",
                                                         "unsigned", "unknown"};
constexpr std::array<std::string_view, 7> kCertKindNames = {
    "appleSystem", "appleDistribution", "appleDevelopment", "developerID",
    "other",       "unsigned",          "unknown"};

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

std::int64_t ApplicationModel::totalSize() const {
    std::int64_t total = bundleSize;
    // Signed overflow is undefined in C++, hence the saturating addition instead of a plain one. A
    // resource whose size is still 0 adds nothing, and a partial size counts as it stands, so the
    // total may be a lower bound.
    for (const AppResource& resource : resources)
        total = addSaturating(total, resource.size);
    return total;
}

std::optional<std::int64_t> ApplicationModel::daysSinceLastUse() const {
    if (!lastUsedDate)
        return std::nullopt;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow() - *lastUsedDate);
    // Integer division drops the part day: 180 days and 23 hours give 180, and a last use five
    // hours in the future gives 0.
    return seconds.count() / kSecondsPerDay;
}

bool ApplicationModel::isUnused(std::int64_t afterDays) const {
    const std::optional<std::int64_t> days = daysSinceLastUse();
    // The comparison is strict: with the default of 180, an application at 180 whole days still
    // counts as used and becomes unused at 181.
    return days && *days > afterDays;
}

bool ApplicationModel::operator==(const ApplicationModel& other) const {
    // The equal resource counts checked here are what keeps the index into the other list in range
    // in the loop below.
    if (bundleID != other.bundleID || url != other.url || bundleSize != other.bundleSize ||
        lastUsedDate != other.lastUsedDate || isRunning != other.isRunning ||
        resources.size() != other.resources.size()) {
        return false;
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const AppResource& mine = resources[i];
        const AppResource& theirs = other.resources[i];
        // The resources' own equality is not used because it includes the identifier, which is
        // fresh for each resource made: two scans of an unchanged application would then differ.
        // The same resources in another order do count as a difference.
        if (mine.url != theirs.url || mine.size != theirs.size || mine.kind != theirs.kind)
            return false;
    }
    return true;
}

ApplicationModel::CertKind classifyCertKind(const std::optional<std::string>& authority) {
    using CertKind = ApplicationModel::CertKind;
    if (!authority)
        return CertKind::unsignedCert;
    const std::string trimmed = platform::trimmingWhitespace(*authority);
    if (trimmed.empty())
        return CertKind::unsignedCert;
    // The prefixes below must be written in lower case to match. "Developer ID Application:
    // Example" gives developerID, but "Developer ID Installer: Example" matches none of them and
    // ends as other.
    const std::string text = platform::lowercased(trimmed);
    const auto begins = [&text](std::string_view prefix) { return text.starts_with(prefix); };
    if (begins("developer id application"))
        return CertKind::developerID;
    if (begins("apple distribution"))
        return CertKind::appleDistribution;
    if (begins("apple development") || begins("mac developer"))
        return CertKind::appleDevelopment;
    if (begins("apple mac os application signing") || begins("software signing"))
        return CertKind::appleSystem;
    return CertKind::other;
}

std::string_view rawValue(ApplicationModel::Store store) {
    return platform::enumName(kStoreNames, store);
}

std::optional<ApplicationModel::Store> storeFromRawValue(std::string_view raw) {
    return platform::enumFromName<ApplicationModel::Store>(kStoreNames, raw);
}

std::string_view rawValue(ApplicationModel::CertKind kind) {
    return platform::enumName(kCertKindNames, kind);
}

std::optional<ApplicationModel::CertKind> certKindFromRawValue(std::string_view raw) {
    return platform::enumFromName<ApplicationModel::CertKind>(kCertKindNames, raw);
}

std::string localizedLabel(ApplicationModel::Store store) {
    using Store = ApplicationModel::Store;
    switch (store) {
        case Store::macAppStore:
            return "App Store";
        case Store::developerID:
            // Translator: generic file type or category label for items that do not
            // match known buckets.
            return platform::L("common.other", "Other");
        case Store::apple:
            return "Apple";
        case Store::unsignedStore:
            // Translator: application signature status for apps without a valid code
            // signature.
            return platform::L("applications.signature.unsigned", "Unsigned");
        case Store::unknown:
            // Translator: generic label for an unknown value.
            return platform::L("common.unknown", "Unknown");
    }
    // Reached only by a value outside the enum, such as one cast from a stray number. With no
    // default in the switch, compilers can warn when a new case lacks a label.
    return {};
}

std::string localizedLabel(ApplicationModel::CertKind kind) {
    using CertKind = ApplicationModel::CertKind;
    switch (kind) {
        case CertKind::appleSystem:
            // Translator: application certificate category for Apple system-signed apps.
            return platform::L("applications.signature.apple_system", "Apple System");
        case CertKind::appleDistribution:
            return "Apple Distribution";
        case CertKind::appleDevelopment:
            return "Apple Development";
        case CertKind::developerID:
            return "Developer ID";
        case CertKind::other:
            // Translator: application certificate category for signed apps whose
            // certificate type is not recognized.
            return platform::L("applications.signature.other_certificate", "Other Certificate");
        case CertKind::unsignedCert:
            return platform::L("applications.signature.unsigned", "Unsigned");
        case CertKind::unknown:
            // An em dash, so a kind that was not determined does not read like a finding about the
            // signature.
            return "\u2014";
    }
    return {};
}

}  // namespace brivane

std::size_t std::hash<brivane::ApplicationModel>::operator()(
    const brivane::ApplicationModel& model) const noexcept {
    // Bundle size, last use and the running flag stay out, so two snapshots of one application
    // hash alike even when they compare unequal.
    std::size_t seed = std::hash<std::string>{}(model.bundleID);
    brivane::model_hash::combine(seed, std::hash<brivane::platform::FileURL>{}(model.url));
    return seed;
}
