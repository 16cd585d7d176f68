/*
 * Checks the rules that decide whether a login item or a launchd item is blocked, needs
 * confirmation or administrator authorization, or may be handled by hand or automatically. The
 * item's texts are searched in lower case, first for protected fragments and then for high-risk
 * keywords; a launchd item that passes both is judged by its Mach services, its domain and whether
 * its program is missing. The list tests run each fragment and keyword through both decision
 * functions, and a table covers the remaining launchd rules. Most comparisons include the message,
 * so a changed wording fails as well.
 */
#include "performance/scan/items/performance_item_safety.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace brivane {
namespace {

using Case = PerformanceSafetyDecision::Case;

// The lists as the product defines them, written out here so a change to either shows.
const std::vector<std::string> kFragments = {"com.apple.", "/system/library/", "com.brivane."};
// The entries are in lower case because the search respects letter case and the decisions
// lower-case their text beforehand. The Chinese entries have no case, so upper-casing them changes
// nothing.
const std::vector<std::string> kKeywords = {
    "vpn",      "networkextension", "security",  "antivirus",    "malware",   "firewall", "filter",
    "driver",   "kernel",           "kext",      "inputmethod",  "sogou",     "keyboard", "dropbox",
    "onedrive", "icloud",           "syncthing", "google drive", "parallels", "vmware",   "citrix",
    "softraid", "intego",           "向日葵",    "输入法",       "安全",      "驱动",     "同步",
};

const std::string kLoginBlocked =
    "This is a macOS or critical system component. Brivane will not modify it.";
const std::string kLoginConfirm =
    "This may be a security, network, input method, driver, or sync component. Explicit user "
    "confirmation is required.";
// Launchd items have wordings of their own, so a decision that used the login item message would
// fail the comparison even though its kind was right.
const std::string kLaunchdBlocked =
    "This is a macOS or Brivane-protected item and cannot be managed.";
const std::string kLaunchdConfirm =
    "This may be a background component for security, networking, input methods, drivers, "
    "sync, or exposed Mach services.";

// The defaults describe an item whose program is present and which offers no Mach services, so a
// call names only what departs from that.
LaunchdPlistInfo info(std::string label, LaunchdDomain domain, bool missing = false,
                      bool machServices = false, std::vector<std::string> programs = {}) {
    LaunchdPlistInfo result;
    result.label = std::move(label);
    // The path is built from result.label, since the parameter has already been moved from. It
    // lies in the same folder whatever the domain is, so the expected decisions follow from the
    // domain field and not from the path.
    result.plistPath = "/Library/LaunchAgents/" + result.label + ".plist";
    result.executableCandidates = std::move(programs);
    result.domain = domain;
    result.executableMissing = missing;
    result.hasMachServices = machServices;
    return result;
}

PerformanceOwnership owner(std::string name, std::optional<std::string> bundleID,
                           std::optional<std::string> vendor) {
    PerformanceOwnership result;
    result.displayName = std::move(name);
    result.bundleID = std::move(bundleID);
    result.vendor = std::move(vendor);
    return result;
}

TEST(PerformanceItemSafety, EveryProtectedFragmentBlocksInAnyLetterCase) {
    // The loop covers only the entries written in this file. Comparing the sizes first makes an
    // entry added to the product's list fail here until it is added above as well.
    ASSERT_EQ(kProtectedPerformanceFragments.size(), kFragments.size());
    for (const std::string& fragment : kFragments) {
        SCOPED_TRACE(fragment);
        // The letters on both sides show that a fragment matches anywhere in the text, not just at
        // its start.
        EXPECT_TRUE(isProtectedPerformanceComponent("x" + fragment + "y"));
        // The plain test respects letter case; the decisions lower-case first.
        const std::string upper = platform::uppercased(fragment);
        EXPECT_FALSE(isProtectedPerformanceComponent(upper));

        EXPECT_EQ(loginItemSafetyDecision("Helper " + upper + "x", std::nullopt),
                  PerformanceSafetyDecision::blocked(kLoginBlocked));
        EXPECT_EQ(loginItemSafetyDecision("Helper", "/opt" + upper + "x"),
                  PerformanceSafetyDecision::blocked(kLoginBlocked));
        // Protection wins over every other rule, whatever the domain.
        for (const LaunchdDomain domain : {LaunchdDomain::user, LaunchdDomain::systemDaemon}) {
            // The label "org.x" is harmless, so the fragment is found in the program path alone.
            // The missing program and the Mach services are set on purpose: without the protection
            // they would lead to a different decision in both domains.
            EXPECT_EQ(launchdItemSafetyDecision(info("org.x", domain, true, true, {upper + "t"}),
                                                std::nullopt),
                      PerformanceSafetyDecision::blocked(kLaunchdBlocked));
        }
    }
}

TEST(PerformanceItemSafety, EveryHighRiskKeywordAsksForConfirmation) {
    ASSERT_EQ(kHighRiskPerformanceKeywords.size(), kKeywords.size());
    for (const std::string& keyword : kKeywords) {
        SCOPED_TRACE(keyword);
        EXPECT_TRUE(isHighRiskPerformanceComponent("my " + keyword + " tool"));
        const std::string upper = platform::uppercased(keyword);
        // The keyword is tried once in the name and once in the path, with nothing risky in the
        // other part, so each of the two must be enough by itself.
        EXPECT_EQ(loginItemSafetyDecision("My " + upper + " Tool", std::nullopt),
                  PerformanceSafetyDecision::requiresConfirmation(kLoginConfirm));
        EXPECT_EQ(loginItemSafetyDecision("Tool", "/Applications/" + upper + ".app"),
                  PerformanceSafetyDecision::requiresConfirmation(kLoginConfirm));
        // A user agent that would otherwise run on its own.
        EXPECT_EQ(launchdItemSafetyDecision(info("org.example.agent", LaunchdDomain::user, true,
                                                 false, {"/opt/" + upper + "/agent"}),
                                            std::nullopt),
                  PerformanceSafetyDecision::requiresConfirmation(kLaunchdConfirm));
    }
    // The plain test finds no upper-case keyword. One example is checked outside the loop because
    // a keyword without letter case would still match after upper-casing.
    EXPECT_FALSE(isHighRiskPerformanceComponent("VPN"));
    // A control with no keyword in either part, to show that the confirmations above are due to
    // the keywords.
    EXPECT_EQ(loginItemSafetyDecision("Notes Helper", "/Applications/Notes Helper.app"),
              PerformanceSafetyDecision::allowManual());
}

TEST(PerformanceItemSafety, LoginItemsJudgeNameSpacePath) {
    EXPECT_EQ(loginItemSafetyDecision("Finder Sync", "/System/Library/CoreServices/Finder.app"),
              PerformanceSafetyDecision::blocked(kLoginBlocked));
    // Without a path the name is followed by a space alone: "google" + " " + "drive" joins.
    EXPECT_EQ(loginItemSafetyDecision("Google", "Drive").kind(), Case::requiresConfirmation);
    // The name alone matches nothing, so the confirmation for "Google" with "Drive" comes from the
    // joined text "google drive".
    EXPECT_EQ(loginItemSafetyDecision("Google", std::nullopt).kind(), Case::allowManual);
}

TEST(PerformanceItemSafety, LaunchdItemsByDomainProgramAndOwner) {
    // Four messages for two questions: whether the domain is a system one or unknown, and whether
    // the program is missing. User agents need none of them, since they are allowed outright
    // unless an earlier rule applies.
    const std::string systemMissing =
        "This is a broken system-domain background item. Administrator authorization and a "
        "backup are required first.";
    const std::string systemPresent =
        "System-domain background items require administrator authorization and are shown "
        "unselected by default.";
    const std::string unknownMissing =
        "The source of this background item is unknown. Confirm before processing it.";
    const std::string unknownPresent =
        "The source of this background item is unknown and it is unselected by default.";
    using D = PerformanceSafetyDecision;
    // Most rows start from the plain user agent "org.x", which gives allowManual, and change one
    // thing, so the row's name tells what caused the result. A missing program turns the user
    // agent into allowAuto, but in a system domain it still needs authorization. The last three
    // rows keep the item itself harmless and place the decisive word in one field of the owner:
    // "Security" in the vendor, "com.apple." in the bundle identifier and "Keyboard" in the name.
    const struct {
        const char* name;
        LaunchdPlistInfo info;
        std::optional<PerformanceOwnership> owner;
        PerformanceSafetyDecision expected;
    } cases[] = {
        {"own label, any domain", info("com.brivane.helper", LaunchdDomain::systemDaemon),
         std::nullopt, D::blocked(kLaunchdBlocked)},
        {"Mach services on a healthy user agent", info("org.x", LaunchdDomain::user, false, true),
         std::nullopt, D::requiresConfirmation(kLaunchdConfirm)},
        {"broken user agent", info("org.x", LaunchdDomain::user, true), std::nullopt,
         D::allowAuto()},
        {"broken system agent", info("org.x", LaunchdDomain::systemAgent, true), std::nullopt,
         D::requiresAdminAuthorization(systemMissing)},
        {"broken system daemon", info("org.x", LaunchdDomain::systemDaemon, true), std::nullopt,
         D::requiresAdminAuthorization(systemMissing)},
        {"broken, unknown domain", info("org.x", LaunchdDomain::unknown, true), std::nullopt,
         D::requiresConfirmation(unknownMissing)},
        {"user agent", info("org.x", LaunchdDomain::user), std::nullopt, D::allowManual()},
        {"system agent", info("org.x", LaunchdDomain::systemAgent), std::nullopt,
         D::requiresAdminAuthorization(systemPresent)},
        {"system daemon", info("org.x", LaunchdDomain::systemDaemon), std::nullopt,
         D::requiresAdminAuthorization(systemPresent)},
        {"unknown domain", info("org.x", LaunchdDomain::unknown), std::nullopt,
         D::requiresConfirmation(unknownPresent)},
        {"the owner's vendor alone", info("org.x", LaunchdDomain::user),
         owner("Acme", "org.acme", "Acme Security Inc."), D::requiresConfirmation(kLaunchdConfirm)},
        {"the owner's bundle identifier", info("org.x", LaunchdDomain::user),
         owner("Acme", "com.apple.acme", std::nullopt), D::blocked(kLaunchdBlocked)},
        {"the owner's name", info("org.x", LaunchdDomain::user),
         owner("Acme Keyboard", std::nullopt, std::nullopt),
         D::requiresConfirmation(kLaunchdConfirm)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launchdItemSafetyDecision(c.info, c.owner), c.expected);
    }
}

}  // namespace
}  // namespace brivane
