/*
 * Pins down how an application record is classified, aged, summed, compared and stored. The model
 * tests start from one small helper and change the fields under test, so a difference in result
 * comes from that change. Age is measured against an overridden wall clock, which keeps the day
 * limits exact. Identity, made of bundle identifier and path, gets its own tests for order,
 * hashing and its JSON form.
 */
#include "applications/model/application_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unordered_set>

#include "platform/text/json.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using CertKind = ApplicationModel::CertKind;
using Store = ApplicationModel::Store;
using platform::FileURL;

// Leaves the other fields at their defaults, including an empty lastUsedDate and no resources,
// which the tests below build on.
ApplicationModel model(std::string bundleID, std::string path) {
    ApplicationModel app;
    app.bundleID = std::move(bundleID);
    app.url = FileURL(path);
    app.name = "Name";
    app.displayName = "Name";
    return app;
}

// The authority is trimmed and compared without regard to case, and its beginning picks the kind.
// A missing, empty or blank authority counts as unsigned, whereas an unfamiliar one is other.
TEST(ApplicationModel, ClassifiesSigningAuthorities) {
    const struct {
        std::optional<std::string> authority;
        CertKind expected;
    } cases[] = {
        {std::nullopt, CertKind::unsignedCert},
        {"", CertKind::unsignedCert},
        {" \t\n", CertKind::unsignedCert},
        {"  developer ID APPLICATION: Foo (ABC)\n", CertKind::developerID},
        {"Apple Distribution: Foo (ABC)", CertKind::appleDistribution},
        {"Apple Development: me@example.com (ABC)", CertKind::appleDevelopment},
        {"Mac Developer: me (ABC)", CertKind::appleDevelopment},
        {"Apple Mac OS Application Signing", CertKind::appleSystem},
        {"Software Signing", CertKind::appleSystem},
        // Only the beginning counts.
        {"3rd Party Mac Developer Application: Foo", CertKind::other},
        {"Example Corp", CertKind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyCertKind(c.authority), c.expected) << c.authority.value_or("(none)");
}

TEST(ApplicationModel, UnusedAfterMoreThanTheLimitOfWholeDays) {
    // A fixed time 20000 days after the clock's epoch. Without the override, time passing between
    // setting lastUsedDate and reading it could tip an edge case over.
    const platform::ManualClock clock(platform::WallTime(std::chrono::hours(24 * 20000)));
    const platform::ClockOverride fixed([&] { return clock.wall(); }, nullptr);
    const auto now = clock.wall();
    ApplicationModel app = model("com.example.a", "/Applications/A.app");
    // An application with no recorded use has no age and is not called unused.
    EXPECT_FALSE(app.isUnused());
    EXPECT_EQ(app.daysSinceLastUse(), std::nullopt);

    // Hours are cut to whole days toward zero: 180 days and 23 hours give 180, which is not above
    // the limit, and 181 gives unused. Dates in the future follow the same rule, so 12 hours ahead
    // is 0 and 36 hours ahead is -1, not -2.
    const struct {
        std::chrono::seconds ago;
        std::int64_t days;
        bool unused;
    } cases[] = {
        {180 * 24h, 180, false}, {180 * 24h + 23h, 180, false},
        {181 * 24h, 181, true},  {-12h, 0, false},
        {-36h, -1, false},
    };
    for (const auto& c : cases) {
        app.lastUsedDate = now - c.ago;
        EXPECT_EQ(app.daysSinceLastUse(), c.days) << c.ago.count();
        EXPECT_EQ(app.isUnused(), c.unused) << c.ago.count();
    }
    app.lastUsedDate = now - 11 * 24h;
    // The limit can be passed in: 11 days exceed 10, though they are far below the default.
    EXPECT_TRUE(app.isUnused(10));
}

TEST(ApplicationModel, TotalSizeAddsResourcesToTheBundle) {
    ApplicationModel app = model("com.example.a", "/Applications/A.app");
    app.bundleSize = 100;
    for (const std::int64_t size : {5, 0, 20}) {
        app.resources.push_back(AppResource::make(
            FileURL("/x/" + std::to_string(size)), AppResource::Kind::cache,
            ApplicationGroupType::cachesUser, size, AppResource::Source::bundleIDMatch(), {}));
    }
    // 100 for the bundle plus 5, 0 and 20 for the resources.
    EXPECT_EQ(app.totalSize(), 125);
}

TEST(ApplicationModel, EqualityLooksAtIdentitySizesUseAndResourcesOnly) {
    const AppResource first = AppResource::make(FileURL("/r/1"), AppResource::Kind::cache,
                                                ApplicationGroupType::cachesUser, 1,
                                                AppResource::Source::fts(), "com.example.a");
    const AppResource second =
        AppResource::make(FileURL("/r/2"), AppResource::Kind::log, ApplicationGroupType::logsUser,
                          2, AppResource::Source::fts(), "com.example.a");
    ApplicationModel a = model("com.example.a", "/Applications/A.app");
    a.resources = {first, second};
    // Starts as a full copy, so the changes that follow are the sole differences and must all be
    // ignored by equality.
    ApplicationModel b = a;
    b.displayName = "Other";
    b.vendor = "Someone";
    b.isSandboxed = true;
    // Same urls, sizes and kinds, made anew: other ids, sources and owners.
    b.resources = {
        AppResource::make(FileURL("/r/1"), AppResource::Kind::cache, ApplicationGroupType::other, 1,
                          AppResource::Source::knowledgeBase(), std::nullopt),
        second};
    EXPECT_EQ(a, b);
    // Needed for hashed containers: since a equals b, a hash that took in a vendor or a resource
    // id would break lookups.
    EXPECT_EQ(std::hash<ApplicationModel>{}(a), std::hash<ApplicationModel>{}(b));

    ApplicationModel reordered = a;
    // Resources are compared in sequence, so the same two in another order make a different model.
    reordered.resources = {second, first};
    EXPECT_NE(a, reordered);
    ApplicationModel running = a;
    running.isRunning = true;
    EXPECT_NE(a, running);
    ApplicationModel elsewhere = a;
    elsewhere.url = FileURL("/Users/me/Applications/A.app");
    EXPECT_NE(a, elsewhere);
    // The path is part of the identity, so two copies of one application stay apart although their
    // bundle identifier is shared.
    EXPECT_NE(a.identity(), elsewhere.identity());
    EXPECT_EQ((std::unordered_set<ApplicationModel>{a, elsewhere}.size()), 2u);
}

// Raw texts are read back with case and spelling intact, so neither "MacAppStore" nor the label
// "App Store" is accepted. Labels are for display and may not match the enumerator: the
// developerID store reads "Other".
TEST(ApplicationModel, StoreAndCertificateTextsAreExact) {
    EXPECT_EQ(rawValue(Store::unsignedStore), "unsigned");
    EXPECT_EQ(storeFromRawValue("macAppStore"), Store::macAppStore);
    EXPECT_EQ(storeFromRawValue("MacAppStore"), std::nullopt);
    EXPECT_EQ(storeFromRawValue("App Store"), std::nullopt);
    EXPECT_EQ(certKindFromRawValue("unsigned"), CertKind::unsignedCert);
    EXPECT_EQ(certKindFromRawValue("developerId"), std::nullopt);
    EXPECT_EQ(rawValue(CertKind::appleDevelopment), "appleDevelopment");

    EXPECT_EQ(localizedLabel(Store::macAppStore), "App Store");
    EXPECT_EQ(localizedLabel(Store::developerID), "Other");
    EXPECT_EQ(localizedLabel(Store::apple), "Apple");
    EXPECT_EQ(localizedLabel(Store::unsignedStore), "Unsigned");
    EXPECT_EQ(localizedLabel(Store::unknown), "Unknown");
    EXPECT_EQ(localizedLabel(CertKind::appleSystem), "Apple System");
    EXPECT_EQ(localizedLabel(CertKind::developerID), "Developer ID");
    EXPECT_EQ(localizedLabel(CertKind::other), "Other Certificate");
    EXPECT_EQ(localizedLabel(CertKind::unknown), "\u2014");
}

TEST(AppIdentity, OrdersByBundleIdentifierThenPath) {
    const AppIdentity a{"com.a", "/z/A.app"};
    const AppIdentity b{"com.b", "/a/B.app"};
    const AppIdentity b2{"com.b", "/b/B.app"};
    // The path of a sorts after that of b, so this holds just because the identifier is compared
    // first.
    EXPECT_LT(a, b);
    // With equal identifiers the path decides.
    EXPECT_LT(b, b2);
    EXPECT_EQ(b.description(), "com.b|/a/B.app");
    EXPECT_NE(std::hash<AppIdentity>{}(b), std::hash<AppIdentity>{}(b2));
}

TEST(AppIdentity, EncodesBothMembersAndRefusesIncompleteForms) {
    const AppIdentity identity{"com.example.a", "/Applications/A.app"};
    const std::string json = encodeAppIdentity(identity);
    // The raw string shows the encoder's exact output, in which slashes are escaped as \/ and
    // bundleID comes first.
    EXPECT_EQ(json, R"({"bundleID":"com.example.a","urlPath":"\/Applications\/A.app"})");
    EXPECT_EQ(decodeAppIdentity(json), identity);
    // A missing member, a number in place of the path, an array and text that is not JSON must all
    // throw, so no half-filled identity gets through.
    for (const char* bad :
         {R"({"bundleID":"com.a"})", R"({"bundleID":"com.a","urlPath":3})", "[]", "nope"}) {
        EXPECT_THROW(decodeAppIdentity(bad), platform::JsonError) << bad;
    }
}

}  // namespace
}  // namespace brivane
