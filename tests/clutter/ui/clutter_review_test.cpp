/*
 * Puts the review screen on a bare stage over hand-made reports and checks its cards, badges,
 * buttons, banner and text. The fixture's show() hands the report to the view model, builds a new
 * view and, unless told otherwise, drains the fake scheduler so the badges get their pictures.
 * Leaving out the drain lets a test look at the screen while loads are still pending. Tests reach
 * the view through the review pointer, which is good only as long as the stage it was built on.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/permission_guide.h"
#include "clutter/ui/clutter_review_view.h"
#include "clutter_ui_test_support.h"
#include "platform/image/image_decoder.h"
#include "platform/system/privacy_gate.h"
#include "scan/permission_manager.h"

namespace brivane::clutter_ui {
namespace {

using testing::clutterApplication;
using testing::clutterFinding;
using testing::FakeClutter;
using testing::savePicture;
using testing::settleClutter;

// Holds the view model, the fake scheduler and the banner settings that every view here is built
// from. The frame clock stands still for the length of a test and is let go in the destructor, as
// it is shared with other tests.
class ReviewTest : public ::testing::Test {
  protected:
    ReviewTest() {
        clutterApplication();
        kit::FrameClock::shared().freeze(1000);
    }
    ~ReviewTest() override { kit::FrameClock::shared().unfreeze(); }

    // A real photo, so its badge shows the picture.
    ClutterFileItem photo(const std::string& relative, QColor colour, ClutterFileKind kind,
                          std::optional<std::string> group = std::nullopt) {
        return testing::clutterPhoto(home, relative, colour, kind, std::move(group));
    }

    // Shows the report on a screen the size of the window's page, loads the badges and
    // saves the picture.
    std::unique_ptr<kit::testing::Stage> show(const ClutterReport& report, const std::string& name,
                                              bool loadBadges = true) {
        // The report and the review state are in place before the view is built, so it starts out
        // with its final content.
        vm->setReport(report);
        vm->setState(ClutterState::review());
        auto stage = std::make_unique<kit::testing::Stage>(QSize(1248, 780), ThemeColor::clutter);
        // The view takes the banner settings as it is built, so a test that changes them must do
        // so before calling show(). Each call also points review at the new view, and pointers to
        // cards or badges of an earlier one must not be kept.
        review = new ClutterReviewView(vm, *fake.scheduler, banner, stage.get());
        review->resize(stage->size());
        stage->show();
        settleClutter();
        // Badges ask for their pictures once they are on screen, so the loads are queued by the
        // time the stage has settled. Draining runs them, and settling again lets the results
        // reach the badges before the picture is saved.
        if (loadBadges) {
            fake.scheduler->drain();
            settleClutter();
        }
        savePicture(*stage, name);
        return stage;
    }

    brivane::testing::ScopedHome home;
    FakeClutter fake;
    // Made from fake, so fake has to be declared before it.
    std::shared_ptr<ClutterViewModel> vm = fake.make();
    ClutterReviewBanner banner;
    ClutterReviewView* review = nullptr;
};

TEST_F(ReviewTest, AnEmptyReportShowsEveryCardEmpty) {
    auto stage = show(ClutterReport::empty(), "clutter_review_empty");
    EXPECT_FALSE(review->viewAllButton()->isEnabled());
    ASSERT_EQ(review->cards().size(), 4u);
    for (ClutterReviewCard* card : review->cards()) {
        EXPECT_FALSE(card->checkButton()->isEnabled());
        EXPECT_TRUE(card->badges().empty());
        // An empty card has one glyph in place of file badges, drawn at three quarters strength.
        EXPECT_EQ(card->findChildren<ClutterGlyphBadge*>().size(), 1u);
        EXPECT_EQ(card->findChild<ClutterGlyphBadge*>()->opacity(), 0.75);
    }
    // The grid follows the page: the reader is the page less 44 at each side, and the
    // grid is the reader less 88 again: 0.34 x (1248 - 88 - 88).
    const ClutterReviewCard* duplicates = review->card(ClutterManagerCategory::duplicates);
    const ClutterReviewCard* similar = review->card(ClutterManagerCategory::similarImages);
    // 0.34 x 1072 is 364.48, which comes to 364 whole pixels.
    EXPECT_EQ(duplicates->width(), 364);
    EXPECT_EQ(duplicates->y(), similar->y());
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a card at x 0 and
    // 364 wide ends at 363, and with its neighbour at 380 the gap is 380 - 363 - 1 = 16.
    EXPECT_EQ(similar->x() - duplicates->geometry().right() - 1, 16);
}

TEST_F(ReviewTest, TheDuplicatesFanForOneToFourFiles) {
    const std::vector<QColor> colours = {QColor(60, 120, 200), QColor(200, 90, 60),
                                         QColor(70, 160, 90), QColor(150, 80, 170)};
    ClutterReport report;
    // The report grows from pass to pass: the files of earlier passes stay in it, all in group
    // "g", so pass 3 shows three copies of one group.
    for (std::size_t count = 1; count <= 4; ++count) {
        report.duplicates.push_back(photo("Pictures/copy" + std::to_string(count) + ".png",
                                          colours[count - 1], ClutterFileKind::duplicate, "g"));
        auto stage = show(report, "clutter_review_duplicates_" + std::to_string(count));
        const auto badges = review->card(ClutterManagerCategory::duplicates)->badges();
        // The fan stops at three: counts of 1, 2, 3 and 4 give 1, 2, 3 and 3 badges, so the fourth
        // file adds none.
        ASSERT_EQ(badges.size(), std::min<std::size_t>(count, 3));
        for (BadgePicture* badge : badges) {
            EXPECT_TRUE(badge->hasImage());
            EXPECT_TRUE(badge->usesPhotoPreview());
        }
        EXPECT_TRUE(review->card(ClutterManagerCategory::duplicates)->checkButton()->isEnabled());
    }
}

TEST_F(ReviewTest, BadgesLoadingAsPhotosAndAsIcons) {
    ClutterReport report;
    // Five photos, more than the card shows, with one capital extension among the first three so
    // that it gets a badge.
    report.similarImages = {
        photo("Pictures/a.png", QColor(40, 90, 160), ClutterFileKind::similarImage, "s"),
        photo("Pictures/b.PNG", QColor(160, 110, 40), ClutterFileKind::similarImage, "s"),
        photo("Pictures/c.png", QColor(40, 140, 110), ClutterFileKind::similarImage, "s"),
        photo("Pictures/d.png", QColor(90, 90, 90), ClutterFileKind::similarImage, "s"),
        photo("Pictures/e.png", QColor(90, 30, 30), ClutterFileKind::similarImage, "s")};
    report.downloads = {
        clutterFinding(home, "Downloads/setup.zip", 52000, ClutterFileKind::download),
        clutterFinding(home, "Downloads/more.zip", 1000, ClutterFileKind::download)};
    report.largeOldFiles = {
        clutterFinding(home, "Movies/old.mov", 800000, ClutterFileKind::largeOld),
        clutterFinding(home, "Documents/broken.png", 300, ClutterFileKind::largeOld)};
    report.duplicates = {
        clutterFinding(home, "Downloads/x.pdf", 4000, ClutterFileKind::duplicate, "g"),
        clutterFinding(home, "Documents/x.pdf", 4000, ClutterFileKind::duplicate, "g")};

    // Before the loads finish, every badge shows its kind symbol.
    auto loading = show(report, "clutter_review_badges_loading", false);
    for (ClutterReviewCard* card : review->cards()) {
        for (BadgePicture* badge : card->badges())
            EXPECT_FALSE(badge->hasImage());
    }
    // Three of five similar photos, 52 wide and 9 apart; one download only.
    const auto similar =
        review->card(ClutterManagerCategory::similarImages)->findChildren<ClutterFileIconBadge*>();
    // The report holds five photos and two downloads, so both this count and the single download
    // badge below show a card stopping at its own limit.
    ASSERT_EQ(similar.size(), 3u);
    EXPECT_EQ(similar[0]->width(), 52);
    EXPECT_EQ(similar[1]->x() - similar[0]->geometry().right() - 1, 9);
    EXPECT_EQ(review->card(ClutterManagerCategory::downloads)->badges().size(), 1u);
    // The first stage goes, and its view with it, before the second is built. From here until
    // show() returns, review points at nothing usable.
    loading.reset();

    auto loaded = show(report, "clutter_review_badges_loaded");
    const auto photos = review->card(ClutterManagerCategory::similarImages)->badges();
    for (BadgePicture* badge : photos) {
        EXPECT_TRUE(badge->hasImage());
        EXPECT_TRUE(badge->usesPhotoPreview());  // the capital extension counts too
    }
    const auto large = review->card(ClutterManagerCategory::largeOldFiles)->badges();
    // The first badge is the movie and the second the broken PNG. Both end up with an image, but
    // only the PNG has the photo look, so the look does not depend on the file decoding.
    ASSERT_EQ(large.size(), 2u);
    EXPECT_TRUE(large[0]->hasImage());  // the icon
    EXPECT_FALSE(large[0]->usesPhotoPreview());
    // A PNG that does not decode shows its icon in the photo look.
    EXPECT_TRUE(large[1]->hasImage());
    EXPECT_TRUE(large[1]->usesPhotoPreview());
    EXPECT_EQ(review->card(ClutterManagerCategory::duplicates)->badges().size(), 2u);
}

TEST_F(ReviewTest, ALoadThatFinishesAfterTheBadgeWentIsDropped) {
    ClutterReport report;
    report.downloads = {
        clutterFinding(home, "Downloads/setup.zip", 52000, ClutterFileKind::download)};
    auto stage = show(report, "clutter_review_one_download", false);
    // Hiding and showing the stage does not rebuild the view, so this one badge can be followed
    // through both loads.
    BadgePicture* badge = review->card(ClutterManagerCategory::downloads)->badges().front();
    // Counts the badge's change signals. A late result that got through would make it 1 at the
    // first check, while the badge is still hidden.
    int changes = 0;
    QObject::connect(badge, &BadgePicture::changed, [&] { ++changes; });
    stage->hide();  // the badge leaves the screen with its load under way
    fake.scheduler->drain();
    settleClutter();
    // Both are checked: no signal was sent, and no picture was stored silently either.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(badge->hasImage());
    stage->show();  // and loads again when it comes back
    fake.scheduler->drain();
    settleClutter();
    // Exactly one change: the second load arrived, and the dropped one did not turn up beside it.
    EXPECT_EQ(changes, 1);
}

TEST_F(ReviewTest, ChecksOpenTheirCategoryAndTheKeyboardReachesEveryEnabledButton) {
    ClutterReport report;
    report.downloads = {
        clutterFinding(home, "Downloads/setup.zip", 52000, ClutterFileKind::download)};
    report.largeOldFiles = {
        clutterFinding(home, "Movies/old.mov", 800000, ClutterFileKind::largeOld)};
    auto stage = show(report, "clutter_review_two_cards");
    std::vector<QWidget*> reached;
    review->restartButton()->setFocus();
    // Focus is noted before each Tab, so the first entry is the restart button itself. There are
    // four stops, and six rounds go past the end to show that Tab wraps to the start.
    for (int i = 0; i < 6; ++i) {
        reached.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Duplicates and similar images have no findings, so their Check buttons are disabled and Tab
    // passes over them.
    const std::vector<QWidget*> expected = {
        review->restartButton(),
        review->viewAllButton(),
        review->card(ClutterManagerCategory::largeOldFiles)->checkButton(),
        review->card(ClutterManagerCategory::downloads)->checkButton(),
        review->restartButton(),
        review->viewAllButton()};
    EXPECT_EQ(reached, expected);

    // A pressed Check is drawn at 0.7 and at 1 again once released; one that cannot act
    // (an empty card's) at half strength, never pressed, without the pointing hand.
    ClutterSecondaryButton* check = review->card(ClutterManagerCategory::downloads)->checkButton();
    QTest::mousePress(check, Qt::LeftButton);
    EXPECT_EQ(check->drawnOpacity(), 0.7);
    // Press and release together make a full click, so this also opens the manager; it is closed
    // again below before the next steps.
    QTest::mouseRelease(check, Qt::LeftButton);
    EXPECT_EQ(check->drawnOpacity(), 1.0);
    EXPECT_EQ(check->cursor().shape(), Qt::PointingHandCursor);
    vm->closeManager();
    ClutterSecondaryButton* empty = review->card(ClutterManagerCategory::duplicates)->checkButton();
    ASSERT_FALSE(empty->isEnabled());
    EXPECT_EQ(empty->drawnOpacity(), 0.5);
    // A disabled button takes no press, so its opacity must stay at 0.5 and not change to the 0.7
    // of a pressed one.
    QTest::mousePress(empty, Qt::LeftButton);
    EXPECT_EQ(empty->drawnOpacity(), 0.5);
    QTest::mouseRelease(empty, Qt::LeftButton);
    EXPECT_EQ(empty->cursor().shape(), Qt::ArrowCursor);

    // Space on a focused Check opens the manager on its category.
    review->card(ClutterManagerCategory::downloads)->checkButton()->setFocus();
    // Space goes to whichever widget has the focus, so this checks the focus as well as the
    // button's answer to the key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(vm->managerCategory(), ClutterManagerCategory::downloads);
    vm->closeManager();
    QTest::mouseClick(review->viewAllButton(), Qt::LeftButton);
    // The manager was last open on downloads, yet View all lands on large and old files, so the
    // earlier category does not carry over.
    EXPECT_EQ(vm->managerCategory(), ClutterManagerCategory::largeOldFiles);
    vm->closeManager();
    QTest::mouseClick(review->restartButton(), Qt::LeftButton);
    // The click brings up the confirmation, and the test goes no further than that.
    EXPECT_TRUE(vm->isRestartConfirmationPresented());
}

TEST_F(ReviewTest, TheAccessBannerStandsBetweenTheTopBarAndTheHeadline) {
    home.dir().mkdir("Library/Safari");
    platform::ScopedPrivacyGate gate(std::make_shared<shell::testing::GuardingGate>());
    shell::testing::FakeAccess access;
    *access.granted = true;
    PermissionManager permissions(access.check());
    ClutterReport report;
    report.downloads = {
        clutterFinding(home, "Downloads/setup.zip", 52000, ClutterFileKind::download)};
    // Access is granted in both cases, so only the forced flag decides whether the strip shows.
    struct Case {
        bool forced;
        bool shown;
        const char* picture;
    };
    for (const Case& c : {Case{true, true, "clutter_review_fda_banner"},
                          Case{false, false, "clutter_review_access_granted"}}) {
        SCOPED_TRACE(c.picture);
        // Set before show(), because the view built there reads it.
        banner = {&permissions, c.forced};
        auto stage = show(report, c.picture);
        auto* strip = review->accessBanner();
        ASSERT_NE(strip, nullptr);
        // The strip exists in both cases, so its own flag is asked, not whether the widget is
        // there.
        EXPECT_EQ(strip->isStripShown(), c.shown);
        auto* headline = review->findChild<QWidget*>(QStringLiteral("clutterHeadline"));
        ASSERT_NE(headline, nullptr);
        if (c.shown) {
            // 34 of top bar, the banner at most 760 wide, 8 under it, 10 before the headline.
            EXPECT_EQ(strip->y(), 34);
            EXPECT_LE(strip->width(), 760);
            // bottom() is the strip's last pixel, so 1 is added to get past it. A strip 50 high at
            // y 34 has its bottom at 83, and the headline then starts at 83 + 1 + 8 + 10 = 102.
            EXPECT_EQ(headline->y(), strip->geometry().bottom() + 1 + 8 + 10);
        } else {
            // Without the strip, the 8 under it goes too, and the headline moves up to 44.
            EXPECT_EQ(headline->y(), 34 + 10);
        }
    }
}

TEST_F(ReviewTest, TheSmallCardsWrapTheirTextsRatherThanCutThem) {
    ClutterReport report;
    report.largeOldFiles = {
        clutterFinding(home, "Movies/old.mov", 800000, ClutterFileKind::largeOld),
        clutterFinding(home, "Movies/older.mov", 900000, ClutterFileKind::largeOld)};
    report.downloads = {
        clutterFinding(home, "Downloads/setup.zip", 52000, ClutterFileKind::download)};
    report.similarImages = {
        clutterFinding(home, "Pictures/a.png", 100, ClutterFileKind::similarImage, "s"),
        clutterFinding(home, "Pictures/b.png", 100, ClutterFileKind::similarImage, "s")};
    // The page of the default window, and of a 1440 x 900 one.
    for (const QSize page : {QSize(1248, 780), QSize(1368, 860)}) {
        SCOPED_TRACE(page.width());
        // Does by hand what show() does, as show() has one fixed page size and this test needs
        // two.
        vm->setReport(report);
        vm->setState(ClutterState::review());
        kit::testing::Stage stage(page, ThemeColor::clutter);
        review = new ClutterReviewView(vm, *fake.scheduler, banner, &stage);
        review->resize(page);
        stage.show();
        settleClutter();
        for (const auto category :
             {ClutterManagerCategory::largeOldFiles, ClutterManagerCategory::downloads,
              ClutterManagerCategory::similarImages}) {
            SCOPED_TRACE(category.title());
            const ClutterReviewCard* card = review->card(category);
            // The large & old subtitle needs four lines beside its two badges at our fonts:
            // it takes them in the room above Check rather than end on a cut line.
            const std::vector<QStringList> whole = {card->titleLines(), card->subtitleLines()};
            // Titles and subtitles are held to the same rule: at least one line, and a last line
            // that does not end in an ellipsis (U+2026), the mark of text cut short.
            for (const QStringList& lines : whole) {
                ASSERT_FALSE(lines.isEmpty());
                EXPECT_FALSE(lines.last().endsWith(QChar(0x2026))) << lines.join('|').toStdString();
            }
            // Nothing runs into the Check button.
            auto* subtitle = card->findChild<QWidget*>(QStringLiteral("cardSubtitle"));
            EXPECT_FALSE(subtitle->geometry().intersects(card->checkButton()->geometry()));
            // Keeps the subtitle clear of the card's lower edge: on a card 200 high its last pixel
            // may be at 182 at most.
            EXPECT_LE(subtitle->geometry().bottom(), card->height() - 18);
            // A subtitle cut short reads whole where the pointer rests on it.
            const bool cut = card->subtitleLines().last().endsWith(QChar(0x2026));
            // The tooltip and the cut go together both ways: a subtitle shown whole has no
            // tooltip, and a cut one must have one.
            EXPECT_EQ(subtitle->toolTip().isEmpty(), !cut);
            if (cut) {
                EXPECT_TRUE(subtitle->toolTip().contains(QStringLiteral("no longer need")))
                    << subtitle->toolTip().toStdString();
            }
        }
        // The width is part of the name, so the pass at 1368 does not overwrite the picture from
        // the pass at 1248.
        savePicture(stage, "clutter_review_small_cards_" + std::to_string(page.width()));
    }
}

}  // namespace
}  // namespace brivane::clutter_ui
