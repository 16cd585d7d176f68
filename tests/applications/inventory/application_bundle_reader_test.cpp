/*
 * Checks how an application bundle on disk becomes a model: architectures from the start of its
 * executable, names and versions from Info.plist, sandbox and groups from the code signature,
 * flags and dates from the caller's arguments and the files around it. Apart from the architecture
 * test, each test writes bundles, may install a fake signing service or a temporary system root
 * for its scope, calls buildApplicationModel and compares fields. The signing fake is keyed by
 * bundle path, so the bundles are written before it is built. A missing model means that the
 * bundle had no usable identifier.
 */
#include "applications/inventory/application_bundle_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "applications/inventory/fake_static_code_signing.h"
#include "platform/plist/plist.h"
#include "platform/system/static_code_signing.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using platform::PlistDictionary;

// Appends value by value, so zero bytes stay in the text; built from a C string, it would end at
// the first of them.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string text;
    for (const unsigned value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

// Most significant byte first, whatever the machine's own order: 0x12345678 gives 12 34 56 78.
// Shifts bind tighter than &, so each one is done before its mask.
std::string be32(std::uint32_t value) {
    return bytes({value >> 24 & 0xFF, value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF});
}

// Least significant byte first: 0x12345678 gives 78 56 34 12.
std::string le32(std::uint32_t value) {
    return bytes({value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF, value >> 24 & 0xFF});
}

// A fat header with one 20- (or 32-) byte entry per CPU type.
std::string fatHeader(std::vector<std::uint32_t> types, bool wide = false,
                      std::optional<std::uint32_t> announced = {}) {
    // The announced count can be set apart from the entries really written, which lets a case
    // claim 1000 entries and hold one.
    std::string header = be32(wide ? 0xCAFEBABF : 0xCAFEBABE) +
                         be32(announced.value_or(static_cast<std::uint32_t>(types.size())));
    // Each entry opens with its CPU type and the rest is zeros: 4 + 16 = 20 bytes, or 4 + 28 = 32
    // in the wide form.
    for (const std::uint32_t type : types)
        header += be32(type) + std::string(wide ? 28 : 16, '\0');
    return header;
}

TEST(ApplicationBundleReader, ArchitecturesFromTheExecutableHeader) {
    testing::TempDir dir;
    // Repeated types are kept, and a count larger than the data ends with the last entry present.
    // Thin headers are read in either byte order. A type without a name is shown as cpu_ and its
    // signed value, so 0xFFFFFFFF becomes cpu_-1. A script, a short file or an empty one gives an
    // empty list, not an error.
    const struct {
        const char* name;
        std::string contents;
        std::vector<std::string> expected;
    } cases[] = {
        {"universal", fatHeader({0x1000007, 0x100000C}), {"x86_64", "arm64"}},
        {"wide", fatHeader({0x100000C, 0x100000C}, true), {"arm64", "arm64"}},
        {"announcesTooMany", fatHeader({7}, false, 1000), {"i386"}},
        {"thinLittle", le32(0xFEEDFACF) + le32(0x100000C) + std::string(8, '\0'), {"arm64"}},
        {"thinBig", be32(0xFEEDFACE) + be32(18), {"cpu_18"}},
        {"thinBigNegative", be32(0xFEEDFACE) + be32(0xFFFFFFFF), {"cpu_-1"}},
        {"script", "#!/bin/sh\necho hi\n", {}},
        {"short", "abc", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, c.contents);
        EXPECT_EQ(readExecutableArchitectures(FileURL(path)), c.expected) << c.name;
    }
    // 4096 bytes hold (4096 - 8) / 20 = 204 entries.
    std::vector<std::uint32_t> many(300, 12);
    const std::string path = dir.write("huge", fatHeader(many));
    // The file holds 8 + 300 * 20 = 6008 bytes, more than is read. 204 entries end at byte 4088,
    // and the 8 bytes left over are too few for another, so no entry is read in half.
    EXPECT_EQ(readExecutableArchitectures(FileURL(path)).size(), 204u);
    EXPECT_TRUE(readExecutableArchitectures(FileURL(dir / "missing")).empty());
}

TEST(ApplicationBundleReader, InfoPlistFieldsWithTheirFallbacks) {
    // The model also depends on the home folder, for launch agents and the sandbox container, so a
    // temporary home keeps the real one out of the result.
    testing::ScopedHome home;
    testing::TempDir dir;
    PlistDictionary full = testing::infoWithIdentifier("com.example.full", "Full");
    full["CFBundleDisplayName"] = "Full Display";
    full["CFBundleShortVersionString"] = "2.1";
    full["CFBundleVersion"] = "210";
    full["LSMinimumSystemVersion"] = 14;  // a number: the next key counts
    full["MinimumOSVersion"] = "13.0";
    // Comes after MinimumOSVersion in the order of fallbacks, so 12.0 must not appear in the
    // model.
    full["NSMinimumSystemVersion"] = "12.0";
    full["CFBundleExecutable"] = "Runner";
    const std::string fullPath =
        testing::writeAppBundle(dir.path(), "Full.app", full, platform::PlistFormat::binary);
    // CFBundleExecutable names the file to read below Contents/MacOS, so the two names must agree.
    // Its one entry, type 7, is i386, which also makes the application 32-bit only.
    dir.write("Full.app/Contents/MacOS/Runner", fatHeader({7}));

    // The folder x does not exist, so the detour has to be taken out of the path as text; the
    // model then carries the plain bundle URL.
    const auto model = buildApplicationModel(FileURL(dir.path() + "/x/../Full.app"), false, {}, {});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->url, FileURL(fullPath));
    EXPECT_EQ(model->name, "Full");
    EXPECT_EQ(model->displayName, "Full Display");
    EXPECT_EQ(model->shortVersion, "2.1");
    EXPECT_EQ(model->buildVersion, "210");
    EXPECT_EQ(model->minOSVersion, "13.0");
    EXPECT_EQ(model->architectures, std::vector<std::string>{"i386"});
    EXPECT_TRUE(model->is32BitsOnly);
    EXPECT_FALSE(model->isSandboxed);
    EXPECT_EQ(model->sandboxContainerPath, std::nullopt);
    EXPECT_EQ(model->vendor, "Example");
    EXPECT_EQ(model->store, ApplicationModel::Store::unsignedStore);
    EXPECT_TRUE(model->resources.empty());
    // Nothing is measured here: 0 is the value that the bundle sizer takes as not yet measured.
    EXPECT_EQ(model->bundleSize, 0);

    // No name is given for this one, and both expected names match the bundle's file name without
    // its extension.
    testing::writeAppBundle(dir.path(), "Foo.app", testing::infoWithIdentifier("com.example.foo"));
    const auto foo = buildApplicationModel(FileURL(dir / "Foo.app"), false, {}, {});
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo->name, "Foo");
    EXPECT_EQ(foo->displayName, "Foo");
    EXPECT_TRUE(foo->architectures.empty());
    // An empty list of architectures must not pass for 32-bit only, although it holds no 64-bit
    // one.
    EXPECT_FALSE(foo->is32BitsOnly);
    EXPECT_EQ(foo->minOSVersion, std::nullopt);
}

