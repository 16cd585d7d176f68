/*
 * Checks how a vendor, a store and a certificate kind are derived for a bundle. The first test
 * feeds vendorName a table of team, common name and bundle identifier; the others call resolve on
 * paths, where ownership on disk, a store receipt and the installed signing answer also count.
 * Signing answers come from a fake that stays installed for the scope of its test, so it has to be
 * set up before resolve is called.
 */
#include "applications/inventory/application_vendor_provider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "applications/inventory/fake_static_code_signing.h"
#include "platform/system/static_code_signing.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Provider = ApplicationVendorProvider;
using platform::FileURL;

TEST(ApplicationVendorProvider, VendorNameRulesInOrder) {
    // The rows follow the precedence. A known team beats the common name; an unknown one leaves
    // the name between the colon and the bracketed code, so NOTKNOWN01 gives "Example Corp". A
    // generic Apple signing name or a bare "Developer ID Application" says nothing about the
    // vendor, so the bundle identifier decides: com.acme.tool gives "Acme". Other names without a
    // usable middle part are returned whole, as with "Kind: (X)". From an identifier the second
    // non-empty part is capitalised, so com..foo gives "Foo", and "single" has no second part and
    // gives no vendor.
    const struct {
        std::optional<std::string> team;
        std::optional<std::string> commonName;
        const char* bundleID;
        std::optional<std::string> vendor;
    } cases[] = {
        {"EQHXZ8M8AV", "Developer ID Application: Someone (EQHXZ8M8AV)", "com.x.y", "Google"},
        {"NOTKNOWN01", "Developer ID Application: Example Corp (NOTKNOWN01)", "com.x.y",
         "Example Corp"},
        {std::nullopt, "Apple Development: Jane Doe (ABCDE12345)", "com.x.y", "Jane Doe"},
        {std::nullopt, "Apple iPhone OS Application Signing", "com.x.y", "X"},
        {std::nullopt, "Developer ID Application", "com.acme.tool", "Acme"},
        {std::nullopt, "Software Signing", "com.x.y", "Software Signing"},
        {std::nullopt, "Kind: (X)", "com.x.y", "Kind: (X)"},
        {std::nullopt, "", "com.x.y", ""},
        {std::nullopt, std::nullopt, "com.bytedance.app", "Bytedance"},
        {std::nullopt, std::nullopt, "com.google.Chrome", "Google"},
        {std::nullopt, std::nullopt, "single", std::nullopt},
        {std::nullopt, std::nullopt, "com..foo", "Foo"},
    };
    for (const auto& c : cases) {
        // The text streamed after the check names the failing row, since all rows share this one
        // line.
        EXPECT_EQ(Provider::vendorName(c.team, c.commonName, c.bundleID), c.vendor)
            << c.commonName.value_or("(none)") << " / " << c.bundleID;
    }
    // Pins the size of the team table: adding or removing a team means changing this number.
    EXPECT_EQ(Provider::knownTeamVendors().size(), 19u);
    // A vendor name passes through with its capitals intact, and a missing one stays missing.
    EXPECT_EQ(Provider::localizedVendorName(std::string("ByteDance")), "ByteDance");
    EXPECT_EQ(Provider::localizedVendorName(std::nullopt), std::nullopt);
}

