// How safe a finding is to remove: set by the scan task that finds it and carried to
// the removal executor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

enum class RemovalContentClass : std::uint8_t {
    regenerableJunk,
    reclaimableArtifact,
    userDiscarded,
    userDataDerived,
    userData,
    unknown,
};

enum class Recoverability : std::uint8_t {
    systemRegenerates,
    reDownloadable,
    userMustReacquire,
    irreplaceable,
    notApplicable,
};

enum class RemovalReason : std::uint8_t {
    userCache,
    systemCache,
    darwinUserCache,
    sandboxContainerCache,
    browserCache,
    electronAppCache,
    applicationSupportMarker,
    logs,
    genericCache,
    qvxAdditionalJunk,
    brokenLoginItem,
    xcodeDerivedData,
    userTrash,
    brokenPreferencesCorrupt,
    brokenPreferencesUnreadable,
    mailDownloadsCache,
    mailStoreAttachments,
    mailLocalTrash,
    documentVersionHistory,
    iosMobileBackup,
    deletedUserResidue,
};

enum class ClassificationConfidence : std::uint8_t {
    high,
    medium,
    low,
};

struct RemovalClassification {
    RemovalContentClass contentClass = RemovalContentClass::unknown;
    Recoverability recoverability = Recoverability::notApplicable;
    RemovalReason reason = RemovalReason::genericCache;
    ClassificationConfidence confidence = ClassificationConfidence::low;

    bool operator==(const RemovalClassification&) const = default;
};

// Raw values: the case name for three of the enumerations, kebab-case texts for the
// reasons. An unknown raw value gives no case.
std::string_view rawValue(RemovalContentClass value);
std::string_view rawValue(Recoverability value);
std::string_view rawValue(RemovalReason value);
std::string_view rawValue(ClassificationConfidence value);
std::optional<RemovalContentClass> removalContentClassFromRawValue(std::string_view raw);
std::optional<Recoverability> recoverabilityFromRawValue(std::string_view raw);
std::optional<RemovalReason> removalReasonFromRawValue(std::string_view raw);
std::optional<ClassificationConfidence> classificationConfidenceFromRawValue(std::string_view raw);

}  // namespace brivane

template <>
struct std::hash<brivane::RemovalClassification> {
    std::size_t operator()(const brivane::RemovalClassification& c) const noexcept {
        // The four one-byte raw values, in field order.
        return (static_cast<std::size_t>(c.contentClass) << 24) |
               (static_cast<std::size_t>(c.recoverability) << 16) |
               (static_cast<std::size_t>(c.reason) << 8) | static_cast<std::size_t>(c.confidence);
    }
};