TEST(ApplicationBundleReader, NoModelWithoutAUsableIdentifier) {
    // Each bundle fails in its own way: no Info.plist, an array at the top, an empty identifier, a
    // number in place of text, and XML that breaks off. All five must give no model, not a model
    // with an empty identifier or an exception.
    testing::TempDir dir;
    dir.mkdir("Empty.app/Contents");
    dir.write("Array.app/Contents/Info.plist",
              platform::writeXmlPropertyList(platform::PlistValue(platform::PlistArray{})));
    testing::writeAppBundle(dir.path(), "Blank.app", testing::infoWithIdentifier(""));
    PlistDictionary number;
    number["CFBundleIdentifier"] = 7;
    testing::writeAppBundle(dir.path(), "Number.app", number);
    dir.write("Garbage.app/Contents/Info.plist", "<plist><dict><key>");
    for (const char* name : {"Empty.app", "Array.app", "Blank.app", "Number.app", "Garbage.app"})
        EXPECT_EQ(buildApplicationModel(FileURL(dir / name), false, {}, {}), std::nullopt) << name;
}

TEST(ApplicationBundleReader, EntitlementsFromTheSignatureInEitherForm) {
    testing::ScopedHome home;
    testing::TempDir dir;
    PlistDictionary entitlements;
    entitlements["com.apple.security.app-sandbox"] = true;
    entitlements["com.apple.security.application-groups"] =
        platform::PlistArray{"group.com.example", "TEAM.shared"};
    const std::string xml = platform::writeXmlPropertyList(platform::PlistValue(entitlements));
    // One form of the entitlements has an eight-byte header before the XML. Its last four bytes
    // are zero here, and the entitlements must still be read.
    platform::PlistData blob = {0xFA, 0xDE, 0x71, 0x71, 0, 0, 0, 0};
    blob.insert(blob.end(), xml.begin(), xml.end());
    const platform::PlistData plain(xml.begin(), xml.end());

    const std::string headed =
        testing::writeAppBundle(dir.path(), "Headed.app", testing::infoWithIdentifier("com.a.h"));
    const std::string bare =
        testing::writeAppBundle(dir.path(), "Bare.app", testing::infoWithIdentifier("com.a.b"));
    const std::string dict =
        testing::writeAppBundle(dir.path(), "Dict.app", testing::infoWithIdentifier("com.a.d"));
    const std::string hostile =
        testing::writeAppBundle(dir.path(), "Hostile.app", testing::infoWithIdentifier("../x"));
    // Entitlements can arrive as raw bytes, with or without the header, or as a dictionary already
    // parsed; headed, bare and dict cover these three forms and must give the same fields. The
    // keys are the paths returned by writeAppBundle, and the fake stays installed until the test
    // ends.
    const platform::ScopedStaticCodeSigning signing(
        std::make_shared<testing::FakeStaticCodeSigning>(
            std::map<std::string, platform::StaticCode>{
                {headed, {platform::SigningInformation{{}, {}, {}, blob}}},
                {bare, {platform::SigningInformation{{}, {}, {}, plain}}},
                {dict, {platform::SigningInformation{{}, {}, entitlements, {}}}},
                {hostile, {platform::SigningInformation{{}, {}, entitlements, {}}}},
            }));
    for (const std::string& path : {headed, bare, dict}) {
        const auto model = buildApplicationModel(FileURL(path), false, {}, {});
        ASSERT_TRUE(model) << path;
        EXPECT_TRUE(model->isSandboxed) << path;
        EXPECT_TRUE(model->isCodesigned) << path;
        EXPECT_EQ(model->securityApplicationGroupIdentifiers,
                  (std::vector<std::string>{"group.com.example", "TEAM.shared"}));
        // The container need not exist.
        EXPECT_EQ(model->sandboxContainerPath,
                  FileURL(home.path() + "/Library/Containers/" + model->bundleID));
    }
    // The identifier is ../x, which as part of a path would lead out of the Containers folder. The
    // model is still built and still sandboxed, but it gets no container path.
    const auto model = buildApplicationModel(FileURL(hostile), false, {}, {});
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->isSandboxed);
    EXPECT_EQ(model->sandboxContainerPath, std::nullopt);
    // Three bytes are fewer than a whole header, so the data comes back unchanged although it
    // begins like one.
    EXPECT_EQ(stripEntitlementsBlobHeader({0xFA, 0xDE, 0x71}),
              (platform::PlistData{0xFA, 0xDE, 0x71}));
}