TEST(ApplicationVendorProvider, AppleIdentifiersResolveToAppleOnlyForRootsOwnBundles) {
    // A bundle that is not there, or that anyone but root could have written, is no
    // application of Apple's, whatever its identifier.
    const auto absent = Provider::resolve(FileURL("/nowhere/Calc.app"), "com.apple.calculator");
    // These checks come before the skip below, so they run for every user.
    EXPECT_EQ(absent.store, ApplicationModel::Store::unsignedStore);
    EXPECT_FALSE(absent.isValidSignature);
    if (::geteuid() != 0)
        GTEST_SKIP() << "a root-owned bundle needs root";
    testing::ScopedSystemRoot root;
    // Created by root, and the top directory is then set to 0755 so that only its owner can write
    // there; resolve depends on both.
    root.dir().mkdir("System/Applications/Calc.app/Contents");
    ::chmod(root.path().c_str(), 0755);
    root.dir().write("System/Applications/Calc.app/Contents/Info.plist", "<plist/>");
    const auto apple = Provider::resolve(FileURL(root.path() + "/System/Applications/Calc.app"),
                                         "com.apple.calculator");
    EXPECT_EQ(apple.vendor, "Apple");
    EXPECT_EQ(apple.store, ApplicationModel::Store::apple);
    EXPECT_EQ(apple.certKind, ApplicationModel::CertKind::appleSystem);
    EXPECT_TRUE(apple.isCodesigned);
    EXPECT_TRUE(apple.isValidSignature);
    EXPECT_FALSE(apple.isFromAppStore);
    // No certificate was read, so there is no team even though the bundle counts as validly
    // signed.
    EXPECT_EQ(apple.teamID, std::nullopt);

    // The identifier begins with the letters com.apple but lacks the dot after them, so it gets
    // its vendor from its own second part.
    const auto sauce = Provider::resolve(FileURL("/nowhere/Sauce.app"), "com.applesauce.x");
    EXPECT_EQ(sauce.store, ApplicationModel::Store::unsignedStore);
    EXPECT_EQ(sauce.vendor, "Applesauce");
    // Unequal values may share a hash in general; this only pins that these two do not.
    EXPECT_NE(std::hash<Provider::Resolution>{}(apple), std::hash<Provider::Resolution>{}(sauce));
}

TEST(ApplicationVendorProvider, ReceiptAndSignatureDecideStoreAndKind) {
    testing::TempDir dir;
    const std::string store = dir.mkdir("Store.app");
    dir.write("Store.app/Contents/_MASReceipt/receipt", "r");
    const std::string bare = dir.mkdir("Bare.app");
    const std::string developer = dir.mkdir("Developer.app");
    // Store.app is left out of the map on purpose, so it has no code object; Bare.app has one with
    // empty signing information.
    const platform::ScopedStaticCodeSigning signing(
        std::make_shared<testing::FakeStaticCodeSigning>(
            std::map<std::string, platform::StaticCode>{
                {bare, platform::StaticCode{platform::SigningInformation{}}},
                {developer,
                 platform::StaticCode{platform::SigningInformation{
                     "UBF8T346G9", "Developer ID Application: Microsoft (UBF8T346G9)", {}, {}}}},
            }));

    // A receipt but no code object.
    const auto unsignedStore = Provider::resolve(FileURL(store), "com.example.store");
    // The receipt sets isFromAppStore and the receipt URL but does not decide the store: without a
    // code object that stays unsigned.
    EXPECT_EQ(unsignedStore.store, ApplicationModel::Store::unsignedStore);
    EXPECT_EQ(unsignedStore.certKind, ApplicationModel::CertKind::unsignedCert);
    EXPECT_TRUE(unsignedStore.isFromAppStore);
    EXPECT_EQ(unsignedStore.appStoreReceiptURL, FileURL(store + "/Contents/_MASReceipt/receipt"));

    // A code object without a certificate.
    const auto bareResult = Provider::resolve(FileURL(bare), "com.example.bare");
    EXPECT_TRUE(bareResult.isCodesigned);
    EXPECT_FALSE(bareResult.isValidSignature);
    // Store and certificate kind are decided separately: a code object is enough for the
    // developerID store, while the kind still reports that no certificate was found.
    EXPECT_EQ(bareResult.store, ApplicationModel::Store::developerID);
    EXPECT_EQ(bareResult.certKind, ApplicationModel::CertKind::unsignedCert);
    EXPECT_EQ(bareResult.appStoreReceiptURL, std::nullopt);

    const auto developerResult = Provider::resolve(FileURL(developer), "com.example.dev");
    EXPECT_EQ(developerResult.vendor, "Microsoft");
    EXPECT_EQ(developerResult.teamID, "UBF8T346G9");
    EXPECT_EQ(developerResult.certKind, ApplicationModel::CertKind::developerID);
    EXPECT_EQ(developerResult.store, ApplicationModel::Store::developerID);
}

}  // namespace
}  // namespace brivane
