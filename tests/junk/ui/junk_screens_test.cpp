// The junk pages as real widgets over the real view model, its outside world replaced by
// doubles, on the frozen frame clock, with a picture of each state among the artifacts.
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <future>
#include <thread>

#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/symbols.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/junk_cleanup_view.h"
#include "junk/ui/junk_execution_view.h"
#include "junk/ui/junk_review_cards.h"
#include "junk/ui/junk_review_view.h"
#include "junk/ui/junk_scan_pages.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk/viewmodel/junk_cleanup_pages.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_review_controller.h"
#include "junk/viewmodel/junk_test_support.h"
#include "junk_ui_test_support.h"
#include "scan/byte_count_format.h"
#include "scan/cancellation_error.h"
#include "support/temp_dir.h"

namespace brivane::junk::ui {
namespace {

using namespace std::chrono_literals;
using Category = JunkCleanupManagerCategory;
using Screen = JunkCleanupScreen;
using brivane::testing::junkGroup;
using brivane::testing::junkLeaf;
using testing::settle;

// Decimal megabytes, so the sums below read straight into the texts on screen: 6,381 MB is shown
// as "6.4 GB" and 250 MB as "250 MB".
constexpr std::int64_t MB = 1'000'000;

// The findings of a typical scan: every category with something in it.
ScanEngineResult typicalFindings() {
    // Tests reach into these roots by position: rootNodes[1] is Trash and rootNodes[2] is Mail
    // Attachments, so a new root belongs at the end. The last argument of each leaf but the ones
    // with a path is whether it starts selected, which decides whether a card offers Clean.
    ScanEngineResult result = brivane::testing::resultWith({
        junkGroup("System Junk",
                  {junkGroup("User Caches", {junkLeaf("com.apple.Safari", 1200 * MB, true),
                                             junkLeaf("Google", 300 * MB, true),
                                             junkLeaf("Chat", 45 * MB, false)}),
                   junkGroup("Logs", {junkLeaf("old.log", 2 * MB, true)}),
                   junkGroup("Xcode", {junkLeaf("DerivedData", 3500 * MB, true),
                                       junkLeaf("Archives", 1000 * MB, false)}),
                   junkGroup("Universal Binaries", {junkLeaf("Tool.app", 80 * MB, false)})}),
        junkGroup("Trash", {junkLeaf("old.zip", 250 * MB, true)}),
        junkGroup("Mail Attachments", {junkLeaf("invoice.pdf", 4 * MB, false)}),
    });
    // Set by hand and has to follow the leaves: 1,547 MB of caches and logs, 4,500 of Xcode, 80 of
    // binaries, 250 of Trash and 4 of mail make 6,381. Selected and unselected leaves both count
    // here.
    result.totalSize = 6381 * MB;
    return result;
}

// Holds one view model on virtual time and builds the widgets on first use. A test drives the
// model, calls settle to let work and animation finish, then reads the page through page(). What
// the scan double does is set through the engine fields.
class JunkScreensTest : public ::testing::Test {
  protected:
    // The application has to exist before any widget does. With the frame clock frozen, springs
    // and transitions move when a test advances the clock, not with real time, so half-finished
    // animations can be checked by number.
    JunkScreensTest() {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
        auto services = brivane::testing::quietServices(scheduler_);
        // The fields are read when the scan runs, not when the model is created, so a test can
        // still choose a result, failure or gate after the constructor. The token is ignored: a
        // cancelled scan still returns engineResult_, which is how a stopped scan with findings is
        // made.
        services.runFullScan = [this](const ScanProgress& progress,
                                      const std::shared_ptr<ScanCancellationToken>&) {
            // With a gate set, the scan reports its path, signals that it has done so, and then
            // blocks until engineRelease_ is fulfilled. A promise takes one value, so a test can
            // run one gated scan at most.
            if (engineGate_) {
                progress(enginePath_);
                engineEntered_.set_value();
                engineGate_->wait();
            }
            // Thrown in place of a result, so whatever engineResult_ holds never reaches the model
            // when a failure is set.
            if (engineFailure_)
                throw Error(*engineFailure_);
            return engineResult_;
        };
        // A removal that starts anyway finds nothing to remove.
        services.removalEnvironment.fileExists = [](const platform::FileURL&) { return false; };
        // The services are moved into the model here, so each double has to be in place before
        // this line.
        model_ = JunkCleanupViewModel::create(std::move(services));
    }
    // The widgets go first, while the model they show still exists. A blocked worker is then freed
    // in order: the scan is reset, the gate opened, the thread joined. Joining before opening the
    // gate would wait forever, and destroying a thread that is still joinable ends the process.
    ~JunkScreensTest() override {
        stage_.reset();
        if (worker_.joinable()) {
            model_->resetScan();
            scheduler_->runUntilIdle();
            engineRelease_.set_value();
            worker_.join();
        }
        kit::FrameClock::shared().unfreeze();
    }

    // The junk root on a stage the size of the window's page area.
    JunkCleanupView& root() {
        // Built on the first call and kept after that, so a test may prepare the model before any
        // page exists. The stage is the parent of the root and deletes it.
        if (!stage_) {
            stage_ = std::make_unique<testing::Stage>(QSize(1248, 760));
            root_ = new JunkCleanupView(model_, nullptr, stage_.get());
            root_->setGeometry(stage_->rect());
            stage_->show();
            settle(scheduler_.get());
        }
        return *root_;
    }
    template <class Page>
    Page* page() {
        // Gives null when the page showing is of another type, so a test that asserts on the
        // pointer also checks which page it is on. It goes through root(), so it builds the stage
        // if needed.
        return qobject_cast<Page*>(root().currentPage());
    }
    void review(ScanEngineResult result) {
        // Hands the result to the model directly, with no scan run. It does not build the stage,
        // so a test that takes a picture next has to call root() or page() first.
        model_->adoptScanResult(std::move(result));
        settle(scheduler_.get());
    }
    // A scan that ends on its own: in review, stopped by the user, or failed.
    void finishScan(ScanEngineResult result, bool stop, std::optional<std::string> failure = {}) {
        // Both fields are overwritten on each call, so a failure from an earlier case does not
        // leak into the next one: leaving out the argument clears it.
        engineResult_ = std::move(result);
        engineFailure_ = std::move(failure);
        // Holding background work keeps the scan from running inside the calls below, which leaves
        // a moment between start and finish in which it can be cancelled.
        scheduler_->setBackgroundHeld(true);
        model_->startScan();
        // startScan leaves the model preparing; this much virtual time puts the engine's job on
        // the held queue. Without it runOneHeldBackground would have no scan to run.
        scheduler_->advance(300ms);
        // The cancel comes after the job is queued and before it runs, so the engine's result
        // arrives at a scan the user has already stopped.
        if (stop)
            model_->cancelScan();
        scheduler_->runOneHeldBackground();
        // Lifted before settling, so that work the finished scan starts in the background is not
        // left waiting.
        scheduler_->setBackgroundHeld(false);
        settle(scheduler_.get());
    }
    // Needs the stage, so root() or page() must have been called earlier in the test.
    std::string picture(const std::string& name) { return testing::savePicture(*stage_, name); }