TEST(ApplicationBundleReader, FlagsAndDatesFromWhatTheCallerHandsIn) {
    testing::ScopedHome home;
    // System locations are looked up below this root, so System/Applications can be laid out in a
    // temporary folder.
    testing::ScopedSystemRoot root;
    testing::FixtureTree user(home.path());
    user.file("Library/LaunchAgents/com.example.appx.helper.plist");
    // Differs from com.example.case only in letter case and must not match: unlike the orphan
    // scan, this lookup minds case.
    user.file("Library/LaunchAgents/COM.EXAMPLE.CASE.plist");
    const std::string app = testing::writeAppBundle(root.path(), "Applications/App.app",
                                                    testing::infoWithIdentifier("com.example.app"));
    const std::string caseApp = testing::writeAppBundle(
        root.path(), "Applications/Case.app", testing::infoWithIdentifier("com.example.case"));
    const std::string system = testing::writeAppBundle(
        root.path(), "System/Applications/Calc.app", testing::infoWithIdentifier("com.apple.calc"));
    const platform::WallTime bundleDate = testing::daysAgo(40);
    // Set once the bundle is complete, because creating entries inside the folder would move its
    // modification date again.
    testing::FixtureTree(root.path()).folder("Applications/App.app").modified(bundleDate);

    // The set of running applications holds identifiers, not paths.
    const auto plain = buildApplicationModel(FileURL(app), false, {"com.example.app"}, {});
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->isRunning);
    EXPECT_TRUE(plain->isInLoginItems);  // a longer identifier with the same beginning
    EXPECT_FALSE(plain->isRestricted);
    EXPECT_FALSE(plain->isSystemApp);
    ASSERT_TRUE(plain->lastUsedDate);
    // With no Spotlight record the bundle's own modification date stands in for the last use, to
    // within a second, while the list of used dates stays empty.
    EXPECT_LT(std::chrono::abs(*plain->lastUsedDate - bundleDate), std::chrono::seconds(1));
    EXPECT_TRUE(plain->usedDates.empty());

    EXPECT_FALSE(buildApplicationModel(FileURL(caseApp), false, {}, {})->isInLoginItems);
    // Either source is enough: the caller's flag restricts an ordinary application, and the system
    // application below is restricted without it.
    EXPECT_TRUE(buildApplicationModel(FileURL(app), true, {}, {})->isRestricted);
    const auto calc = buildApplicationModel(FileURL(system), false, {}, {});
    EXPECT_TRUE(calc->isRestricted);
    EXPECT_TRUE(calc->isSystemApp);

    const platform::WallTime used = testing::daysAgo(2);
    const platform::WallTime older = testing::daysAgo(5);
    SpotlightRecordIndex index;
    // The index is keyed by bundle path. The second field is left empty, so the last use expected
    // is the newest date in the list, two days ago, and not the folder's date of forty days ago.
    index[app] = {FileURL(app), std::nullopt, {older, used}, "Shown"};
    const auto fromRecord = buildApplicationModel(FileURL(app), false, {}, index);
    EXPECT_EQ(fromRecord->lastUsedDate, used);
    EXPECT_EQ(fromRecord->usedDates, (std::vector<platform::WallTime>{older, used}));
    // The record's name, Shown, does not replace the one taken from the bundle.
    EXPECT_EQ(fromRecord->displayName, "App");
}

