/*
 * Checks how an update's source and release notes survive being written as JSON text and read
 * back, and what the open action does for each kind of source. Decoding is forgiving: bad text
 * gives an unknown source instead of an error, and the notes are kept when only the source is
 * unusable. The action tests build an update, then record whether openApplicationUpdate hands a
 * URL to the workspace or reveals the bundle. Both halves rest on the same rule that a release
 * link counts only when it is a proper https URL.
 */
#include "applications/viewmodel/application_update_actions.h"

#include <gtest/gtest.h>

#include "platform/process/workspace.h"

namespace brivane {
namespace {

using Kind = AvailableUpdate::Source::Kind;
using Metadata = ApplicationUpdateScanItemMetadata;
using Source = AvailableUpdate::Source;

TEST(UpdateMetadataTest, RoundTripKeepsSourceLinkAndNotes) {
    // Quotes, letters outside ASCII and a line break each need care in JSON, so a mistake in
    // escaping or encoding shows up here.
    const std::optional<std::string> notes = "Fixes \"quotes\" and ünïcode\nlines";
    // The last two kinds carry no URL and have to come back with an empty one, or the comparison
    // of whole sources fails.
    const Source sources[] = {{Kind::sparkle, "https://example.com/appcast.xml"},
                              {Kind::vendorManifest, "https://vendor.example/api/latest"},
                              {Kind::macAppStore, ""},
                              {Kind::unknown, ""}};
    for (const Source& source : sources) {
        const auto text = Metadata::encode(source, "https://example.com/notes", notes);
        ASSERT_TRUE(text.has_value());
        const auto decoded = Metadata::decode(text);
        EXPECT_EQ(decoded.source, source) << *text;
        EXPECT_EQ(decoded.releaseNotesURL, std::optional<std::string>("https://example.com/notes"));
        EXPECT_EQ(decoded.releaseNotesText, notes);
    }
    // A store source has no URL of its own, so the one given is dropped, and absent notes leave
    // their keys out instead of writing null.
    EXPECT_EQ(Metadata::encode({Kind::macAppStore, "https://ignored"}, std::nullopt, std::nullopt),
              std::optional<std::string>(R"({"sourceKind":"macAppStore"})"));
}

TEST(UpdateMetadataTest, MalformedInputGivesAnUnknownSource) {
    struct Case {
        const char* what;
        std::optional<std::string> text;
        Kind kind;
        // Covers the notes text and the notes link together; in each case both are kept or both
        // are lost.
        bool keepsNotes;
    };
    // There are two grades of failure. Text that is no JSON object, lacks sourceKind or has a
    // value of the wrong type loses everything, even a valid macAppStore kind. A well-formed
    // object whose source cannot be used, such as "Sparkle" with a capital or sparkle without a
    // valid feed, loses only the source. Nulls and extra keys do no harm.
    const Case cases[] = {
        {"no text", std::nullopt, Kind::unknown, false},
        {"not JSON", std::string("sparkle!"), Kind::unknown, false},
        {"not an object", std::string("[1,2]"), Kind::unknown, false},
        {"no sourceKind", std::string(R"({"releaseNotesText":"n","releaseNotesURL":"https://a.b/"})"),
         Kind::unknown, false},
        {"notes of the wrong type", std::string(R"({"sourceKind":"macAppStore","releaseNotesText":5})"),
         Kind::unknown, false},
        {"letter case", std::string(R"({"sourceKind":"Sparkle","sourceURL":"https://a.b/f","releaseNotesText":"n","releaseNotesURL":"https://a.b/"})"),
         Kind::unknown, true},
        {"sparkle without its feed", std::string(R"({"sourceKind":"sparkle","releaseNotesText":"n","releaseNotesURL":"https://a.b/"})"),
         Kind::unknown, true},
        {"sparkle with a feed that is no URL", std::string(R"({"sourceKind":"sparkle","sourceURL":"not a url","releaseNotesText":"n","releaseNotesURL":"https://a.b/"})"),
         Kind::unknown, true},
        {"nulls and unknown keys", std::string(R"({"extra":1,"sourceURL":null,"sourceKind":"macAppStore","releaseNotesText":"n","releaseNotesURL":"https://a.b/"})"),
         Kind::macAppStore, true},
    };
    for (const Case& c : cases) {
        const auto decoded = Metadata::decode(c.text);
        EXPECT_EQ(decoded.source.kind, c.kind) << c.what;
        EXPECT_EQ(decoded.releaseNotesText.has_value(), c.keepsNotes) << c.what;
        EXPECT_EQ(decoded.releaseNotesURL.has_value(), c.keepsNotes) << c.what;
    }
}

TEST(UpdateMetadataTest, OnlyHttpsReleaseNotesLinksSurvive) {
    // Other schemes, a missing host, a stray leading character and a space inside the host all
    // have to be refused.
    for (const char* link : {"http://example.com/notes", "javascript:alert(1)", "file:///etc/passwd",
                             "https:///nohost", "-https://x.y", "https://exa mple.com"}) {
        const auto text = Metadata::encode({Kind::unknown, ""}, std::string(link), std::nullopt);
        // Looks only at the end of the round trip, so it does not matter whether encoding or
        // decoding drops the link.
        EXPECT_FALSE(Metadata::decode(text).releaseNotesURL.has_value()) << link;
    }
    // The scheme is compared without regard to case, and a path, query and fragment are allowed.
    EXPECT_TRUE(isSecureWebURL("HTTPS://Example.com/a?b=c#d"));
}

// The app path is fixed, which is why one constant can describe each expected reveal.
AvailableUpdate updateFrom(Source source, std::optional<std::string> link) {
    AvailableUpdate update;
    update.source = std::move(source);
    update.releaseNotesURL = std::move(link);
    update.appURL = platform::FileURL("/Applications/Atlas.app");
    return update;
}

TEST(UpdateActionsTest, TitlesAndActionsBySource) {
    struct Case {
        const char* what;
        Source source;
        std::optional<std::string> link;
        // What the replaced URL opener returns, standing for whether the system accepted the URL.
        bool openerAnswer;
        const char* title;
        std::pair<bool, std::string> result;
        const char* opened;  // what the workspace was handed, or kRevealed
    };
    // The bundle itself is shown selected, not its folder.
    static constexpr const char* kRevealed = "reveal /Applications/Atlas.app";
    const Case cases[] = {
        {"sparkle", {Kind::sparkle, "https://f/"}, std::string("https://a.b/n"), true, "Show in Finder",
         {true, "Shown in Finder. Confirm the update inside the app."}, kRevealed},
        {"vendor with a link", {Kind::vendorManifest, "https://e/"}, std::string("https://a.b/n"), true,
         "Open Release Page", {true, "Opened the release page"}, "https://a.b/n"},
        {"vendor, link refused", {Kind::vendorManifest, "https://e/"}, std::string("https://a.b/n"), false,
         "Open Release Page", {false, "Unable to open the release page"}, "https://a.b/n"},
        {"vendor without a link", {Kind::vendorManifest, "https://e/"}, std::nullopt, true,
         "Open Release Page", {true, "Shown in Finder"}, kRevealed},
        {"unknown without a link", {Kind::unknown, ""}, std::nullopt, true, "Show in Finder",
         {true, "Shown in Finder"}, kRevealed},
        {"unknown with a plain http link", {Kind::unknown, ""}, std::string("http://a.b/n"), true,
         "Show in Finder", {true, "Shown in Finder"}, kRevealed},
        {"unknown with a link", {Kind::unknown, ""}, std::string("https://a.b/n"), true,
         "Open Release Page", {true, "Opened the release page"}, "https://a.b/n"},
        {"store link", {Kind::macAppStore, ""}, std::string("https://apps.apple.com/app/id1"), true,
         "Open App Store", {true, "Opened the App Store"}, "macappstore://apps.apple.com/app/id1"},
        {"store, other domain", {Kind::macAppStore, ""}, std::string("https://evil.example/app"), true,
         "Open App Store", {true, "Opened the App Store updates page"}, "macappstore://showUpdatesPage"},
        {"store, refused", {Kind::macAppStore, ""}, std::nullopt, false, "Open App Store",
         {false, "Unable to open the App Store updates page"}, "macappstore://showUpdatesPage"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> opened;
        // openApplicationUpdate takes no opener argument, so the URL it opens is caught by
        // replacing the opener while this object lives.
        platform::ScopedURLOpener opener([&](const std::string& url) {
            opened.push_back(url);
            return c.openerAnswer;
        });
        const AvailableUpdate update = updateFrom(c.source, c.link);
        EXPECT_EQ(openActionTitle(update), c.title) << c.what;
        // Writes into the same list as the opener, so one comparison covers both ways out.
        const ItemRevealer reveal = [&](const platform::FileURL& item) {
            opened.push_back("reveal " + item.path());
        };
        EXPECT_EQ(openApplicationUpdate(update.source, update.appURL, update.releaseNotesURL, reveal),
                  c.result)
            << c.what;
        // Exactly one entry is expected, so a refused URL must not be followed by a reveal or a
        // second try.
        EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.what;
    }
}

}  // namespace
}  // namespace brivane
