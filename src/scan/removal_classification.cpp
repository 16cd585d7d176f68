/*
 * Converts four enums to their text forms and back. Each enum has one table of names that serves
 * both directions, so a text written by rawValue is looked up in the same list it came from.
 */
#include "scan/removal_classification.h"

#include <array>
#include <utility>

#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// The tables hold texts alone, so an entry's position is its only tie to an enumerator. Reordering
// one side without the other would silently change what a name means.
constexpr std::array<std::string_view, 6> kContentClasses = {
    "regenerableJunk", "reclaimableArtifact", "userDiscarded", "userDataDerived", "userData",
    "unknown",
};

constexpr std::array<std::string_view, 5> kRecoverabilities = {
    "systemRegenerates", "reDownloadable", "userMustReacquire", "irreplaceable", "notApplicable",
};

// The size is written out: a surplus name does not compile, but a missing one leaves an empty text
// at the end. Adding a reason means changing the count as well.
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

}  // namespace

// The overloads differ only in the enum type, which picks the table.
std::string_view rawValue(RemovalContentClass value) {
    return platform::enumName(kContentClasses, value);
}
std::string_view rawValue(Recoverability value) {
    return platform::enumName(kRecoverabilities, value);
}
std::string_view rawValue(RemovalReason value) {
    return platform::enumName(kReasons, value);
}
std::string_view rawValue(ClassificationConfidence value) {
    return platform::enumName(kConfidences, value);
}

// The text alone does not tell which enum is wanted, so each lookup has its own function name and
// names the enum explicitly.
std::optional<RemovalContentClass> removalContentClassFromRawValue(std::string_view raw) {
    return platform::enumFromName<RemovalContentClass>(kContentClasses, raw);
}
std::optional<Recoverability> recoverabilityFromRawValue(std::string_view raw) {
    return platform::enumFromName<Recoverability>(kRecoverabilities, raw);
}
std::optional<RemovalReason> removalReasonFromRawValue(std::string_view raw) {
    return platform::enumFromName<RemovalReason>(kReasons, raw);
}
std::optional<ClassificationConfidence> classificationConfidenceFromRawValue(std::string_view raw) {
    return platform::enumFromName<ClassificationConfidence>(kConfidences, raw);
}

}  // namespace brivane
