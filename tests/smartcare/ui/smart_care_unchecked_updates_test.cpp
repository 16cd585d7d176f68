/*
 * Runs the applications scan engine over a stub update checker, passes the engine's result to the
 * rig's scanner and reads the words on the applications card in review. The test makes two passes
 * over one rig: first with no update found, then with one update beside the failed check. Between
 * passes the scanner is reset, since the fixture and its rig last for the whole test.
 */
#include <gtest/gtest.h>

#include "smart_care_ui_test_support.h"
#include "smartcare/smart_care_scan_engines.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane::smartcare::ui {
namespace {

// The applications' update check as it ends offline: nothing found, one application whose
// feed could not be read.
class OfflineUpdates final : public ApplicationUpdateChecker {
  public:
    SmartCareUpdateCheck check(const std::vector<ApplicationModel>&, const ScanProgress&) override {
        return {updates,
                {{"Editor",
                  "The update feed could not be read: Could not resolve host: feeds.example"}}};
    }
    // Empty unless a test fills it, so by default the check returns the failure alone.
    std::vector<SmartCareApplicationUpdate> updates;
};

class SmartCareUncheckedUpdatesTest : public testing::SmartCareScreenFixture {};

// Offline, Smart Care's applications card says an application could not be checked and
// why; it never reads "Applications are up to date".
TEST_F(SmartCareUncheckedUpdatesTest, TheApplicationsCardSaysWhatCouldNotBeChecked) {
    for (const bool withUpdate : {false, true}) {
        auto checker = std::make_shared<OfflineUpdates>();
        if (withUpdate)
            checker->updates = {{platform::FileURL("/Applications/Pad.app"),
                                 "Pad",
                                 "1.2",
                                 "1.3",
                                 1000,
                                 {SmartCareUpdateSource::Kind::sparkle, "https://pad/appcast.xml"},
                                 std::nullopt,
                                 std::nullopt}};
        // The listing holds two default applications and the checker ignores them, so the card's
        // words come from the checker's answer.
        SmartCareAppsScanEngine engine(
            [](const ScanProgress&) { return std::vector<ApplicationModel>(2); }, checker);
        rig_.scriptFindings();
        // The engine runs here, ahead of scanToReview, so the scan has this result to show.
        rig_.apps->answer(engine.scan({}));
        rig_.scanToReview();
        show(QSize(1600, 1000) - QSize(72, 60));
        SmartCareTaskCard* apps = nullptr;
        // The card is looked up by its module's id, so the test does not depend on its position in
        // the grid.
        for (int p = 0; p < 4; ++p)
            if (view_->grid()->card(p)->module()->id() == "apps")
                apps = view_->grid()->card(p);
        ASSERT_NE(apps, nullptr);
        const std::string result = resultLine(*apps->module());
        const std::string status = statusLine(*apps->module(), apps->phase());
        // An update takes the result line and pushes the failed check into the status as a count.
        // Without one, the count moves up to the result line and the status has room for the
        // application's name and the reason.
        if (withUpdate) {
            EXPECT_EQ(result, "1 important update");
            EXPECT_EQ(status, "Manual update required \u00B7 1 app could not be checked");
        } else {
            EXPECT_EQ(result, "1 app could not be checked");
            EXPECT_EQ(status,
                      "Editor: The update feed could not be read: Could not resolve host: "
                      "feeds.example");
            // The card cuts the line short; its tooltip has it whole.
            EXPECT_TRUE(apps->toolTip().contains("Could not resolve host: feeds.example"));
        }
        // Each pass saves under its own name, so the second picture does not replace the first.
        testing::saveSmartCarePicture(
            *stage_, std::string("review_apps_unchecked") + (withUpdate ? "_with_update" : ""));
        rig_.scanner->reset();
        testing::settle(&rig_.scheduler);
    }
}

}  // namespace
}  // namespace brivane::smartcare::ui
