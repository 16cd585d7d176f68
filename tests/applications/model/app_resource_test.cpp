/*
 * Checks the rules that decide how a found resource is treated: whether its path or group needs
 * privilege, which stored texts and numbers name a kind, group or vendor, and which identifiers
 * and names may become part of a path. Path checks run both on plain absolute paths and below a
 * temporary system root. The intent tests tie each reset scope to the resource kinds it covers.
 * Most checks are tables or exact comparisons, so a changed spelling, number or order shows up
 * here.
 */
#include "applications/model/app_resource.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "applications/model/bundle_identifier_shape.h"
#include "applications/model/uninstallation_intent.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;
using Source = AppResource::Source;
using platform::FileURL;

// The rule looks at what lies below a protected folder: "/System/Library/Foo" needs privilege,
// "/System" itself does not. Case counts, so the lower-case "/library/launchdaemons/x" does not
// match, and the match is anchored at the start, which leaves the LaunchAgents folder of a user
// out.
TEST(AppResource, PathsThatRequirePrivilege) {
    const struct {
        const char* path;
        bool privileged;
    } cases[] = {
        {"/System/Library/Foo", true},
        {"/System", false},
        {"/usr/local/bin/x", true},
        {"/Library/LaunchDaemons/com.x.plist", true},
        {"/Library/LaunchAgents/com.x.plist", true},
        {"/Library/PrivilegedHelperTools/x", true},
        {"/private/var/db/receipts/x", true},
        {"/private/var", false},
        {"/var/db/receipts/x", true},
        {"/Library/Application Support/X", false},
        {"/library/launchdaemons/x", false},
        {"/Users/me/Library/LaunchAgents/x.plist", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathRequiresPrivilege(c.path), c.privileged) << c.path;
}

// While a system root is set, its prefix is taken off before the path is judged. A path outside it
// is not judged as it stands: "/tmp/elsewhere/usr/x" needs no privilege.
TEST(AppResource, PathsAreSeenBelowTheSystemRoot) {
    testing::ScopedSystemRoot root;
    EXPECT_TRUE(pathRequiresPrivilege(root.path() + "/Library/LaunchDaemons/x.plist"));
    EXPECT_TRUE(pathRequiresPrivilege(root.path() + "/var/db/receipts/x.bom"));
    EXPECT_FALSE(pathRequiresPrivilege(root.path() + "/Library/Caches/x"));
    // Outside the root nothing is a system location.
    EXPECT_FALSE(pathRequiresPrivilege("/tmp/elsewhere/usr/x"));
}

TEST(AppResource, MakeSetsPrivilegeByGroupOrPath) {
    const auto make = [](const char* path, ApplicationGroupType group) {
        return AppResource::make(FileURL(path), Kind::other, group, 0, Source::fts(), "com.x.y");
    };
    EXPECT_TRUE(
        make("/Library/LaunchDaemons/x.plist", ApplicationGroupType::other).requiresPrivilege);
    // The path alone would not need privilege, as the table above shows for a user's LaunchAgents;
    // the group brings it in. The next two checks use one path with two groups to show the same.
    EXPECT_TRUE(
        make("/Users/me/Library/LaunchAgents/x.plist", ApplicationGroupType::systemLaunchAgent)
            .requiresPrivilege);
    EXPECT_TRUE(
        make("/Library/Application Support/X", ApplicationGroupType::applicationSupportLibrary)
            .requiresPrivilege);
    EXPECT_FALSE(
        make("/Library/Application Support/X", ApplicationGroupType::applicationSupportUser)
            .requiresPrivilege);

    // Same arguments, two calls: the ids differ and equality follows them, so the set below keeps
    // a and b and drops just the repeated a.
    const AppResource a = make("/a", ApplicationGroupType::other);
    const AppResource b = make("/a", ApplicationGroupType::other);
    EXPECT_NE(a, b);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a, a);
    EXPECT_EQ((std::unordered_set<AppResource>{a, b, a}.size()), 2u);
}

// Raw texts must match exactly, including case, and unknown ones give nullopt rather than a
// fallback. Localized names are separate and can differ widely from the raw text, as with
// savedDownload and "Installers".
TEST(AppResource, VocabulariesMapOnlyExactTexts) {
    EXPECT_EQ(appResourceKindFromRawValue("crashLog"), Kind::crashLog);
    EXPECT_EQ(appResourceKindFromRawValue("crash_log"), std::nullopt);
    EXPECT_EQ(rawValue(Kind::scriptingAddition), "scriptingAddition");
    EXPECT_EQ(localizedName(Kind::crashLog), "Crash Reports");
    EXPECT_EQ(localizedName(Kind::savedDownload), "Installers");
    EXPECT_EQ(localizedName(Kind::binary), "App");
    EXPECT_EQ(localizedName(Kind::other), "Other");

    EXPECT_EQ(applicationGroupTypeFromRawValue(0), std::nullopt);
    EXPECT_EQ(applicationGroupTypeFromRawValue(-1), ApplicationGroupType::other);
    EXPECT_EQ(applicationGroupTypeFromRawValue(28), ApplicationGroupType::groupContainersUser);
    int privileged = 0;
    // Numbers without a group, such as 0, are skipped. A new group numbered above 30 would escape
    // this count until the bound is raised.
    for (std::int32_t raw = -1; raw <= 30; ++raw) {
        if (const auto group = applicationGroupTypeFromRawValue(raw))
            privileged += requiresPrivilege(*group) ? 1 : 0;
    }
    EXPECT_EQ(privileged, 4);

    EXPECT_EQ(vendorKindFromRawValue("jetBrainsToolbox"),
              AppResource::VendorKind::jetBrainsToolbox);
    EXPECT_EQ(vendorKindFromRawValue("Steam"), std::nullopt);
    EXPECT_EQ(Source::vendorLoader(AppResource::VendorKind::steam),
              Source::vendorLoader(AppResource::VendorKind::steam));
    // The vendor is part of a loader source's equality, not just the fact that it is a loader.
    EXPECT_NE(Source::vendorLoader(AppResource::VendorKind::steam),
              Source::vendorLoader(AppResource::VendorKind::mobile));
    EXPECT_NE(Source::fts(), Source::spotlight());
}