// Any user may give a bundle of theirs Apple's identifier: only a bundle that root alone
// can change counts as Apple's system application, whatever it calls itself.
TEST(ApplicationBundleReader, AnAppleIdentifierMakesASystemApplicationOnlyWhereOnlyRootWrites) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root-owned bundles and bundles of another user need root";
    // Any number other than 0 would do; no account has to exist for it, since lchown takes plain
    // numbers.
    constexpr uid_t kUser = 4301;
    testing::ScopedSystemRoot root;
    // lchown changes a link itself, not its target. A failed ASSERT leaves only this lambda: the
    // failure is recorded, but the case goes on.
    const auto own = [&](const std::string& relative, uid_t owner) {
        ASSERT_EQ(::lchown((root.path() + "/" + relative).c_str(), owner, owner), 0) << relative;
    };
    struct Case {
        const char* name;
        std::string bundleID;
        std::string bundle;  // below the system root
        // Runs once the bundle is in place and writable by root alone, and then changes what the
        // case is about.
        std::function<void()> arrange;
        bool system;
    };
    // The first two stay as root left them and count as Apple's. Each other row breaks a
    // condition: the owner of the bundle or of a folder above it, group write permission, the
    // owner of Info.plist, a link on the way, or the identifier itself.
    const Case cases[] = {
        {"the system's own", "com.apple.Safari", "System/Applications/Safari.app", [] {}, true},
        {"root's, in /Applications", "com.apple.Notes", "Applications/Notes.app", [] {}, true},
        {"in a user's Applications folder", "com.apple.Safari",
         "home/alice/Applications/Safari.app",
         [&] {
             // Here every level from the user's home down to Info.plist changes owner. In the next
             // case only the folder above the bundle does, and that is already enough to refuse
             // it.
             for (const char* path :
                  {"home/alice", "home/alice/Applications", "home/alice/Applications/Safari.app",
                   "home/alice/Applications/Safari.app/Contents",
                   "home/alice/Applications/Safari.app/Contents/Info.plist"})
                 own(path, kUser);
         },
         false},
        {"a prefix of Apple's", "com.apple.security.fake", "home/bob/Fake.app",
         [&] { own("home/bob", kUser); }, false},
        {"root's bundle in a folder its group may write", "com.apple.Safari", "Shared/Safari.app",
         [&] { ASSERT_EQ(::chmod((root.path() + "/Shared").c_str(), 0775), 0); }, false},
        {"root's bundle whose Info.plist a user owns", "com.apple.Maps", "Applications/Maps.app",
         [&] { own("Applications/Maps.app/Contents/Info.plist", kUser); }, false},
        {"root's bundle reached through a link", "com.apple.Mail", "Linked/Mail.app",
         [&] {
             // The real folder moves aside and a link takes its name. Owners and permissions stay
             // root's, so only the link on the way can change the outcome.
             std::filesystem::rename(root.path() + "/Linked", root.path() + "/Real");
             std::filesystem::create_directory_symlink(root.path() + "/Real",
                                                       root.path() + "/Linked");
         },
         false},
        {"root's, not Apple's", "com.example.app", "Applications/Example.app", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop below sets modes outright, because the umask may have left them wider. It
        // starts with an empty prefix: for System/Applications/Safari.app it takes the root
        // itself, then System, then System/Applications. The bundle and its contents follow
        // separately.
        const std::string bundle =
            testing::writeAppBundle(root.path(), c.bundle, testing::infoWithIdentifier(c.bundleID));
        // As root leaves its folders: writable by root alone.
        for (std::size_t slash = 0; slash != std::string::npos;
             slash = c.bundle.find('/', slash + 1))
            ::chmod((root.path() + "/" + c.bundle.substr(0, slash)).c_str(), 0755);
        ::chmod(bundle.c_str(), 0755);
        ::chmod((bundle + "/Contents").c_str(), 0755);
        ::chmod((bundle + "/Contents/Info.plist").c_str(), 0644);
        // Has to come after the modes are set, or the group write permission of the Shared case
        // would be taken away again.
        c.arrange();
        const auto model = buildApplicationModel(FileURL(bundle), false, {}, {});
        ASSERT_TRUE(model);
        // The flag, the store and the kind of certificate must agree, so that no field alone
        // presents the bundle as Apple's.
        EXPECT_EQ(model->isSystemApp, c.system);
        EXPECT_EQ(model->store == ApplicationModel::Store::apple, c.system);
        EXPECT_EQ(model->certKind == ApplicationModel::CertKind::appleSystem, c.system);
        // An ordinary application: unsigned here, its vendor named as any other's.
        if (!c.system) {
            EXPECT_FALSE(model->isCodesigned);
        }
    }
}

