// One installed application: identity, Info.plist data, vendor, store and signature
// class, architectures, sandbox data, usage dates, the resources that belong to it
// elsewhere on disk and the size of its bundle. A plain value, copied between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applications/model/app_identity.h"
#include "applications/model/app_resource.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"

namespace brivane {

struct ApplicationModel {
    // unsignedStore and unsignedCert have the raw text "unsigned", a word C++ keeps.
    enum class Store : std::uint8_t { macAppStore, developerID, apple, unsignedStore, unknown };
    enum class CertKind : std::uint8_t {
        appleSystem,
        appleDistribution,
        appleDevelopment,
        developerID,
        other,
        unsignedCert,
        unknown,
    };

    // Last used longer ago than this many whole days: unused.
    static constexpr std::int64_t kUnusedAfterDays = 180;

    std::string bundleID;
    platform::FileURL url;
    std::string name;
    std::string displayName;
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildVersion;
    std::optional<std::string> minOSVersion;
    std::optional<std::string> vendor;
    Store store = Store::unknown;
    CertKind certKind = CertKind::unknown;
    std::vector<std::string> architectures;
    bool is32BitsOnly = false;
    bool isCodesigned = false;
    bool isSandboxed = false;
    std::optional<platform::FileURL> sandboxContainerPath;
    std::vector<std::string> securityApplicationGroupIdentifiers;
    bool isFromAppStore = false;
    bool isSystemApp = false;
    bool isRestricted = false;
    bool isRunning = false;
    bool isInLoginItems = false;
    std::optional<platform::WallTime> lastUsedDate;
    std::vector<platform::WallTime> usedDates;
    std::optional<platform::FileURL> appStoreReceiptURL;
    std::vector<AppResource> resources;
    std::int64_t bundleSize = 0;

    AppIdentity identity() const { return AppIdentity{bundleID, url.path()}; }

    // The bundle's size plus every resource's.
    std::int64_t totalSize() const;
    // Whole days from the last use to now (platform::wallNow), truncated toward zero; a
    // last use in the future gives zero or less. None without a last use.
    std::optional<std::int64_t> daysSinceLastUse() const;
    // Last used more than `afterDays` whole days ago; false without a last use.
    bool isUnused(std::int64_t afterDays = kUnusedAfterDays) const;

    // Bundle identifier, url, bundle size, last use, running flag, and the resources'
    // urls, sizes and kinds position by position; nothing else.
    bool operator==(const ApplicationModel& other) const;
};

// The certificate kind of a signing authority (the leaf certificate's common name):
// none or blank is unsigned; otherwise by the lower-cased beginning of the trimmed text.
// Never unknown.
ApplicationModel::CertKind classifyCertKind(const std::optional<std::string>& authority);

// Raw texts are the case names: "macAppStore", "developerID", "apple", "unsigned",
// "unknown" and "appleSystem", ..., "other", "unsigned", "unknown". A value is made only
// from its exact raw text.
std::string_view rawValue(ApplicationModel::Store store);
std::optional<ApplicationModel::Store> storeFromRawValue(std::string_view raw);
std::string_view rawValue(ApplicationModel::CertKind kind);
std::optional<ApplicationModel::CertKind> certKindFromRawValue(std::string_view raw);

std::string localizedLabel(ApplicationModel::Store store);
std::string localizedLabel(ApplicationModel::CertKind kind);

}  // namespace brivane

template <>
struct std::hash<brivane::ApplicationModel> {
    // The bundle identifier and the url only, so equal models hash alike.
    std::size_t operator()(const brivane::ApplicationModel& model) const noexcept;
};