    // Declared before the scheduler and the model, so it is constructed before them and destroyed
    // after them; the home folder stays in place as long as the model lives.
    brivane::testing::ScopedHome home_;
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<JunkCleanupViewModel> model_;
    std::unique_ptr<testing::Stage> stage_;
    // Owned by stage_ through Qt's parent link, so it must not be used once stage_ has been reset.
    JunkCleanupView* root_ = nullptr;

    ScanEngineResult engineResult_ = ScanEngineResult::empty();
    std::optional<std::string> engineFailure_;
    std::string enginePath_;
    // Empty means the scan runs straight through. When set, it is the shared future of
    // engineRelease_, which the destructor fulfils if a worker is still waiting.
    std::optional<std::shared_future<void>> engineGate_;
    // Fulfilled after the path has been reported, so a test that waits on it knows the progress
    // call has returned.
    std::promise<void> engineEntered_;
    std::promise<void> engineRelease_;
    // Runs the blocked scan in the background of a test; joinable until the destructor has
    // released and joined it.
    std::thread worker_;
};

TEST(JunkScreenSymbols, EverySymbolTheJunkScreensDrawHasAGlyph) {
    testing::application();
    // Names written out by hand: a symbol drawn by a screen but belonging to neither a category
    // nor a landing capability has to be added here to be checked.
    std::vector<std::string_view> names = {"checkmark.seal.fill",
                                           "checkmark.circle.fill",
                                           "doc.fill",
                                           "arrow.counterclockwise",
                                           "exclamationmark.triangle.fill",
                                           "checkmark",
                                           "xmark",
                                           "shield.lefthalf.filled",
                                           "checkmark.seal",
                                           "magnifyingglass"};
    // Categories and capabilities bring their own symbols, so a new one of either is checked
    // without a change to this test.
    for (const Category category : allJunkCleanupManagerCategories())
        names.push_back(categoryGlyphName(category));
    for (const JunkLandingCapability& capability : junkLandingCapabilities())
        names.push_back(capability.symbol);
    for (const std::string_view name : names) {
        EXPECT_TRUE(kit::symbolHasGlyph(name)) << name;
    }
}

TEST_F(JunkScreensTest, AFreshModelShowsTheLandingPage) {
    // Nothing has been scanned or adopted, so the first page built is the landing page.
    EXPECT_EQ(root().screen(), Screen::idle);
    ASSERT_NE(root().currentPage(), nullptr);
    EXPECT_EQ(root().currentPage()->objectName(), QStringLiteral("junkLandingPage"));
    auto* title = root().findChild<QLabel*>(QStringLiteral("dashboardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Junk Cleanup"));
    picture("landing");
}

TEST_F(JunkScreensTest, ScanningShowsTheHomeFolderUntilAPathArrivesThenElidesItInTheMiddle) {
    // Held so that the model stays in its preparing state, where no path has been reported yet and
    // the page falls back to the home folder.
    scheduler_->setBackgroundHeld(true);
    model_->startScan();
    settle(scheduler_.get());
    ASSERT_EQ(model_->state(), JunkCleanupState::preparing());
    auto* scanning = page<JunkCleanupScanningView>();
    ASSERT_NE(scanning, nullptr);
    // pathText is the whole path and the label's text is what is drawn. The two agree here because
    // the home path is short enough to fit; further down they differ.
    EXPECT_EQ(scanning->pathText().toStdString(), home_.path());
    EXPECT_EQ(scanning->pathLabel()->text().toStdString(), home_.path());
    picture("scanning_preparing");

    // A path of 300 characters stays on one line, cut in the middle, within 760.
    std::string longPath = home_.path() + "/Library/Caches";
    // Each round adds 21 characters until there are at least 300, so the resize that follows cuts
    // the string to length and does not pad it.
    while (longPath.size() < 300)
        longPath += "/deeply-nested-folder";
    longPath.resize(300);
    enginePath_ = longPath;
    std::promise<void> release;
    engineRelease_ = std::move(release);
    // The gate is set before virtual time moves on, so the job finds it when it runs. From here
    // the scan cannot finish until engineRelease_ is fulfilled, which happens in the fixture's
    // destructor.
    engineGate_ = engineRelease_.get_future().share();
    scheduler_->advance(300ms);
    // Must stop the test here if it fails: with no job queued the thread would have nothing to
    // run, engineEntered_ would never be fulfilled and the wait below would hang.
    ASSERT_EQ(scheduler_->heldBackgroundCount(), 1u);
    // On its own thread because the job blocks at the gate; run on the test's thread it would stop
    // the test before the page could be looked at.
    worker_ = std::thread([this] { scheduler_->runOneHeldBackground(); });
    engineEntered_.get_future().wait();
    // The path was reported from the worker thread. Virtual time has to move on before the model
    // shows it, so the checks come after this and the settle.
    scheduler_->advance(40ms);
    settle(scheduler_.get());
    ASSERT_EQ(model_->currentDisplayPath(), longPath);
    EXPECT_EQ(root().currentPage(), scanning) << "the same page follows the path";
    EXPECT_EQ(scanning->pathText().toStdString(), longPath);
    const QString shown = scanning->pathLabel()->text();
    const QString full = QString::fromStdString(longPath);
    // An ellipsis in the text together with the start and the end of the path means the cut is in
    // the middle. Ten and five characters are a low bar on purpose of the check, since how many
    // fit depends on the font.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(full.left(10)));
    EXPECT_TRUE(shown.endsWith(full.right(5)));
    EXPECT_LE(scanning->pathLabel()->fontMetrics().horizontalAdvance(shown), 760);
    picture("scanning_long_path");
}

TEST_F(JunkScreensTest, ReviewHeadlinesSubtitlesAndViewAllForEachOutcome) {
    // The cases get to the review in different ways, by adopting a result or by running a scan to
    // its end, so each carries a function and not just a result.
    struct Case {
        std::string name;
        std::function<void()> reach;
        std::string headline;
        bool stopped;
        bool viewAll;
    };
    // The functions below capture this by reference, so it has to live as long as the cases; each
    // call takes its own copy.
    ScanEngineResult empty = ScanEngineResult::empty();
    // A stopped scan with findings keeps the ordinary headline and adds the subtitle, while one
    // without says "No results" in place of "No junk files need cleaning." A failure replaces the
    // headline even though findings were set, because the engine throws before it can return them.
    const std::vector<Case> cases = {
        {"review_found", [&] { review(typicalFindings()); }, "Your Mac has 6.4 GB of junk files.",
         false, true},
        {"review_empty", [&] { review(empty); }, "No junk files need cleaning.", false, false},
        {"review_stopped_empty", [&] { finishScan(empty, true); }, "No results", true, false},
        {"review_stopped_found", [&] { finishScan(typicalFindings(), true); },
         "Your Mac has 6.4 GB of junk files.", true, true},
        {"review_failed", [&] { finishScan(typicalFindings(), false, "The disk went away."); },
         "Junk scan did not finish.\nThe disk went away.", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model and one stage, so each begins again from the reset state;
        // without this a headline could be left over from the case before.
        model_->resetScan();
        root();
        settle(scheduler_.get());
        c.reach();
        auto* reviewPage = page<JunkCleanupReviewView>();
        ASSERT_NE(reviewPage, nullptr);
        EXPECT_EQ(reviewPage->headline()->text().toStdString(), c.headline);
        EXPECT_EQ(reviewPage->subtitle()->isVisible(), c.stopped);
        EXPECT_EQ(reviewPage->viewAllButton()->isEnabled(), c.viewAll);
        picture(c.name);
    }
}

// A scan that could not read everything says so under its headline, found something or
// not, and one that read everything shows no such note.
TEST_F(JunkScreensTest, TheReviewSaysHowManyFoldersTheScanCouldNotRead) {
    using platform::FolderTreeWalkEnd;
    // Takes the result by value and stamps on it how the folder walk ended and how many folders it
    // could not read, leaving the findings as they are.
    const auto partial = [](ScanEngineResult result, platform::FolderTreeWalkResult read) {
        result.read = read;
        return result;
    };
    struct Case {
        std::string name;
        ScanEngineResult result;
        std::string headline;
        std::optional<std::string> note;
    };
    // The count decides the wording: 12 gives "folders" and "them", 1 gives "folder" and "it".
    // With nothing found the headline changes as well, because "No junk files need cleaning."
    // would claim more than the scan saw. The last case has no unread folders and expects the note
    // to be hidden.
    const std::vector<Case> cases = {
        {"review_found_unreadable_folders",
         partial(typicalFindings(), {FolderTreeWalkEnd::outOfDescriptors, 12}),
         "Your Mac has 6.4 GB of junk files.",
         "12 folders could not be read; junk in them is not counted."},
        {"review_empty_unreadable_folders",
         partial(ScanEngineResult::empty(), {FolderTreeWalkEnd::outOfDescriptors, 1}),
         "No junk files found in the folders that could be read.",
         "1 folder could not be read; junk in it is not counted."},
        {"review_found_read_whole", typicalFindings(), "Your Mac has 6.4 GB of junk files.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_->resetScan();
        root();
        review(c.result);
        auto* reviewPage = page<JunkCleanupReviewView>();
        ASSERT_NE(reviewPage, nullptr);
        EXPECT_EQ(reviewPage->headline()->text().toStdString(), c.headline);
        EXPECT_EQ(reviewPage->unreadNote()->isVisible(), c.note.has_value());
        if (c.note) {
            EXPECT_EQ(reviewPage->unreadNote()->text().toStdString(), *c.note);
            // Below the headline and above View All, inside the page.
            const QRect note = reviewPage->unreadNote()->geometry();
            EXPECT_GE(note.top(), reviewPage->headline()->geometry().bottom());
            EXPECT_LE(note.bottom(), reviewPage->viewAllButton()->geometry().top());
            // The label wraps, so it has to be at least as tall as its text needs at this width; a
            // shorter one would cut off the last line.
            EXPECT_GE(note.height(), reviewPage->unreadNote()->heightForWidth(note.width()));
        }
        picture(c.name);
    }
}

TEST_F(JunkScreensTest, TheHeadlineCountsWhatItsCardsCount) {
    // The engine's total is what is selected by default; the cards count every finding.
    ScanEngineResult findings = typicalFindings();
    // The selected leaves alone: 1,200 + 300 + 2 + 3,500 + 250 = 5,252 MB. A headline built from
    // this would read about 5.3 GB, so it cannot be mistaken for the cards' 6.4 GB.
    findings.totalSize = 5252 * MB;
    // Taking out the 4 MB of mail leaves 6,381 - 4 = 6,377 MB, which is what the four cards below
    // add up to.
    findings.rootNodes[2] = junkGroup("Mail Attachments", {});
    review(findings);
    auto* reviewPage = page<JunkCleanupReviewView>();
    ASSERT_NE(reviewPage, nullptr);
    // The figure each card shows, read off its title.
    const auto figureOf = [](const QWidget& card) -> std::string {
        // The first label that starts with "Found " is taken as the title. A card without one
        // gives an empty string, which matches none of the expected figures.
        for (const QLabel* label : card.findChildren<QLabel*>()) {
            const std::string text = label->text().toStdString();
            if (!text.starts_with("Found "))
                continue;
            // "Found 1.5 GB of System Junk": the number and its unit.
            const std::size_t unit = text.find(' ', 6);
            // Position 6 is just past "Found ". In "Found 1.5 GB of System Junk" the next space is
            // at 9 and the one after it at 12, so 12 - 6 = 6 characters are taken: "1.5 GB".
            return text.substr(6, text.find(' ', unit + 1) - 6);
        }
        return {};
    };
    struct Card {
        const QWidget* widget;
        Category category;
        std::string figure;
    };
    // The figures are rounded: System Junk is 1,200 + 300 + 45 + 2 = 1,547 MB and Xcode 3,500 +
    // 1,000 = 4,500 MB, unselected items included.
    const std::vector<Card> cards = {
        {reviewPage->systemCard(), Category::systemJunk, "1.5 GB"},
        {reviewPage->trashCard(), Category::trashBins, "250 MB"},
        {reviewPage->binariesCard(), Category::universalBinaries, "80 MB"},
        {reviewPage->xcodeCard(), Category::xcodeJunk, "4.5 GB"},
    };
    std::int64_t cardTotal = 0;
    for (const Card& card : cards) {
        EXPECT_EQ(figureOf(*card.widget), card.figure);
        EXPECT_EQ(formatByteCount(model_->categoryTotalSize(card.category)), card.figure);
        cardTotal += model_->categoryTotalSize(card.category);
    }
    // Added up in bytes and not from the rounded figures, which would come to 6.33 GB and lose the
    // difference.
    EXPECT_EQ(cardTotal, 6377 * MB);
    EXPECT_EQ(reviewPage->headline()->text().toStdString(),
              "Your Mac has " + formatByteCount(cardTotal) + " of junk files.");
    picture("review_headline_matches_cards");
}

TEST_F(JunkScreensTest, CardsShowTheirSizesAndCleanOnlyWithASelection) {
    review(typicalFindings());
    auto* reviewPage = page<JunkCleanupReviewView>();
    ASSERT_NE(reviewPage, nullptr);
    // System Junk: 1,200 + 300 + 45 + 2 MB, three selected.
    JunkSystemCard* system = reviewPage->systemCard();
    // Check depends on something having been found and Clean on something being selected, so the
    // two are tested apart from each other.
    EXPECT_TRUE(system->checkButton()->isEnabled());
    EXPECT_TRUE(system->cleanButton()->isVisible());
    EXPECT_TRUE(reviewPage->trashCard()->cleanButton()->isVisible());
    testing::savePictureOf(*stage_, *system, "card_system_found");
    testing::savePictureOf(*stage_, *reviewPage->trashCard(), "card_trash_found");
    testing::savePictureOf(*stage_, *reviewPage->xcodeCard(), "card_small_found");

    // 0 B in System Junk with a selected item: the empty texts, Check off, Clean there.
    ScanEngineResult zero = brivane::testing::resultWith(
        {junkGroup("System Junk", {junkGroup("Caches", {junkLeaf("empty.cache", 0, true)})}),
         junkGroup("Trash", {})});
    review(zero);
    // Looked up again after the new result, as the page and its cards may have been replaced and
    // the earlier pointers are then no longer valid.
    reviewPage = page<JunkCleanupReviewView>();
    ASSERT_NE(reviewPage, nullptr);
    system = reviewPage->systemCard();
    EXPECT_FALSE(system->checkButton()->isEnabled());
    // An item of 0 B that is selected still counts as a selection, so Clean shows although the
    // card has no size to report.
    EXPECT_TRUE(system->cleanButton()->isVisible());
    EXPECT_FALSE(reviewPage->trashCard()->cleanButton()->isVisible());
    EXPECT_FALSE(reviewPage->trashCard()->checkButton()->isEnabled());
    testing::savePictureOf(*stage_, *system, "card_system_zero_selected");
    testing::savePictureOf(*stage_, *reviewPage->trashCard(), "card_trash_empty");
    testing::savePictureOf(*stage_, *reviewPage->xcodeCard(), "card_small_empty");
}

// The brightest pixel of `widget` as the stage shows it, 0 to 255.
int brightestOn(QWidget& stage, QWidget& widget) {
    // Grabbed from the stage and not from the widget, so a hidden button gives the card behind it.
    // The widget has to be a descendant of the stage for mapTo to work, and keep its place in the
    // layout while hidden.
    const QImage image =
        stage.grab(QRect(widget.mapTo(&stage, QPoint(0, 0)), widget.size())).toImage();
    // Stays 0 if the image has no pixels, so an empty grab reads as black.
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    return brightest;
}

// A card with nothing to check shows no Check: a faint one still reads as live and its
// label cannot be read, while the card's title already says nothing was found. The button
// keeps its room, so the card does not change shape; with something found it is back,
// full strength and with the pointing hand.
TEST_F(JunkScreensTest, ACardWithNothingToCheckShowsNoCheckButKeepsItsRoom) {
    review(brivane::testing::resultWith({junkGroup("Trash", {})}));
    auto* reviewPage = page<JunkCleanupReviewView>();
    ASSERT_NE(reviewPage, nullptr);
    JunkButton* check = reviewPage->trashCard()->checkButton();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(check->isVisible());
    // The layout keeps the button's space while it is hidden. This also gives brightestOn an area
    // to look at on the empty card.
    EXPECT_TRUE(check->sizePolicy().retainSizeWhenHidden());
    testing::savePictureOf(*stage_, *reviewPage->trashCard(), "card_trash_nothing_to_check");
    // Kept as the reference for the same spot on the card, so the later comparison does not depend
    // on the card's own colour.
    const int empty = brightestOn(*stage_, *check);

    review(typicalFindings());
    reviewPage = page<JunkCleanupReviewView>();
    check = reviewPage->trashCard()->checkButton();
    EXPECT_TRUE(check->isVisible());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(check->cursor().shape(), Qt::PointingHandCursor);
    // Its label, near white, where the empty card showed only the card.
    EXPECT_GT(brightestOn(*stage_, *check), empty + 60);
}

TEST_F(JunkScreensTest, CleanComesAndGoesWithTheSelectionBySpring) {
    ScanEngineResult result = typicalFindings();
    // The result passed to review is a copy, but its nodes are held by pointer, so selecting
    // through this one changes the very node the page shows.
    ScanNodePtr trash = result.rootNodes[1];
    review(result);
    JunkWideCard* card = page<JunkCleanupReviewView>()->trashCard();
    JunkButton* clean = card->cleanButton();
    ASSERT_TRUE(clean->isVisible());
    (*trash->children())[0]->setIsSelected(false);
    settle(scheduler_.get());
    EXPECT_FALSE(clean->isVisible());
    (*trash->children())[0]->setIsSelected(true);
    // Not settle, which would carry the spring to its end. The scheduler and the event loop
    // deliver the change while the frame clock stands still, so the button is visible but its
    // presence is still at the start, near 0.
    scheduler_->runUntilIdle();
    QApplication::processEvents();
    EXPECT_TRUE(clean->isVisible());
    EXPECT_LT(clean->presence(), 0.01);
    // A tenth of a second leaves the spring part of the way: past 0.2 and short of 1.0, which a
    // button that simply appeared would fail.
    kit::FrameClock::shared().advance(0.1);
    EXPECT_GT(clean->presence(), 0.2);
    EXPECT_LT(clean->presence(), 1.0);
    settle(scheduler_.get());
    EXPECT_NEAR(clean->presence(), 1.0, 1e-3);
}

TEST_F(JunkScreensTest, APageComesByItsTransitionAndIsBuiltAnewEachTime) {
    review(typicalFindings());
    // A QPointer turns null when its object is deleted, so the check below can tell a page that
    // was destroyed from one that was merely hidden.
    QPointer<JunkPage> first = root().currentPage();
    QTest::mouseClick(page<JunkCleanupReviewView>()->trashCard()->checkButton(), Qt::LeftButton);
    EXPECT_EQ(root().screen(), Screen::detail);
    // Checked before settling, while the frozen clock holds the transition at its start; after the
    // settle it has ended and the old page has been deleted.
    EXPECT_TRUE(root().pageStack()->isTransitioning()) << "moving in from the trailing edge";
    settle(scheduler_.get());
    EXPECT_FALSE(root().pageStack()->isTransitioning());
    EXPECT_TRUE(first.isNull()) << "the page that left is gone";
    // The manager sits inside the detail page, so it is searched for below the current page and
    // not through page().
    auto* manager = root().currentPage()->findChild<JunkCleanupManagerView*>();
    ASSERT_NE(manager, nullptr);
    QTest::mouseClick(manager->backButton(), Qt::LeftButton);
    settle(scheduler_.get());
    EXPECT_EQ(root().screen(), Screen::review);
    EXPECT_NE(root().currentPage(), nullptr);
    // Back also clears the chosen category, not just the screen.
    EXPECT_FALSE(model_->managerCategory());
}

JunkFileRemovalReport reportOf(
    int successes, int failures, int protections,
    JunkRemovalTerminationReason reason = JunkRemovalTerminationReason::completed) {
    // Each success frees 2 MB and the estimate is fixed at 64 MB, whatever the counts. So 12
    // successes read "24 MB" on the result page, while a dry run shows the estimate, "64 MB".
    return brivane::testing::removalReport(Category::systemJunk, successes, failures, protections,
                                           reason, 2 * MB, 64 * MB);
}

// Used both as the reason in the report and as the text expected on screen, and long enough to
// need more than one line in the log.
constexpr const char* kRefusal =
    "This item may be in use by a running app or did not pass deletion-boundary safety checks, "
    "so Brivane skipped it.";

JunkFileRemovalReport refusedOnly() {
    // Starts from a report with nothing in it, so the estimate has to be zeroed and the blocked
    // count raised to match the one protection added by hand.
    JunkFileRemovalReport report = reportOf(0, 0, 0);
    report.estimatedRemovedBytes = 0;
    report.protections.push_back({platform::Uuid::random(), "com.example.broken.plist",
                                  "/t/com.example.broken.plist", kRefusal});
    report.blockedCount = 1;
    return report;
}

// Twelve done, of which two someone else had removed first.
JunkFileRemovalReport partlyGone() {
    JunkFileRemovalReport report = reportOf(12, 0, 0);
    // The first two successes stay in the list but free nothing, so the page counts 12 - 2 = 10 as
    // cleaned and 10 x 2 = 20 MB. Being first, they are also rows 0 and 1 of the log.
    for (std::size_t i = 0; i < 2; ++i) {
        report.successes[i].alreadyGone = true;
        report.successes[i].freedBytes = 0;
        report.successes[i].displayName = "gone-" + std::to_string(i);
    }
    return report;
}

// The disk filled up during the run: it stopped short of forty items.
JunkFileRemovalReport diskFullRun() {
    // Items that were never started are counted apart from failures and protections, so they do
    // not appear as "not removed"; the page gives them a line of their own.
    JunkFileRemovalReport report = reportOf(12, 0, 0, JunkRemovalTerminationReason::journalFull);
    report.notAttemptedCount = 40;
    return report;
}

JunkFileRemovalReport unrecordedRun() {
    JunkFileRemovalReport report = reportOf(12, 0, 0);
    // The removal itself completed, so the title stays "Cleanup Complete" and the gap in the
    // journal is told on a second line.
    report.journalComplete = false;
    return report;
}

TEST_F(JunkScreensTest, ExecutionPageRunningAndEveryKindOfResult) {
    // The view is given references to the model and the controller, so both have to outlive it.
    // The stage is declared after the controller and so goes first, taking the view with it.
    // States are presented to the view directly here, with no removal run.
    JunkReviewController controller(*model_);
    testing::Stage stage(QSize(1248, 760));
    auto* view = new JunkExecutionView(
        {*model_, controller, [](const auto&, const std::function<void()>& action) { action(); }},
        &stage);
    view->setGeometry(stage.rect());
    stage.show();
    settle();

    // A total of 0 means the amount of work is not known yet, so the count is hidden and no "0/0"
    // is shown.
    view->present(JunkFileRemovalState::running(Category::systemJunk, 0, 0, ""), false);
    settle();
    EXPECT_EQ(view->runningTitle()->text(), QStringLiteral("Cleaning System Junk\u2026"));
    EXPECT_FALSE(view->countLabel()->isVisible());
    EXPECT_NEAR(view->hero()->finishedAmount(), 0, 1e-9);
    testing::savePicture(stage, "execution_running_total_0");

    // The total comes first and the number done second: 7 and 3 are shown as "3/7".
    view->present(JunkFileRemovalState::running(Category::trashBins, 7, 3, "Old Backups.zip"),
                  false);
    settle();
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("3/7"));
    EXPECT_TRUE(view->countLabel()->isVisible());
    testing::savePicture(stage, "execution_running_3_of_7");

    struct Case {
        std::string name;
        JunkFileRemovalReport report;
        bool dryRun;
        std::string title;
        std::string primary;
        std::string secondary;
    };
    // Failures and protections are added together as "not removed": 3 + 1 = 4. A stopped run of 5
    // shows 5 x 2 = 10 MB. The dry run uses the same report as the first case and differs by its
    // flag alone, which changes the title, the figure and the line below.
    const std::vector<Case> cases = {
        {"execution_clean", reportOf(12, 0, 0), false, "Cleanup Complete", "24 MB of System Junk",
         "Cleaned successfully"},
        {"execution_partial", reportOf(12, 3, 1), false, "Some Items Were Not Removed",
         "24 MB of System Junk", "Cleaned 12, 4 not removed"},
        // One broken preference file the safety checks refused, nothing else.
        {"execution_refused_only", refusedOnly(), false, "Some Items Were Not Removed",
         "0 B of System Junk", "Cleaned 0, 1 not removed"},
        {"execution_journal_incomplete", unrecordedRun(), false, "Cleanup Complete",
         "24 MB of System Junk",
         "Cleaned successfully\nThe cleanup journal could not record all of this run; the disk "
         "may be full."},
        {"execution_stopped", reportOf(5, 0, 0, JunkRemovalTerminationReason::cancelled), false,
         "Stopped", "10 MB of System Junk", "Cleaned 5 before stopping"},
        {"execution_already_gone", partlyGone(), false, "Cleanup Complete", "20 MB of System Junk",
         "Cleaned 10 \u00B7 2 were already gone"},
        {"execution_disk_full", diskFullRun(), false, "Stopped \u00B7 Disk Full",
         "24 MB of System Junk",
         "Cleaned 12 before stopping\nThe disk filled up: 40 items were not started and are still "
         "in place."},
        {"execution_dry_run", reportOf(12, 0, 0), true, "Dry Run \u00B7 Nothing Deleted",
         "64 MB of System Junk", "Dry-run test mode: nothing was actually deleted."},
    };
    // One view takes the cases one after another, so a text left over from the previous result
    // would show up as a mismatch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->present(JunkFileRemovalState::finished(c.report), c.dryRun);
        settle();
        EXPECT_EQ(view->resultTitle()->text().toStdString(), c.title);
        EXPECT_EQ(view->primaryLine()->text().toStdString(), c.primary);
        EXPECT_EQ(view->secondaryLine()->text().toStdString(), c.secondary);
        EXPECT_NEAR(view->hero()->finishedAmount(), 1, 1e-3);
        testing::savePicture(stage, c.name);
    }

    // The log lists 40, 20 and 20 of 100, 30 and 30.
    view->present(JunkFileRemovalState::finished(reportOf(100, 30, 30)), false);
    // Rows are reported while the log is open, so a closed log gives none.
    EXPECT_TRUE(view->logRows().empty());
    QTest::mouseClick(view->viewLogButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(view->showsLog());
    const QStringList rows = view->logRows();
    // 40 + 20 + 20 = 80 rows of the 160 items, in the order successes, failures, protections. Row
    // 39 is the last success, row 40 the first failure and row 79 the twentieth protection.
    ASSERT_EQ(rows.size(), 80);
    EXPECT_EQ(rows[39], QStringLiteral("ok-39"));
    EXPECT_EQ(rows[40], QStringLiteral("bad-0 \u2014 In use"));
    EXPECT_TRUE(rows[79].startsWith(QStringLiteral("kept-19 \u2014 ")));
    EXPECT_EQ(view->viewLogButton()->text(), QStringLiteral("View Log"));
    testing::savePicture(stage, "execution_log_open");

    // Items gone before their turn are named as such in the log.
    view->present(JunkFileRemovalState::finished(partlyGone()), false);
    settle();
    // The log may still be open from the result before, and a click would then close it, so it is
    // clicked just when closed.
    if (!view->showsLog())
        QTest::mouseClick(view->viewLogButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(view->showsLog());
    EXPECT_EQ(view->logRows().at(0),
              QStringLiteral("gone-0 \u2014 Already gone; nothing was removed or freed"));
    // The first success that was really removed: its row is the bare name, with no remark after
    // it.
    EXPECT_EQ(view->logRows().at(2), QStringLiteral("ok-2"));
    testing::savePicture(stage, "execution_log_already_gone");

    // The refusal's reason is shown whole, on as many lines as it takes.
    view->present(JunkFileRemovalState::finished(refusedOnly()), false);
    settle();
    if (!view->showsLog())
        QTest::mouseClick(view->viewLogButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(view->showsLog());
    const auto reasons = view->findChildren<QLabel*>(QStringLiteral("junkExecutionLogReason"));
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_EQ(reasons[0]->text().toStdString(), kRefusal);
    EXPECT_TRUE(reasons[0]->wordWrap());
    EXPECT_GE(reasons[0]->height(), reasons[0]->heightForWidth(reasons[0]->width()));
    // One and a half line heights lies between one line and two, so this proves the text wraps;
    // without it the height check above would pass on a single line too.
    EXPECT_GT(reasons[0]->heightForWidth(reasons[0]->width()),
              reasons[0]->fontMetrics().height() * 3 / 2)
        << "the reason takes more than one line at this width";
    testing::savePicture(stage, "execution_log_whole_reason");

    // A folder moved to the Trash that holds other file systems stays, and its line names
    // every mount, whole.
    const std::string folder = "/home/ana/Library/Caches/com.example.builds";
    const std::string mounted = folder + " holds other file systems mounted at " + folder +
                                "/a/b/disk, " + folder + "/a/b/shared; it was left in place.";
    JunkFileRemovalReport leftInPlace = reportOf(3, 0, 0);
    leftInPlace.failures.push_back(
        {platform::Uuid::random(), "com.example.builds", folder, mounted});
    view->present(JunkFileRemovalState::finished(leftInPlace), false);
    settle();
    if (!view->showsLog())
        QTest::mouseClick(view->viewLogButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(view->showsLog());
    EXPECT_EQ(view->secondaryLine()->text().toStdString(), "Cleaned 3, 1 not removed");
    const auto mountReasons = view->findChildren<QLabel*>(QStringLiteral("junkExecutionLogReason"));
    // Three successes and one failure give one reason, so successes carry none, and the refusal
    // shown by the previous report has been taken away.
    ASSERT_EQ(mountReasons.size(), 1);
    EXPECT_EQ(mountReasons[0]->text().toStdString(), mounted);
    EXPECT_GE(mountReasons[0]->height(), mountReasons[0]->heightForWidth(mountReasons[0]->width()));
    testing::savePicture(stage, "execution_log_mounts_left_in_place");
}

TEST_F(JunkScreensTest, TheFinishedPageTakesNoFramesOnceItsHeroRests) {
    kit::FrameClock& clock = kit::FrameClock::shared();
    JunkReviewController controller(*model_);
    testing::Stage stage(QSize(1248, 760));
    stage.show();
    settle();
    // Taken before the view exists, so that what the view adds to the clock can be told from what
    // was already there.
    const int idle = clock.activeSubscriberCount();
    auto* view = new JunkExecutionView(
        {*model_, controller, [](const auto&, const std::function<void()>& action) { action(); }},
        &stage);
    view->setGeometry(stage.rect());
    view->show();
    view->present(JunkFileRemovalState::running(Category::systemJunk, 7, 3, "Old Backups.zip"),
                  false);
    settle();
    EXPECT_TRUE(view->hero()->isBreathing());
    EXPECT_GT(clock.activeSubscriberCount(), idle);

    // Still moving while the spring carries it to its resting pose, then still.
    view->present(JunkFileRemovalState::finished(reportOf(12, 0, 0)), false);
    // A tenth of a second into the spring the hero is still on its way, so it has to stay
    // subscribed; letting go at once would freeze it in mid-movement.
    clock.advance(0.1);
    EXPECT_TRUE(view->hero()->isBreathing());
    settle();
    // A tighter bound than in the other tests: the hero has to land on its resting pose, not
    // merely come close, before it stops taking frames.
    EXPECT_NEAR(view->hero()->finishedAmount(), 1, 1e-9);
    EXPECT_FALSE(view->hero()->isBreathing());
    // Back to the count from before the view was made, so nothing of the page still asks for
    // frames.
    EXPECT_EQ(clock.activeSubscriberCount(), idle);
    // Running on the real clock, it would not tick at all.
    clock.unfreeze();
    EXPECT_FALSE(clock.isRunning());
    // Frozen again before the test goes on, since the steps below rely on frames coming from
    // settle and not from real time.
    clock.freeze(2000);
    testing::savePicture(stage, "execution_finished_at_rest");

    // A new run breathes again.
    view->present(JunkFileRemovalState::running(Category::trashBins, 2, 1, "evil\u202Egpj.exe"),
                  false);
    settle();
    EXPECT_TRUE(view->hero()->isBreathing());
    // The item in hand is a name from disk: shown with its override spelled out.
    EXPECT_EQ(view->activeNameLabel()->text(), QStringLiteral("evil<U+202E>gpj.exe"));
    EXPECT_GT(clock.activeSubscriberCount(), idle);
}

TEST_F(JunkScreensTest, RestartAlertCancelsOnEscapeAndReturnAndRestartsOnItsButton) {
    review(typicalFindings());
    auto* reviewPage = page<JunkCleanupReviewView>();
    ASSERT_NE(reviewPage, nullptr);
    // Going round twice also shows that the alert can be opened again after it has been cancelled.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QTest::mouseClick(reviewPage->restartButton(), Qt::LeftButton);
        settle(scheduler_.get());
        QMessageBox* alert = root().restartAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Reset the current scan results and restart?"));
        if (key == Qt::Key_Escape)
            testing::savePicture(*alert, "restart_alert");
        QTest::keyClick(alert, static_cast<Qt::Key>(key));
        settle(scheduler_.get());
        EXPECT_FALSE(model_->isRestartConfirmationPresented());
        EXPECT_EQ(model_->state(), JunkCleanupState::review());
        // The alert is gone and not just hidden, so the pointer held above must not be used after
        // this.
        EXPECT_EQ(root().restartAlert(), nullptr);
    }
    QTest::mouseClick(reviewPage->restartButton(), Qt::LeftButton);
    settle(scheduler_.get());
    QMessageBox* alert = root().restartAlert();
    ASSERT_NE(alert, nullptr);
    QAbstractButton* restart = nullptr;
    // Found by its text, because QMessageBox orders its buttons according to the platform.
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("Restart"))
            restart = button;
    }
    ASSERT_NE(restart, nullptr);
    QTest::mouseClick(restart, Qt::LeftButton);
    settle(scheduler_.get());
    EXPECT_FALSE(model_->isRestartConfirmationPresented());
    // Restart leads back to the landing page; it does not begin a new scan by itself.
    EXPECT_EQ(model_->state(), JunkCleanupState::idle());
    EXPECT_EQ(root().screen(), Screen::idle);
}

TEST_F(JunkScreensTest, TrashCleanAsksThroughTheRemovalCardThatReturnAndEscapeCancel) {
    review(typicalFindings());
    JunkWideCard* trash = page<JunkCleanupReviewView>()->trashCard();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::mouseClick(trash->cleanButton(), Qt::LeftButton);
        settle(scheduler_.get());
        JunkFileRemovalConfirmationCard* card = root().cleanCard();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Permanently Delete"));
        EXPECT_EQ(card->actionButton()->style(), JunkTextButtonStyle(JunkDestructiveButtonStyle{}));
        if (key == Qt::Key_Return)
            testing::savePicture(*card->window(), "card_file_confirmation_trash_over_review");
        // Neither key removes: the delete takes a click or Space.
        QTest::keyClick(QApplication::focusWidget(), key);
        settle(scheduler_.get());
        EXPECT_EQ(root().cleanCard(), nullptr);
        EXPECT_FALSE(model_->junkExecutionFullScreen());
        EXPECT_EQ(root().screen(), Screen::review);
    }

    // Permanently Delete requests the removal; it is held here and never runs.
    scheduler_->setBackgroundHeld(true);
    QTest::mouseClick(trash->cleanButton(), Qt::LeftButton);
    settle(scheduler_.get());
    ASSERT_NE(root().cleanCard(), nullptr);
    QTest::mouseClick(root().cleanCard()->actionButton(), Qt::LeftButton);
    settle(scheduler_.get());
    EXPECT_EQ(root().cleanCard(), nullptr);
    EXPECT_TRUE(model_->junkExecutionFullScreen());
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 1u) << "the running-application lookup";
    // Reset comes before the queue is emptied, so the held lookup returns to a model that has
    // dropped the removal. The loop then runs whatever is left until nothing is held.
    model_->resetScan();
    while (scheduler_->runOneHeldBackground()) {
    }
}

// Cleaning the Trash card deletes the Trash's contents for good: the card and its
// confirmation say "Empties the Trash" with what it holds.
TEST_F(JunkScreensTest, TheTrashCardAndItsConfirmationSayTheyEmptyTheTrash) {
    const brivane::testing::ScopedHome home;
    // The leaves lie inside the Trash folder of this test's own home, so their paths are those of
    // items already in the Trash.
    const std::string trash = home.path() + "/.local/share/Trash/files/";
    review(brivane::testing::resultWith({
        junkGroup("System Junk",
                  {junkGroup("User Caches", {junkLeaf("com.apple.Safari", 1200 * MB, true)})}),
        junkGroup("Trash", {junkLeaf("old.zip", 250 * MB, true, trash + "old.zip"),
                            junkLeaf("draft.key", 131 * MB, true, trash + "draft.key")}),
    }));
    JunkWideCard* card = page<JunkCleanupReviewView>()->trashCard();
    // Joins the text of the paragraphs with a bar between them, so a match cannot begin in one
    // label and end in the next.
    const auto texts = [](QWidget* widget) {
        std::string all;
        for (const auto* label : widget->findChildren<kit::ParagraphLabel*>())
            all += label->text().toStdString() + "|";
        return all;
    };
    // Two items of 250 and 131 MB make 381 MB. The card and the confirmation are held to the same
    // sentence.
    const std::string empties = "Empties the Trash: 2 items, 381 MB";
    EXPECT_NE(texts(card).find(empties), std::string::npos) << texts(card);
    testing::savePictureOf(*stage_, *card, "card_trash_empties");

    QTest::mouseClick(card->cleanButton(), Qt::LeftButton);
    settle(scheduler_.get());
    JunkFileRemovalConfirmationCard* confirmation = root().cleanCard();
    ASSERT_NE(confirmation, nullptr);
    // The line break belongs to the label's own text, as the labels are joined with bars. It shows
    // that the sentence ends there and that more text follows it.
    EXPECT_NE(texts(confirmation).find(empties + "\n"), std::string::npos) << texts(confirmation);
    testing::savePicture(*confirmation->window(), "card_file_confirmation_empties_trash");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle(scheduler_.get());
}

TEST_F(JunkScreensTest, SharedPiecesBadgesMetricSafetyLineEmptyViewsAndTheBackdrop) {
    testing::Stage stage(QSize(640, 420));
    auto* column = new QVBoxLayout(&stage);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto* badges = new QHBoxLayout();
    for (const JunkSafetyTier tier : allJunkSafetyTiers())
        badges->addWidget(new JunkSafetyBadge(tier, &stage));
    badges->addStretch(1);
    column->addLayout(badges);
    auto* metrics = new QHBoxLayout();
    auto* overlong = new JunkRemovalMetric(
        QStringLiteral("Estimated release"),
        QStringLiteral("123,456,789,012 items across every selected folder"), &stage);
    // Narrow enough that the long value does not fit even at its smallest size, so both the
    // shrinking and the cut are tested.
    overlong->setFixedWidth(190);
    metrics->addWidget(overlong);
    metrics->addWidget(new JunkRemovalMetric(QStringLiteral("Method"),
                                             QStringLiteral("Permanent delete"), &stage));
    column->addLayout(metrics);
    column->addWidget(new UniversalBinarySafetyLine(
        "checkmark.shield",
        QStringLiteral("Brivane rechecks running apps before removal and skips items that may be "
                       "in use, and this line goes on long enough to wrap onto a second line."),
        &stage));
    auto* empties = new QHBoxLayout();
    empties->addWidget(new JunkEmptyDetailView(QStringLiteral("Nothing to show here"), &stage));
    empties->addWidget(new JunkInlineEmptyView(QStringLiteral("No matching items"), &stage));
    column->addLayout(empties, 1);
    stage.show();
    settle();
    // The value shrinks, down to 72 % of 15, before it is cut.
    JunkFittingLabel* value = overlong->valueLabel();
    EXPECT_LT(value->drawnPixelSize(), 15);
    // 72 % of 15 is 10.8, which makes 11 the smallest whole pixel size within the limit.
    EXPECT_GE(value->drawnPixelSize(), 11);
    EXPECT_TRUE(value->drawnText().endsWith(QChar(0x2026)));
    // A badge keeps its whole text.
    auto* badge = stage.findChild<JunkSafetyBadge*>();
    // "Rec" is just a lower bound on the width, which a badge squeezed down to almost nothing by
    // the layout would miss.
    EXPECT_GE(badge->width(), badge->fontMetrics().horizontalAdvance(QStringLiteral("Rec")));
    testing::savePicture(stage, "shared_pieces");

    // The modal card over the dimmed window.
    testing::Stage window(QSize(720, 480));
    auto* host = new kit::OverlayHost(&window);
    auto* content = new QWidget();
    content->setFixedSize(420, 200);
    auto* inside = new QVBoxLayout(content);
    inside->setContentsMargins(24, 24, 24, 24);
    inside->addWidget(new UniversalBinarySafetyLine(
        "folder.badge.minus", QStringLiteral("Only selected files go."), content));
    inside->addStretch(1);
    inside->addWidget(new JunkButton(QStringLiteral("Cancel"), JunkSecondaryButtonStyle{}, content),
                      0, Qt::AlignLeft);
    // The card is built around the content, so from here on it is the card that is presented,
    // dismissed and deleted.
    QWidget* card = junkModalCard(content);
    window.show();
    host->present(card, junkModalBackdropColor());
    settle();
    testing::savePicture(window, "backdrop");
    // The host lets go of the card before it is deleted; deleting it first would leave the host to
    // dismiss a widget that no longer exists.
    host->dismiss(card);
    delete card;
}

}  // namespace
}  // namespace brivane::junk::ui