// Stands for the package manager's lists: the paths it installed.
class FakePackageFiles final : public platform::InstalledPackageFiles {
  public:
    explicit FakePackageFiles(std::set<std::string> paths) : paths_(std::move(paths)) {}
    // Matches whole paths only: listing a folder says nothing about the files in it.
    bool contains(const std::string& path) const override { return paths_.contains(path); }

  private:
    std::set<std::string> paths_;
};

// Nothing here carries a code signature: an application counts as signed when its
// Info.plist and its executable came from a package, so not every one is suspicious.
TEST(ApplicationBundleReader, WithoutASignatureAPackagedBundleCountsAsSigned) {
    testing::TempDir dir;
    auto info = testing::infoWithIdentifier("com.example.tool", "Tool");
    // This name decides which path below Contents/MacOS is looked for in the package lists.
    info["CFBundleExecutable"] = std::string("tool");
    const std::string bundle = testing::writeAppBundle(dir.path(), "Tool.app", info);
    const std::string plist = bundle + "/Contents/Info.plist";
    const std::string executable = bundle + "/Contents/MacOS/tool";
    // Both files must be listed; one without the other leaves the bundle unsigned. An empty set
    // means that lists were read and held nothing, while no set means that none were handed in,
    // and both give the same answer. In the last row the code signature is enough by itself.
    const struct {
        const char* name;
        std::optional<std::set<std::string>> installed;  // none: no package lists asked
        bool signedByCode;
        bool codesigned;
    } cases[] = {
        {"packaged", std::set<std::string>{plist, executable}, false, true},
        {"only its Info.plist", std::set<std::string>{plist}, false, false},
        {"only its executable", std::set<std::string>{executable}, false, false},
        {"another bundle's files",
         std::set<std::string>{dir.path() + "/Other.app/Contents/Info.plist"}, false, false},
        {"no package", std::set<std::string>{}, false, false},
        {"lists not read", std::nullopt, false, false},
        {"signed code", std::set<std::string>{}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty map the fake knows no code at the bundle's path. An entry with that path
        // counts as signed even though its code holds no details.
        const platform::ScopedStaticCodeSigning signing(
            std::make_shared<testing::FakeStaticCodeSigning>(
                c.signedByCode ? std::map<std::string, platform::StaticCode>{{bundle, {}}}
                               : std::map<std::string, platform::StaticCode>{}));
        // Kept in a local because buildApplicationModel takes a plain pointer to it, which must
        // stay valid during the call; a null pointer stands for lists that were not read.
        const std::optional<FakePackageFiles> packages =
            c.installed ? std::optional<FakePackageFiles>(*c.installed) : std::nullopt;
        const auto model =
            buildApplicationModel(FileURL(bundle), false, {}, {}, packages ? &*packages : nullptr);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->isCodesigned, c.codesigned);
    }
}

}  // namespace
}  // namespace brivane
