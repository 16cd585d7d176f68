/*
 * Pins down the enums that classify a removal, the texts they are stored under, and the value type
 * that combines them. Four tables list each case beside its raw text, and one template runs every
 * table through both directions of the conversion. Further tests check that near-miss texts give
 * no case, and that equality takes in all four fields of RemovalClassification.
 */
#include "scan/removal_classification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace brivane {
namespace {

// Row order matters: expectRoundTrips compares a row's position with the numeric value of its
// case.
template <typename Enum>
using Table = std::vector<std::pair<Enum, std::string_view>>;

// Every case with its raw value, in declaration order.
const Table<RemovalContentClass> kContentClasses = {
    {RemovalContentClass::regenerableJunk, "regenerableJunk"},
    {RemovalContentClass::reclaimableArtifact, "reclaimableArtifact"},
    {RemovalContentClass::userDiscarded, "userDiscarded"},
    {RemovalContentClass::userDataDerived, "userDataDerived"},
    {RemovalContentClass::userData, "userData"},
    {RemovalContentClass::unknown, "unknown"},
};
const Table<Recoverability> kRecoverabilities = {
    {Recoverability::systemRegenerates, "systemRegenerates"},
    {Recoverability::reDownloadable, "reDownloadable"},
    {Recoverability::userMustReacquire, "userMustReacquire"},
    {Recoverability::irreplaceable, "irreplaceable"},
    {Recoverability::notApplicable, "notApplicable"},
};
const Table<ClassificationConfidence> kConfidences = {
    {ClassificationConfidence::high, "high"},
    {ClassificationConfidence::medium, "medium"},
    {ClassificationConfidence::low, "low"},
};
// These texts cannot be worked out from the case names. Most are hyphenated forms, but
// genericCache is plain "cache", and mailDownloadsCache and mailLocalTrash carry extra words.
const Table<RemovalReason> kReasons = {
    {RemovalReason::userCache, "user-cache"},
    {RemovalReason::systemCache, "system-cache"},
    {RemovalReason::darwinUserCache, "darwin-user-cache"},
    {RemovalReason::sandboxContainerCache, "sandbox-container-cache"},
    {RemovalReason::browserCache, "browser-cache"},
    {RemovalReason::electronAppCache, "electron-app-cache"},
    {RemovalReason::applicationSupportMarker, "application-support-marker"},
    {RemovalReason::logs, "logs"},
    {RemovalReason::genericCache, "cache"},
    {RemovalReason::qvxAdditionalJunk, "qvx-additional-junk"},
    {RemovalReason::brokenLoginItem, "broken-login-item"},
    {RemovalReason::xcodeDerivedData, "xcode-derived-data"},
    {RemovalReason::userTrash, "user-trash"},
    {RemovalReason::brokenPreferencesCorrupt, "broken-preferences-corrupt"},
    {RemovalReason::brokenPreferencesUnreadable, "broken-preferences-unreadable"},
    {RemovalReason::mailDownloadsCache, "mail-downloads-opened-attachment-cache"},
    {RemovalReason::mailStoreAttachments, "mail-store-attachments"},
    {RemovalReason::mailLocalTrash, "mail-local-trash-mbox"},
    {RemovalReason::documentVersionHistory, "document-version-history"},
    {RemovalReason::iosMobileBackup, "ios-mobile-backup"},
    {RemovalReason::deletedUserResidue, "deleted-user-residue"},
};

// The parsing function is passed in because each enum has its own, while rawValue is chosen by the
// argument's type. A parser that finds no case returns an empty result, which does not equal the
// value and so fails the row.
template <typename Enum, typename FromRaw>
void expectRoundTrips(const Table<Enum>& table, FromRaw fromRaw) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto [value, raw] = table[i];
        // Row 2 of the confidence table must hold the case with value 2, which is low. A case
        // inserted or moved in the enum without the same change here shifts the numbers and fails.
        EXPECT_EQ(static_cast<std::size_t>(value), i) << raw;  // declaration order
        EXPECT_EQ(rawValue(value), raw);
        EXPECT_EQ(fromRaw(raw), value) << raw;
    }
}

TEST(RemovalClassification, RawValuesRoundTrip) {
    // The position check cannot notice a row missing from the end of the table, since the rows
    // before it still line up; the count does.
    EXPECT_EQ(kReasons.size(), 21u);
    expectRoundTrips(kContentClasses, removalContentClassFromRawValue);
    expectRoundTrips(kRecoverabilities, recoverabilityFromRawValue);
    expectRoundTrips(kConfidences, classificationConfidenceFromRawValue);
    expectRoundTrips(kReasons, removalReasonFromRawValue);
}

// Raw texts must match exactly. The samples try case names, empty text, a capital letter, a
// trailing blank and a shortened form of a longer text.
TEST(RemovalClassification, UnknownRawValuesGiveNoCase) {
    // Reasons are not spelled as their case names, and nothing is matched loosely.
    for (std::string_view raw : {"genericCache", "mailDownloadsCache", "userCache", "", "Cache",
                                 "cache ", "mail-downloads-cache"}) {
        EXPECT_FALSE(removalReasonFromRawValue(raw)) << raw;
    }
    EXPECT_FALSE(removalContentClassFromRawValue("regenerable-junk"));
    EXPECT_FALSE(removalContentClassFromRawValue("Unknown"));
    EXPECT_FALSE(recoverabilityFromRawValue("not-applicable"));
    EXPECT_FALSE(classificationConfidenceFromRawValue("HIGH"));
    // The explicit length of 5 keeps the zero byte in the view. Without it the view would end
    // after four characters and be the valid text "high", so this shows that the whole length is
    // compared.
    EXPECT_FALSE(classificationConfidenceFromRawValue(std::string_view("high\0", 5)));
}

TEST(RemovalClassification, EqualityAndHashCoverAllFourFields) {
    const RemovalClassification logs{RemovalContentClass::regenerableJunk,
                                     Recoverability::systemRegenerates, RemovalReason::logs,
                                     ClassificationConfidence::high};
    RemovalClassification same = logs;
    EXPECT_EQ(same, logs);
    // Equal values must have equal hashes, or an unordered set could hold the same classification
    // twice.
    EXPECT_EQ(std::hash<RemovalClassification>{}(same), std::hash<RemovalClassification>{}(logs));

    // Each copy differs from logs in exactly one field, so leaving any one field out of the
    // comparison makes that copy equal to logs and fails its check.
    std::vector<RemovalClassification> variants(4, logs);
    variants[0].contentClass = RemovalContentClass::unknown;
    variants[1].recoverability = Recoverability::irreplaceable;
    variants[2].reason = RemovalReason::userTrash;
    variants[3].confidence = ClassificationConfidence::low;
    std::unordered_set<RemovalClassification> set{logs};
    for (const auto& variant : variants) {
        EXPECT_NE(variant, logs);
        set.insert(variant);
    }
    // One original plus four variants. The set tells members with the same hash apart by ==, so
    // five remain only if all of them differ from each other.
    EXPECT_EQ(set.size(), 5u);

    // Unclassified is no value at all, not the `unknown` class.
    const std::optional<RemovalClassification> unclassified;
    const std::optional<RemovalClassification> unknown =
        RemovalClassification{RemovalContentClass::unknown, Recoverability::notApplicable,
                              RemovalReason::genericCache, ClassificationConfidence::low};
    // An empty optional never equals one that holds a value, whatever that value is, so the two
    // states stay distinct.
    EXPECT_NE(unclassified, unknown);
}

}  // namespace
}  // namespace brivane