TEST(AppResource, RegistrationsAreTheDockAndLoginItemKinds) {
    // Walks the enum by number, which relies on the kinds being contiguous from 0 with other as
    // the last; a kind added after other would not be visited.
    for (std::uint8_t raw = 0; raw <= static_cast<std::uint8_t>(Kind::other); ++raw) {
        const auto kind = static_cast<Kind>(raw);
        EXPECT_EQ(isRegistration(kind), kind == Kind::dockEntry || kind == Kind::loginItem)
            << rawValue(kind);
    }
}

TEST(UninstallationIntent, ScopesAndEquality) {
    using Scope = UninstallationIntent::ResetScope;
    EXPECT_EQ(UninstallationIntent::reset(Scope::cachesOnly),
              UninstallationIntent::reset(Scope::cachesOnly));
    EXPECT_NE(UninstallationIntent::reset(Scope::cachesOnly),
              UninstallationIntent::reset(Scope::all));
    EXPECT_NE(UninstallationIntent::reset(Scope::all), UninstallationIntent::uninstall());
    // Equal intents must hash alike, or hashed containers would fail to find them.
    EXPECT_EQ(std::hash<UninstallationIntent>{}(UninstallationIntent::reset(Scope::all)),
              std::hash<UninstallationIntent>{}(UninstallationIntent::reset(Scope::all)));
    // The lists are compared as vectors, so their order is checked too. Even the widest scope
    // leaves out registrations such as dockEntry and loginItem.
    EXPECT_EQ(coveredKinds(Scope::all),
              (std::vector<Kind>{Kind::cache, Kind::preference, Kind::log, Kind::crashLog,
                                 Kind::savedState, Kind::cookie, Kind::temp}));
    EXPECT_EQ(coveredKinds(Scope::preferencesOnly), std::vector<Kind>{Kind::preference});
    EXPECT_EQ(coveredKinds(Scope::cachesOnly), (std::vector<Kind>{Kind::cache, Kind::temp}));
}

// An identifier needs at least two non-empty parts joined by dots, so "a.b" passes while "com" and
// "com..foo" fail. Slashes, spaces and non-ASCII letters are refused as well; the last row holds a
// UTF-8 o with an umlaut.
TEST(BundleIdentifierShape, OnlyReverseDNSIdentifiersAndPlainNames) {
    const struct {
        const char* identifier;
        bool accepted;
    } identifiers[] = {
        {"com.example.App", true},
        {"com.example.my-app_2", true},
        {"a.b", true},
        {"com", false},
        {"", false},
        {"com..foo", false},
        {".com.foo", false},
        {"com.foo.", false},
        {"../../Documents", false},
        {"com.foo/bar", false},
        {"com.foo bar", false},
        {"com.f\xc3\xb6o", false},
    };
    for (const auto& c : identifiers)
        EXPECT_EQ(hasReverseDNSShape(c.identifier), c.accepted) << c.identifier;

    EXPECT_TRUE(isPlainItemName("My App"));
    EXPECT_FALSE(isPlainItemName(""));
    EXPECT_FALSE(isPlainItemName(".."));
    EXPECT_FALSE(isPlainItemName(".hidden"));
    EXPECT_FALSE(isPlainItemName("a/b"));
    // The join yields a single slash whether or not the parent ends in one, and a child that would
    // climb out of the parent gives nullopt instead of a path.
    EXPECT_EQ(childPath("/x/", "a"), "/x/a");
    EXPECT_EQ(childPath("/x", "a"), "/x/a");
    EXPECT_EQ(childPath("/x", "../a"), std::nullopt);

    EXPECT_TRUE(isStandardLibraryFolderName("Keychains"));
    // Unlike the privilege check on paths, this lookup ignores case.
    EXPECT_TRUE(isStandardLibraryFolderName("CACHES"));
    EXPECT_TRUE(isStandardLibraryFolderName("Application Support"));
    EXPECT_FALSE(isStandardLibraryFolderName("Foo"));
}

}  // namespace
}  // namespace brivane
