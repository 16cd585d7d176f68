#include "scan/removal_classification.h"

#include <array>
#include <utility>

namespace brivane {

namespace {

constexpr std::array<std::string_view, 6> kContentClasses = {
    "regenerableJunk", "reclaimableArtifact", "userDiscarded", "userDataDerived", "userData",
    "unknown",
};

constexpr std::array<std::string_view, 5> kRecoverabilities = {
    "systemRegenerates", "reDownloadable", "userMustReacquire", "irreplaceable", "notApplicable",
};

constexpr std::array<std::string_view, 21> kReasons = {
    "user-cache",
    "system-cache",
    "darwin-user-cache",
    "sandbox-container-cache",
    "browser-cache",
    "electron-app-cache",
    "application-support-marker",
    "logs",
    "cache",
    "qvx-additional-junk",
    "broken-login-item",
    "xcode-derived-data",
    "user-trash",
    "broken-preferences-corrupt",
    "broken-preferences-unreadable",
    "mail-downloads-opened-attachment-cache",
    "mail-store-attachments",
    "mail-local-trash-mbox",
    "document-version-history",
    "ios-mobile-backup",
    "deleted-user-residue",
};

constexpr std::array<std::string_view, 3> kConfidences = {"high", "medium", "low"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromTable(const std::array<std::string_view, N>& table, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == raw)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(RemovalContentClass value) {
    return kContentClasses[static_cast<std::size_t>(value)];
}
std::string_view rawValue(Recoverability value) {
    return kRecoverabilities[static_cast<std::size_t>(value)];
}
std::string_view rawValue(RemovalReason value) {
    return kReasons[static_cast<std::size_t>(value)];
}
std::string_view rawValue(ClassificationConfidence value) {
    return kConfidences[static_cast<std::size_t>(value)];
}

std::optional<RemovalContentClass> removalContentClassFromRawValue(std::string_view raw) {
    return fromTable<RemovalContentClass>(kContentClasses, raw);
}
std::optional<Recoverability> recoverabilityFromRawValue(std::string_view raw) {
    return fromTable<Recoverability>(kRecoverabilities, raw);
}
std::optional<RemovalReason> removalReasonFromRawValue(std::string_view raw) {
    return fromTable<RemovalReason>(kReasons, raw);
}
std::optional<ClassificationConfidence> classificationConfidenceFromRawValue(std::string_view raw) {
    return fromTable<ClassificationConfidence>(kConfidences, raw);
}

}  // namespace brivane
