// The junk removal cards as real widgets on an overlay host over a stage the size of the
// window, on the frozen frame clock, with a picture of each state among the artifacts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <fstream>
#include <set>

#include "app/kit/overlay_host.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "junk/journal/junk_removal_audit_event.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/cards/junk_removal_diagnostics_view.h"
#include "junk/ui/cards/junk_scoped_removal_card.h"
#include "junk/ui/cards/simulator_runtime_removal_cards.h"
#include "junk/ui/cards/universal_binary_progress_cards.h"
#include "junk/ui/cards/universal_binary_recovery_card.h"
#include "junk/ui/cards/universal_binary_removal_result_card.h"
#include "junk/ui/cards/universal_binary_restore_message_card.h"
#include "junk/ui/cards/universal_binary_safe_removal_card.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_recent_runs_model.h"
#include "junk/viewmodel/junk_recovery_receipts_model.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "junk/viewmodel/junk_test_support.h"
#include "junk_ui_test_support.h"
#include "platform/text/iso8601.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::junk::ui {
namespace {

using Category = JunkCleanupManagerCategory;
using testing::settle;

// A decimal megabyte, to match the sizes the cards print: 7400 of them read as 7.4 GB.
constexpr std::int64_t kCardMB = 1'000'000;

// The texts of every label inside `widget`, in the order they were made.
QStringList labelTextsIn(const QWidget& widget) {
    // Plain labels come first, then the fitting ones, then the paragraphs, so the order of making
    // holds only within one kind. The tests look texts up by content and do not rely on a
    // position.
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    for (const JunkFittingLabel* label : widget.findChildren<JunkFittingLabel*>())
        texts << label->text();
    for (const kit::ParagraphLabel* label : widget.findChildren<kit::ParagraphLabel*>())
        texts << label->text();
    return texts;
}

// The language and time zone are fixed so that the dates expected below do not depend on the
// machine.
const platform::DateFormatSettings kCardBerlin{"en_US", "Europe/Berlin"};

// The result is dereferenced without a check, so the text must be a valid ISO 8601 time.
JunkWallTime cardsMoment(const char* iso) {
    return *platform::parseISO8601(iso);
}

// The widgets Tab stops at inside the card, going round it once from its first stop.
std::set<QWidget*> tabStopsIn(QWidget& card) {
    // A set, because the walk goes round the card several times and meets the same widgets again.
    std::set<QWidget*> stops;
    // Forty presses are more than a full round of any card tested here; the largest expected set
    // has five stops. A card with more than forty stops would need a higher number.
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && card.isAncestorOf(focus))
            stops.insert(focus);
        // The key goes to the widget that has the focus now, since each press moves it. With no
        // focus yet, the card itself gets the key so that the walk can begin.
        QTest::keyClick(focus != nullptr ? focus : &card, Qt::Key_Tab);
    }
    return stops;
}

// Every button in the card.
std::set<QWidget*> buttonsIn(QWidget& card) {
    std::set<QWidget*> buttons;
    for (QAbstractButton* button : card.findChildren<QAbstractButton*>()) {
        // Hidden and disabled buttons are left out because Tab does not stop at them, which keeps
        // this set comparable with tabStopsIn. Visibility is asked relative to the card, so it
        // does not depend on the window being on screen.
        if (button->isVisibleTo(&card) && button->isEnabled())
            buttons.insert(button);
    }
    return buttons;
}

// Counts the calls of each callback a card is given.
struct CardCalls {
    int cancel = 0;
    int confirm = 0;
    // The callback holds a pointer to this object, so the object has to be alive whenever the card
    // may still call it.
    std::function<void()> onCancel() {
        return [this] { ++cancel; };
    }
    std::function<void()> onConfirm() {
        return [this] { ++confirm; };
    }
};

// Gives each test a window-sized stage, an overlay host on it and a clock that stands still. Tests
// put cards up with show(), which keeps one card on the host at a time, and press real keys and
// buttons on them. Time passes only when a test advances the clock or calls settle(), so an
// animation can be caught halfway.
class JunkCardsTest : public ::testing::Test {
  protected:
    JunkCardsTest() {
        testing::application();
        // The clock is stopped before any widget exists, so no animation can start on running
        // time.
        kit::FrameClock::shared().freeze(1000);
        stage_ = std::make_unique<testing::Stage>(QSize(1100, 780));
        host_ = new kit::OverlayHost(stage_.get());
        stage_->show();
    }
    ~JunkCardsTest() override {
        // The widgets go before the clock is released, so none of them sees it run again.
        stage_.reset();
        kit::FrameClock::shared().unfreeze();
    }

    // Shows the card and, given a name, saves the window's picture as card_<name>.
    template <class Card>
    Card* show(Card* card, const std::string& name = {}) {
        // A card still up from an earlier call is taken down first, which lets a loop call show()
        // for case after case. The pointer to the earlier card must not be used after that.
        if (frame_ != nullptr)
            close();
        frame_ = presentJunkCard(*host_, card, 0);
        // Lets the entry animation finish, so that the picture and the presses that follow meet
        // the card at full size.
        settle();
        if (!name.empty())
            testing::savePicture(*stage_, "card_" + name);
        return card;
    }
    void close() {
        dismissJunkCard(host_, frame_);
        frame_ = nullptr;
        // Runs the fade to its end; the frame is deleted only then, not by the dismissal itself.
        settle();
    }

    std::unique_ptr<testing::Stage> stage_;
    kit::OverlayHost* host_ = nullptr;
    // A guarded pointer, which turns null by itself when the frame is deleted, so show() does not
    // close a frame that is already gone.
    QPointer<QWidget> frame_;
};

TEST(JunkCardSymbols, EverySymbolTheCardsDrawHasAGlyph) {
    testing::application();
    for (const std::string_view name :
         {"doc.on.doc.fill", "apps.iphone", "cpu", "externaldrive.badge.checkmark", "signature",
          "exclamationmark.lock", "clock.arrow.circlepath", "tray", "checkmark.shield.fill",
          "trash.fill", "exclamationmark.triangle.fill", "checkmark.circle.fill"}) {
        // A name without a glyph is reported by itself and the loop goes on, so one run lists all
        // that are missing.
        EXPECT_TRUE(kit::symbolHasGlyph(name)) << name;
    }
}

TEST_F(JunkCardsTest, ACardComesInAndGoesOutScalingFromPoint98WithAFade) {
    CardCalls calls;
    auto* content = new JunkFileRemovalConfirmationCard(Category::systemJunk, {}, false,
                                                        calls.onCancel(), calls.onConfirm());
    // Presented directly and not through show(), which would settle the animation before its first
    // frame could be checked.
    QPointer<JunkModalBackdrop> frame =
        qobject_cast<JunkModalBackdrop*>(presentJunkCard(*host_, content, 0));
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->presence(), 0, 1e-9);
    EXPECT_NEAR(frame->scale(), 0.98, 1e-9);
    // This lands inside the fade, where presence and scale must both lie between their start and
    // end values. The bounds are loose, so the exact easing curve is left open.
    kit::FrameClock::shared().advance(0.11);
    EXPECT_GT(frame->presence(), 0.1);
    EXPECT_LT(frame->presence(), 0.9);
    EXPECT_GT(frame->scale(), 0.98);
    EXPECT_LT(frame->scale(), 1.0);
    testing::savePicture(*stage_, "card_entering");
    settle();
    EXPECT_EQ(frame->presence(), 1);
    EXPECT_EQ(frame->scale(), 1);

    // On its way out it takes no click and is gone once faded.
    dismissJunkCard(host_, frame);
    kit::FrameClock::shared().advance(0.11);
    // Dismissing starts the fade but keeps the frame alive, so its state can still be read here.
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isLeaving());
    EXPECT_GT(frame->presence(), 0.1);
    EXPECT_LT(frame->presence(), 0.9);
    // The click falls on the action button of a card that is leaving. A confirm counted here would
    // mean that a removal can start from a card already dismissed.
    QTest::mouseClick(content->actionButton(), Qt::LeftButton);
    EXPECT_EQ(calls.confirm, 0);
    settle();
    // The guarded pointer has turned null, which shows that the frame was deleted and not just
    // hidden.
    EXPECT_EQ(frame, nullptr);
    EXPECT_FALSE(host_->isPresenting());
}

TEST_F(JunkCardsTest, ScopedConfirmationListsTheKindsItHasInOrderAndAlwaysConfirms) {
    // Each target gets its own random id, so two targets with the same name and size still count
    // as two.
    const auto fileTarget = [](std::int64_t size) {
        JunkFileRemovalTarget target;
        target.id = platform::Uuid::random();
        target.displayName = "cache";
        target.size = size;
        return target;
    };
    const auto binary = [](std::int64_t size) {
        UniversalBinaryRemovalTarget target;
        target.id = platform::Uuid::random();
        target.appPath = "/Applications/Tool.app";
        target.size = size;
        return target;
    };
    SimulatorRuntimeRemovalTarget runtime;
    runtime.id = platform::Uuid::random();
    runtime.displayName = "iOS 17.2";
    // This is 7.4 GB, far above the other sizes. With the two files of 120 and 3 MB the total is
    // 7523 MB, shown as 7.5 GB in the case with two kinds.
    runtime.size = 7400 * kCardMB;

    JunkScopedRemovalRequest all;
    all.files = {fileTarget(120 * kCardMB), fileTarget(3 * kCardMB)};
    all.runtimes = {runtime};
    all.ubs = {binary(40 * kCardMB)};
    // A copy of the full request without the binaries, so the two cases differ in one kind alone.
    JunkScopedRemovalRequest two = all;
    two.ubs.clear();
    struct Case {
        const char* name;
        JunkScopedRemovalRequest request;
        int rows;
        QStringList expected;
    } cases[] = {
        {"scoped_3_buckets",
         all,
         3,
         {"Files", "2 items", "Simulator runtimes", "1 item", "Universal binaries"}},
        {"scoped_2_buckets", two, 2, {"Files", "Simulator runtimes", "7.4 GB", "7.5 GB"}},
        {"scoped_0_buckets", {}, 0, {"Remove the selected items?", "0 B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardCalls calls;
        auto* card = show(
            new JunkScopedRemovalConfirmationCard(c.request, calls.onCancel(), calls.onConfirm()),
            c.name);
        // A kind without targets gets no row, so the count of rows follows the kinds and not the
        // number of items.
        EXPECT_EQ(card->bucketCount(), c.rows);
        EXPECT_EQ(card->width(), 520);
        const QStringList texts = labelTextsIn(*card);
        for (const QString& text : c.expected)
            EXPECT_TRUE(texts.contains(text))
                << text.toStdString() << " in " << texts.join('|').toStdString();
        // The one text that tells three rows from two: it must be there with three and gone
        // otherwise, the empty request included.
        EXPECT_EQ(texts.contains(QStringLiteral("Universal binaries")), c.rows == 3);
        // Equal sets mean both that Tab reaches each usable button and that it stops nowhere else
        // in the card.
        EXPECT_EQ(tabStopsIn(*card), buttonsIn(*card));
        // Return is Cancel here; the removal takes a click.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(calls.cancel, 1);
        // The empty request goes through this as well: a card with no rows and a total of 0 B
        // still confirms when clicked.
        QTest::mouseClick(card->actionButton(), Qt::LeftButton);
        EXPECT_EQ(calls.confirm, 1);
    }
}

TEST_F(JunkCardsTest, SimulatorCardsConfirmScrollingFollowAndReport) {
    std::vector<SimulatorRuntimeRemovalTarget> runtimes;
    // Twelve rows are more than the list can show at its full height, and the first name is too
    // long for its row, so one card covers both the scrolling and the narrow case.
    for (int i = 0; i < 12; ++i) {
        SimulatorRuntimeRemovalTarget runtime;
        runtime.id = platform::Uuid::random();
        runtime.displayName = i == 0 ? "iOS 17.2 Simulator Runtime (21C62) with a name far too "
                                       "long for its row in the confirmation card"
                                     : "watchOS 10." + std::to_string(i) + " Simulator Runtime";
        runtime.size = (3000 + 250 * i) * kCardMB;
        runtimes.push_back(runtime);
    }
    CardCalls calls;
    auto* confirm =
        show(new SimulatorRuntimeRemovalCard(runtimes, calls.onCancel(), calls.onConfirm()),
             "simulator_confirmation_scrolling");
    // The list stops at 180 and scrolls the rest.
    EXPECT_EQ(confirm->list()->height(), 180);
    auto* scroll = qobject_cast<QScrollArea*>(confirm->list());
    ASSERT_NE(scroll, nullptr);
    // A maximum above zero means that the rows are taller than the view and there is something to
    // scroll.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Tab reaches both buttons and the list, which the arrow keys then scroll.
    std::set<QWidget*> expected = buttonsIn(*confirm);
    expected.insert(confirm->list());
    EXPECT_EQ(tabStopsIn(*confirm), expected);
    // The Tab walk above leaves the focus wherever it ended, maybe on the list, so it is set on
    // the dismiss button before Return is pressed.
    confirm->dismissButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(calls.cancel, 1);
    QTest::mouseClick(confirm->actionButton(), Qt::LeftButton);
    EXPECT_EQ(calls.confirm, 1);

    // The first case has none done yet and the second two of three, giving the counters 0/3 and
    // 2/3.
    for (const auto& [completed, name] : std::vector<std::pair<int, std::string>>{
             {0, "simulator_progress_0_of_3"}, {2, "simulator_progress_2_of_3"}}) {
        auto* progress = show(new SimulatorRuntimeRemovalProgressCard(
                                  3, completed, QStringLiteral("iOS 17.2 Simulator Runtime")),
                              name);
        EXPECT_EQ(progress->findChild<QLabel*>(QStringLiteral("simulatorCounter"))->text(),
                  QStringLiteral("%1/3").arg(completed));
        // While the removal runs the card offers no action, so nothing can be confirmed a second
        // time.
        EXPECT_EQ(progress->actionButton(), nullptr);
    }

    const auto outcome = [](SimulatorRuntimeRemovalKind kind, std::int64_t size) {
        SimulatorRuntimeRemovalOutcome made;
        made.displayName = "iOS";
        made.kind = kind;
        made.sizeBytes = size;
        return made;
    };
    using Kind = SimulatorRuntimeRemovalKind;
    // The estimate is 12 MB and the measured gain 11 MB. The card is expected to show 11 MB, so a
    // measured figure goes before the estimate.
    SimulatorRuntimeRemovalReport allDeleted;
    allDeleted.outcomes = {outcome(Kind::deleted, 7 * kCardMB),
                           outcome(Kind::deleted, 5 * kCardMB)};
    allDeleted.estimatedFreedBytes = 12 * kCardMB;
    allDeleted.measuredFreedBytes = 11 * kCardMB;
    // No measured figure is set here, so the card falls back to the estimate of 7 MB. One outcome
    // each is deleted, skipped and failed, which gives a row for all three.
    SimulatorRuntimeRemovalReport mixed;
    mixed.outcomes = {outcome(Kind::deleted, 7 * kCardMB),
                      outcome(Kind::skippedBooted, 5 * kCardMB),
                      outcome(Kind::failed, 3 * kCardMB)};
    mixed.estimatedFreedBytes = 7 * kCardMB;
    // Neither figure is set, and the card shows 0 B although the runtime that would be deleted has
    // 7 MB.
    SimulatorRuntimeRemovalReport dry;
    dry.outcomes = {outcome(Kind::wouldDelete, 7 * kCardMB),
                    outcome(Kind::skippedBooted, 5 * kCardMB)};
    struct Case {
        const char* name;
        SimulatorRuntimeRemovalReport report;
        bool dryRun;
        QStringList expected;
    } cases[] = {
        {"simulator_result_all_deleted", allDeleted, false, {"Done", "Deleted", "2", "11 MB"}},
        {"simulator_result_mixed",
         mixed,
         false,
         {"Deleted", "1", "7 MB", "Skipped (in use)", "Not deleted"}},
        {"simulator_result_dry_run",
         dry,
         true,
         {"Dry Run \u00B7 Nothing Deleted", "Would delete", "1", "0 B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardCalls result;
        // The callback for Done comes first and the one for Rescan second, so here confirm counts
        // Done and cancel counts Rescan, the other way round from the confirmation cards.
        auto* card = show(new SimulatorRuntimeRemovalResultCard(
                              c.report, c.dryRun, result.onConfirm(), result.onCancel()),
                          c.name);
        const QStringList texts = labelTextsIn(*card);
        for (const QString& text : c.expected)
            EXPECT_TRUE(texts.contains(text))
                << text.toStdString() << " in " << texts.join('|').toStdString();
        // The row belongs to the two reports that have a booted runtime in them. The name is
        // compared as a std::string because comparing two character pointers would compare
        // addresses.
        EXPECT_EQ(
            texts.contains(QStringLiteral("Skipped (in use)")),
            !c.report.outcomes.empty() && c.name != std::string("simulator_result_all_deleted"));
        // Return and Escape are Done; Rescan takes a click.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(result.confirm, 1);
        QTest::mouseClick(card->dismissButton(), Qt::LeftButton);
        EXPECT_EQ(result.cancel, 1);
    }
}

TEST_F(JunkCardsTest, SafeRemovalStartsAtSevenDaysPreviewsTheExpiryAndHandsOverTheChoice) {
    const auto binary = [](const char* app) {
        UniversalBinaryRemovalTarget target;
        target.id = platform::Uuid::random();
        target.appPath = app;
        target.displayName = "Tool";
        target.size = 40 * kCardMB;
        return target;
    };
    // The card reads the time through a callback that refers to this variable, so the test moves
    // the card's time on by assigning to it.
    JunkWallTime now = cardsMoment("2025-03-05T13:05:00Z");  // 14:05 in Berlin
    std::vector<UniversalBinaryBackupRetention> confirmed;
    int cancelled = 0;
    auto* card = show(
        new UniversalBinarySafeRemovalCard(
            {binary("/Applications/Tool.app"), binary("/Applications/Tool.app"),
             binary("/Applications/tool.app")},
            [&now] { return now; }, [&cancelled] { ++cancelled; },
            [&confirmed](UniversalBinaryBackupRetention chosen) { confirmed.push_back(chosen); },
            nullptr, kCardBerlin),
        "safe_removal_7_days");
    using Retention = UniversalBinaryBackupRetention;
    EXPECT_EQ(card->retention(), Retention::keepSevenDays);
    EXPECT_TRUE(card->tile(Retention::keepSevenDays)->isSelected());
    // Seven days after 5 March 14:05 in Berlin; the sentence gives local time, not the 13:05 of
    // UTC.
    EXPECT_TRUE(card->retentionSentence().contains(QStringLiteral("03-12 14:05")));
    const QStringList figures = labelTextsIn(*card);
    EXPECT_TRUE(figures.contains(QStringLiteral("2"))) << "two apps: letter case counts";
    EXPECT_TRUE(figures.contains(QStringLiteral("3")));
    // Three targets of 40 MB each make 120 MB, and three binaries are counted although two of them
    // are in one app.
    EXPECT_TRUE(figures.contains(QStringLiteral("120 MB")));

    // A click on a tile changes the choice and the sentence, but hands nothing over yet; that
    // waits for the action button.
    QTest::mouseClick(card->tile(Retention::keepThirtyDays), Qt::LeftButton);
    settle();
    // Thirty days after 5 March is 4 April. Summer time has begun in Berlin by then, so the same
    // 13:05 UTC reads 15:05 and not 14:05.
    EXPECT_TRUE(card->retentionSentence().contains(QStringLiteral("04-04 15:05")));
    testing::savePicture(*stage_, "card_safe_removal_30_days");
    QTest::mouseClick(card->tile(Retention::purgeImmediately), Qt::LeftButton);
    settle();
    // Choosing one tile has to clear the one chosen before, since just one retention can apply.
    EXPECT_FALSE(card->tile(Retention::keepThirtyDays)->isSelected());
    EXPECT_TRUE(card->retentionSentence().startsWith(QStringLiteral("A temporary backup")));
    testing::savePicture(*stage_, "card_safe_removal_immediately");
    for (const Retention retention : allUniversalBinaryBackupRetentions()) {
        // The tiles keep a least height and share one width, give or take a pixel of rounding,
        // whatever the length of their texts.
        EXPECT_GE(card->tile(retention)->height(), 76);
        EXPECT_NEAR(card->tile(retention)->width(), card->tile(Retention::keepSevenDays)->width(),
                    1);
    }

    // A card left open across midnight moves its date on by itself.
    QTest::mouseClick(card->tile(Retention::keepSevenDays), Qt::LeftButton);
    // This is 23:59:50 in Berlin, so seven days on is still 12 March. Twenty seconds later it is
    // 00:00:10 on 6 March, and the date shown must become the 13th.
    now = cardsMoment("2025-03-05T22:59:50Z");
    // Changing the variable alone tells the card nothing. The frame clock has to move for the card
    // to ask for the time again, and no click is made in between.
    kit::FrameClock::shared().advance(6);
    EXPECT_TRUE(card->retentionSentence().contains(QStringLiteral("03-12 23:59")));
    now = cardsMoment("2025-03-05T23:00:10Z");
    kit::FrameClock::shared().advance(6);
    EXPECT_TRUE(card->retentionSentence().contains(QStringLiteral("03-13 00:00")));

    // Tab reaches the three tiles and both buttons; Return cancels, Start hands the choice.
    std::set<QWidget*> stops = tabStopsIn(*card);
    EXPECT_EQ(stops, buttonsIn(*card));
    EXPECT_EQ(stops.size(), 5u);
    // A choice other than the seven days the card starts with, so the value handed over at the end
    // must come from the tile that was clicked.
    QTest::mouseClick(card->tile(Retention::keepThirtyDays), Qt::LeftButton);
    card->dismissButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(cancelled, 1);
    // Cancelling hands over no retention, even though a new tile had just been chosen.
    EXPECT_TRUE(confirmed.empty());
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, std::vector<Retention>{Retention::keepThirtyDays});

    auto* empty = show(
        new UniversalBinarySafeRemovalCard(
            {}, [&now] { return now; }, [] {},
            [&confirmed](Retention chosen) { confirmed.push_back(chosen); }, nullptr, kCardBerlin),
        "safe_removal_no_targets");
    EXPECT_TRUE(labelTextsIn(*empty).contains(QStringLiteral("0 B")));
    // With no targets the button still works and adds a second entry to the same list, after the
    // one from the first card.
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed.size(), 2u);
}

TEST_F(JunkCardsTest, ThinningResultSaysWhatBecameOfTheBackupsAndShowsTheFirstFailure) {
    // An expiry is set only when one is passed. A retained backup without one stands for a backup
    // with no end date.
    const auto success = [](bool retained, std::optional<const char*> expiry) {
        UniversalBinaryRemovalSuccess made;
        made.id = platform::Uuid::random();
        made.displayName = "Tool";
        made.appName = "Tool";
        made.freedBytes = 750 * kCardMB;
        made.backupRetained = retained;
        if (expiry)
            made.backupExpiresAt = cardsMoment(*expiry);
        return made;
    };
    const auto failure = [](const char* app) {
        UniversalBinaryRemovalFailure made;
        made.id = platform::Uuid::random();
        made.appName = app;
        made.displayName = "helper";
        made.message =
            "The signature did not validate after thinning, so the original was put "
            "back in place. Nothing changed in the app bundle; it still carries both "
            "architectures and runs as before on this Mac, and a later rescan lists it "
            "again.";
        return made;
    };
    UniversalBinaryRemovalReport purged;
    // The expiry is set although the backup was not kept, so the card must go by backupRetained
    // and not by the mere presence of a date. The failure beside it changes the title.
    purged.successes = {success(false, "2025-03-12T13:05:00Z")};
    purged.failures = {failure("Editor")};
    UniversalBinaryRemovalReport retained;
    // Two successes of 750 MB each add up to the 1.5 GB expected. The dry run uses the same report
    // and has to show 0 B instead.
    retained.successes = {success(true, std::nullopt), success(true, std::nullopt)};
    UniversalBinaryRemovalReport expiring;
    // One backup has no end date and the other ends on 12 March, so the summary has to find the
    // date among entries that may lack one.
    expiring.successes = {success(true, std::nullopt), success(true, "2025-03-12T13:05:00Z")};
    UniversalBinaryRemovalReport allFailed;
    // No success at all: the count of failures is 3, but the panel names the first app alone.
    allFailed.failures = {failure("Editor"), failure("Viewer"), failure("Player")};
    struct Case {
        const char* name;
        UniversalBinaryRemovalReport report;
        bool dryRun;
        QStringList expected;
        bool panel;
    } cases[] = {
        {"binary_result_row1_empty",
         {},
         false,
         {"Safe Removal Complete", "Succeeded: 0. Failed: 0. No new backups were created.", "0 B"},
         false},
        {"binary_result_row2_purged_with_failure",
         purged,
         false,
         {"Some Items Were Not Processed", "750 MB", "Editor \u00B7 helper"},
         true},
        {"binary_result_row3_retained",
         retained,
         false,
         {"Succeeded: 2. Failed: 0. Backups are retained and can be restored or permanently "
          "deleted from the recovery entry.",
          "1.5 GB"},
         false},
        {"binary_result_row4_expiring", expiring, false, {"Safe Removal Complete"}, false},
        {"binary_result_failure_panel",
         allFailed,
         false,
         {"Not processed", "3", "Editor \u00B7 helper"},
         true},
        {"binary_result_dry_run", retained, true, {"Dry Run \u00B7 Nothing Deleted", "0 B"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardCalls calls;
        auto* card =
            show(new UniversalBinaryRemovalResultCard(c.report, c.dryRun, calls.onCancel(),
                                                      calls.onConfirm(), nullptr, kCardBerlin),
                 c.name);
        const QStringList texts = labelTextsIn(*card);
        for (const QString& text : c.expected)
            EXPECT_TRUE(texts.contains(text))
                << text.toStdString() << " in " << texts.join('|').toStdString();
        // Viewer is the second failure in the last live report. Its text must not appear, which
        // shows that the panel stops after the first.
        EXPECT_EQ(texts.contains(QStringLiteral("Viewer \u00B7 helper")), false);
        // The detail panel is there just for the reports with failures; a panel without content
        // would count as an error here.
        EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("junkCardDetailPanel")).size(),
                  c.panel ? 1u : 0u);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(calls.cancel, 1) << "Return is Close";
        QTest::mouseClick(card->actionButton(), Qt::LeftButton);
        EXPECT_EQ(calls.confirm, 1);
    }
    // The fourth summary names the earliest kept expiry.
    const QStringList texts = labelTextsIn(*show(new UniversalBinaryRemovalResultCard(
        expiring, false, [] {}, [] {}, nullptr, kCardBerlin)));
    // The wanted phrase must be found in one text and not in several. The date is 12 March, the
    // single expiry among the two retained backups.
    EXPECT_TRUE(texts.filter(QStringLiteral("auto-cleaning at Mar 12")).size() == 1)
        << texts.join('|').toStdString();
}

TEST_F(JunkCardsTest, ThinningProgressFillsItsBarByTheCountAndTheBackupCardOnlySpins) {
    // Too long for a card 460 wide, so the label has to shorten what it draws.
    const QString longName = QStringLiteral(
        "Brivane Helper Tool With A Very Long Bundle Name.app/Contents/MacOS/the-binary-itself");
    struct Case {
        const char* name;
        int total;
        int completed;
        double fraction;
        QString sentence;
    } cases[] = {
        {"binary_progress_total_0_long_name", 0, 0, 0, QStringLiteral("Progress: 0/0.")},
        {"binary_progress_1_of_3", 3, 1, 1.0 / 3, QStringLiteral("Progress: 1/3.")},
        {"binary_progress_over", 1200, 1500, 1, QStringLiteral("Progress: 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* card =
            show(new UniversalBinaryRemovalProgressCard(c.total, c.completed, longName), c.name);
        // A total of 0 gives 0 and no division by zero, and 1500 of 1200 is held at 1, so the bar
        // never leaves its range in these cases. One of three gives a third.
        EXPECT_NEAR(card->findChild<card::ProgressBar*>()->fraction(), c.fraction, 1e-9);
        EXPECT_EQ(labelTextsIn(*card).filter(c.sentence).size(), 1);
        auto* active = card->findChild<JunkFittingLabel*>();
        // The name is cut in the middle: its start and its end are both still drawn, so the app
        // and the file at the end of the path can be recognized.
        EXPECT_TRUE(active->drawnText().startsWith(QStringLiteral("Brivane")));
        EXPECT_TRUE(active->drawnText().endsWith(QStringLiteral("itself")));
        EXPECT_EQ(card->width(), 460);
        // Thinning cannot be called off from this card, so it must have no button that could be
        // pressed.
        EXPECT_TRUE(buttonsIn(*card).empty());
    }
    auto* backup = show(new UniversalBinaryBackupOperationProgressCard(
                            QStringLiteral("Restoring"), QStringLiteral("Editor \u00B7 Editor"),
                            QStringLiteral("Putting the original binary back at its path and "
                                           "checking its signature. This can take a moment for "
                                           "large apps; the card closes by itself when it is "
                                           "done.")),
                        "binary_backup_operation");
    // The length of this operation is not known, so there is no bar to fill and no count to give.
    EXPECT_EQ(backup->findChild<card::ProgressBar*>(), nullptr);
    EXPECT_EQ(backup->width(), 460);
    EXPECT_TRUE(buttonsIn(*backup).empty());
}

// A kept backup of a thinned binary, made `index` days before the fixed moment.
UniversalBinaryThinningReceipt keptBackup(int index) {
    UniversalBinaryThinningReceipt receipt;
    receipt.id = platform::Uuid::random();
    // Going back one day per index puts the receipts in order of age, with index 0 the newest.
    receipt.createdAt = cardsMoment("2025-03-05T13:05:00Z") - std::chrono::hours(24 * index);
    receipt.appPath = "/Applications/App " + std::to_string(index) + ".app";
    receipt.binaryPath = receipt.appPath + "/Contents/MacOS/App" + std::to_string(index);
    // Even indexes lost x86_64 and odd ones arm64, so a short list shows both kinds.
    receipt.removedArchitecture = index % 2 == 0 ? "x86_64" : "arm64";
    receipt.originalSize = 90 * kCardMB;
    receipt.thinnedSize = 48 * kCardMB;
    // Indexes 1, 4 and 7 get an expiry and the rest have none, which puts both looks into lists of
    // three and of eight.
    if (index % 3 == 1)
        receipt.backupExpiresAt = cardsMoment("2025-03-12T13:05:00Z");
    return receipt;
}

// Keeps what the recovery card asks for: ids for single restores and deletes, and the number of
// receipts for each delete-all. Nothing is carried out, so the rows stay in the model after a
// request and can be used again in the next step.
struct RecoveryCalls {
    int closed = 0;
    std::vector<platform::Uuid> restored;
    std::vector<platform::Uuid> purged;
    std::vector<std::size_t> purgedAll;
};

TEST_F(JunkCardsTest, RecoveryListsReceiptsAsAnItemViewAndAsksBeforeEveryDelete) {
    const auto now = [] { return cardsMoment("2025-03-05T13:05:00Z"); };
    RecoveryCalls calls;
    // Builds the card with callbacks that only record into calls, so the cards below differ in
    // their rows and their state alone.
    const auto makeCard = [&](JunkRecoveryReceiptsModel& rows, UniversalBinaryRestoreState state) {
        return new UniversalBinaryRecoveryCard(
            rows, std::move(state), [&calls] { ++calls.closed; },
            [&calls](const UniversalBinaryThinningReceipt& r) { calls.restored.push_back(r.id); },
            [&calls](const UniversalBinaryThinningReceipt& r) { calls.purged.push_back(r.id); },
            [&calls](std::vector<UniversalBinaryThinningReceipt> all) {
                calls.purgedAll.push_back(all.size());
            });
    };
    JunkRecoveryReceiptsModel none(now);
    auto* empty = show(makeCard(none, UniversalBinaryRestoreState::browsing()), "recovery_empty");
    // Without receipts the list and the delete-all button are not made at all, so both accessors
    // give null and callers have to check for it.
    EXPECT_EQ(empty->list(), nullptr);
    EXPECT_EQ(empty->purgeAllButton(), nullptr);
    EXPECT_NE(empty->findChild<QWidget*>(QStringLiteral("universalBinaryRecoveryEmpty")), nullptr);

    JunkRecoveryReceiptsModel three(now);
    for (int i = 0; i < 3; ++i)
        three.append(keptBackup(i));
    auto* card = show(makeCard(three, UniversalBinaryRestoreState::browsing()), "recovery_3_rows");
    ASSERT_NE(card->list(), nullptr);
    // Three rows of 70 each take about 210, below the limit of 320.
    EXPECT_LT(card->list()->height(), 320) << "shrinks to its rows";
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(card->list()->flagsOf(row).busy());
    // Each receipt is drawn by the row's look: 62 tall and 8 apart, two buttons at its end.
    const kit::RecoveryRowLook rowLook = UniversalBinaryRecoveryRow::look(card->list());
    EXPECT_EQ(rowLook.rowHeight(0), 62 + 8);
    // The sizes come back as an optional, so their presence is asserted before they are read. Both
    // buttons are painted by the row and are not widgets of their own, which is why the clicks
    // below aim at rectangles.
    const auto sizes = rowLook.buttonSizes(0);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_GT(sizes->remove.width(), 0);
    EXPECT_GT(sizes->restore.width(), 0);
    EXPECT_TRUE(card->purgeAllButton()->isEnabled());
    // A click on a painted Restore restores that row at once.
    QTest::mouseClick(
        card->list()->viewport(), Qt::LeftButton, {},
        card->list()->partRect(1, UniversalBinaryRecoveryList::Part::restore).center() -
            card->list()->viewport()->pos());
    // partRect answers in the list's coordinates while the click is sent to the viewport, so the
    // viewport's position is taken off the point first.
    ASSERT_EQ(calls.restored.size(), 1u);
    EXPECT_EQ(calls.restored.front(), three.at(1).id);

    // Delete asks in a banner naming the binary; delete-all replaces it, and the reverse.
    QTest::mouseClick(
        card->list()->viewport(), Qt::LeftButton, {},
        card->list()->partRect(2, UniversalBinaryRecoveryList::Part::remove).center() -
            card->list()->viewport()->pos());
    settle();
    ASSERT_NE(card->banner(), nullptr);
    EXPECT_TRUE(
        labelTextsIn(*card->banner()).filter(QStringLiteral("After App2 is deleted")).size() == 1);
    // The press on Delete has only opened the banner; the request goes out when the banner is
    // confirmed.
    EXPECT_TRUE(calls.purged.empty());
    testing::savePicture(*stage_, "card_recovery_banner_one");
    QTest::mouseClick(card->purgeAllButton(), Qt::LeftButton);
    settle();
    // At most one question is open at a time: asking for delete-all clears the pending single
    // delete, and the press below does the reverse. Otherwise a confirm could answer the wrong
    // question.
    EXPECT_FALSE(card->banners().pendingPurge.has_value());
    EXPECT_TRUE(card->banners().confirmingPurgeAll);
    EXPECT_TRUE(labelTextsIn(*card->banner()).filter(QStringLiteral("delete 3 backups")).size() ==
                1);
    testing::savePicture(*stage_, "card_recovery_banner_all");
    // Calls the same step as a click on the painted button, without having to work out its place
    // in the row.
    card->pressDelete(0);
    settle();
    EXPECT_TRUE(card->banners().pendingPurge.has_value());
    EXPECT_FALSE(card->banners().confirmingPurgeAll);
    QTest::mouseClick(card->banner()->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(card->banner(), nullptr);
    // Cancel closes the banner and drops the pending row, so nothing was requested and the next
    // press starts afresh.
    EXPECT_TRUE(calls.purged.empty());
    card->pressDelete(0);
    settle();
    QTest::mouseClick(card->banner()->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(card->banner(), nullptr);
    // Row 0 is the one asked about last. The earlier question about row 2 was replaced and must
    // not show up here.
    EXPECT_EQ(calls.purged, std::vector<platform::Uuid>{three.at(0).id});
    QTest::mouseClick(card->purgeAllButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(card->banner()->confirmButton(), Qt::LeftButton);
    settle();
    // One request carrying three receipts, not three requests with one each.
    EXPECT_EQ(calls.purgedAll, std::vector<std::size_t>{3});

    // Tab reaches Cancel, the list and delete-all; in the list Space presses the chosen part.
    const std::set<QWidget*> stops = tabStopsIn(*card);
    // The rows add no stops of their own, because their buttons are painted. The list counts once,
    // and the arrow keys choose within it.
    EXPECT_EQ(stops,
              (std::set<QWidget*>{card->dismissButton(), card->list(), card->purgeAllButton()}));
    card->list()->setFocus(Qt::TabFocusReason);
    // Starts from a known row, as the clicks before may have left the current index somewhere
    // else.
    card->list()->setCurrentIndex(card->list()->model()->index(0, 0));
    // Down goes from row 0 to row 1, and Right moves on to a part of that row. Space then presses
    // it, which must restore the receipt at index 1.
    QTest::keyClick(card->list(), Qt::Key_Down);
    QTest::keyClick(card->list(), Qt::Key_Right);
    QTest::keyClick(card->list(), Qt::Key_Space);
    ASSERT_EQ(calls.restored.size(), 2u);
    EXPECT_EQ(calls.restored.back(), three.at(1).id);
    // The list does not keep Return for itself; the key reaches the card even while the list has
    // the focus.
    QTest::keyClick(card->list(), Qt::Key_Return);
    EXPECT_EQ(calls.closed, 1) << "Return is Cancel";

    JunkRecoveryReceiptsModel eight(now);
    for (int i = 0; i < 8; ++i)
        eight.append(keptBackup(i));
    auto* scrolling =
        show(makeCard(eight, UniversalBinaryRestoreState::browsing()), "recovery_8_rows");
    // Eight rows of 70 would need 560, so the list stops at 320 and scrolls.
    EXPECT_EQ(scrolling->list()->height(), 320);
    EXPECT_GT(scrolling->list()->verticalScrollBar()->maximum(), 0);

    // While a restore runs every row and delete-all are off, Cancel never.
    const platform::Uuid x = eight.at(1).id;
    auto* restoring =
        show(makeCard(eight, UniversalBinaryRestoreState::restoring(x)), "recovery_restoring_x");
    // Just the row being restored carries this mark, while the loop below expects each of the
    // eight rows to be busy.
    EXPECT_TRUE(restoring->list()->flagsOf(1).isRestoring);
    for (int row = 0; row < 8; ++row)
        EXPECT_TRUE(restoring->list()->flagsOf(row).busy());
    EXPECT_FALSE(restoring->purgeAllButton()->isEnabled());
    EXPECT_TRUE(restoring->dismissButton()->isEnabled());
    // Pressing in code goes past the look of the row, so the card itself must refuse while it is
    // busy. The count stays at the two restores made earlier, and no banner opens.
    restoring->pressRestore(0);
    restoring->pressDelete(0);
    EXPECT_EQ(calls.restored.size(), 2u);
    EXPECT_EQ(restoring->banner(), nullptr);
    auto* purging =
        show(makeCard(eight, UniversalBinaryRestoreState::purgingAll()), "recovery_purging_all");
    // With a delete-all running no single row is marked as restoring, yet the rows are busy just
    // the same.
    EXPECT_FALSE(purging->list()->flagsOf(1).isRestoring);
    EXPECT_TRUE(purging->list()->flagsOf(1).busy());
    EXPECT_FALSE(purging->purgeAllButton()->isEnabled());
    // The state of an open card can be changed in place, and going back to browsing must turn the
    // button on again without a new card.
    purging->setRestoreState(UniversalBinaryRestoreState::browsing());
    EXPECT_TRUE(purging->purgeAllButton()->isEnabled());
}

TEST_F(JunkCardsTest, RestoreMessageTitleFollowsTheKindAndADryRunOnTheSameGreenBadge) {
    using Kind = UniversalBinaryRestoreMessageKind;
    // The last case is a purge run as a dry run. Its title must be the dry-run one and not Backup
    // Deleted, so the flag goes before the kind.
    struct Case {
        const char* name;
        Kind kind;
        bool dryRun;
        const char* title;
    } cases[] = {
        {"message_restored", Kind::restored, false, "Restore Complete"},
        {"message_failed", Kind::failed, false, "Operation Not Completed"},
        {"message_purged", Kind::purged, false, "Backup Deleted"},
        {"message_dry_run", Kind::purged, true, "Dry Run \u00B7 Nothing Changed"},
    };
    const QString message = QStringLiteral(
        "Editor was put back at /Applications/Editor.app/Contents/MacOS/Editor with both "
        "architectures, and its signature validated again. The backup of the original is no "
        "longer needed and was removed from the recovery list.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardCalls calls;
        auto* card = show(new UniversalBinaryRestoreMessageCard(
                              c.kind, message, c.dryRun, calls.onCancel(), calls.onConfirm()),
                          c.name);
        const QStringList texts = labelTextsIn(*card);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title))) << texts.join('|').toStdString();
        // The full text has to be found as one label's text, so it may be wrapped when drawn but
        // not shortened or reworded.
        EXPECT_TRUE(texts.contains(message)) << "shown as it comes";
        EXPECT_EQ(card->width(), 500);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(calls.cancel, 1) << "Return is Close";
        QTest::mouseClick(card->actionButton(), Qt::LeftButton);
        EXPECT_EQ(calls.confirm, 1);
    }
}

// One event of a removal run in the journal.
JunkRemovalAuditEvent diagnosticsEvent(const platform::Uuid& run, const std::string& kind,
                                       const std::string& origin, int second) {
    JunkRemovalAuditEvent e;
    e.runID = run.string();
    e.eventID = platform::Uuid::random().string();
    e.origin = origin;
    // The second is padded to two digits to keep the timestamp valid: 4 gives 14:05:04. It also
    // decides the result below, so callers pick it with care.
    e.timestamp = "2025-03-05T14:05:" + std::string(second < 10 ? "0" : "") +
                  std::to_string(second) + ".000Z";
    e.kind = kind;
    // Only a summary carries this payload, so a caller may touch e.summary for this kind alone.
    if (kind == "runSummary") {
        e.summary = JunkRemovalRunSummaryPayload{};
        // An even second means completed and an odd one cancelled.
        e.summary->terminationReason = second % 2 == 0 ? "completed" : "cancelled";
        // The count is above a thousand so that the digit grouping shows: second 4 gives 1204,
        // printed as 1,204.
        e.summary->successCount = 1200 + second;
    }
    return e;
}

TEST_F(JunkCardsTest, DiagnosticsShowsTheRunsTheInterruptedNoticeAndTheExportedPath) {
    brivane::testing::ScopedHome home;
    const std::string folder = home.path() + "/Library/Logs/Brivane";
    // The folder has to exist first, because opening a file for appending does not create missing
    // folders.
    brivane::testing::FixtureTree(home.path()).folder("Library/Logs/Brivane");
    const std::string journal = folder + "/junk-removal-audit.jsonl";
    // Work given to this scheduler waits until runUntilIdle(), so the test decides when the
    // journal is read or an export is done.
    auto scheduler = std::make_shared<platform::VirtualScheduler>();
    auto services = brivane::testing::quietServices(scheduler);
    services.journalPath = [journal] { return journal; };
    services.ackedRunsPath = [folder] { return folder + "/junk-removal-audit.acked"; };
    // The export callback refers to this variable. It is empty at first, which makes the export
    // write nothing, and gets a path later for the case that succeeds.
    std::optional<std::string> written;
    services.exportDiagnostics = [&written, folder](const std::string&) { return written; };
    auto model = JunkCleanupViewModel::create(std::move(services));
    // Asks for the history, runs the queued work and then lets the widgets catch up. Without the
    // second step the model would still hold the old runs.
    const auto reload = [&] {
        model->reloadRemovalHistory();
        scheduler->runUntilIdle();
        settle(scheduler.get());
    };
    std::vector<std::string> revealed;
    int closed = 0;
    // Puts the view on the host directly, without show() and its card frame, so each view has to
    // be dismissed and deleted by the test.
    const auto present = [&](const std::string& name) {
        auto* view = new JunkRemovalDiagnosticsView(
            model, [&revealed](const std::string& path) { revealed.push_back(path); },
            [&closed] { ++closed; });
        host_->present(view, QColor(0, 0, 0, 0), 5);
        settle(scheduler.get());
        testing::savePicture(*stage_, "diagnostics_" + name);
        return view;
    };

    reload();
    QPointer<JunkRemovalDiagnosticsView> view = present("empty");
    EXPECT_TRUE(view->banner()->isHidden());
    // With no journal yet the view shows its empty text and no notice, and the missing file is not
    // an error.
    EXPECT_TRUE(view->runsPanel()->showsEmptyText());
    EXPECT_EQ(view->size(), stage_->size()) << "it dims the whole window itself";
    host_->dismiss(view);
    delete view;

    // These two runs have a start and a summary, so they are complete and belong in the history.
    // Their origins differ, and both must be listed.
    for (int i = 0; i < 2; ++i) {
        const auto run = platform::Uuid::random();
        std::ofstream(journal, std::ios::app)
            << *encodeAuditEvent(diagnosticsEvent(run, "runStarted", "junk.Caches", i)) << "\n"
            << *encodeAuditEvent(diagnosticsEvent(run, "runSummary",
                                                  i == 0 ? "smartcare.clean" : "junk.Caches", i))
            << "\n";
    }
    // Three starts without a summary, each with a run id of its own: these are the runs the notice
    // has to count as interrupted.
    for (int i = 0; i < 3; ++i)
        std::ofstream(journal, std::ios::app)
            << *encodeAuditEvent(
                   diagnosticsEvent(platform::Uuid::random(), "runStarted", "junk.", 10 + i))
            << "\n";
    reload();
    view = present("2_runs_3_interrupted");
    EXPECT_FALSE(view->banner()->isHidden());
    EXPECT_TRUE(view->banner()->message().contains(QStringLiteral("Detected 3 removal runs")));
    EXPECT_FALSE(view->runsPanel()->showsEmptyText());
    // Two rows from five runs: the three without a summary appear in the notice and not in the
    // list.
    EXPECT_EQ(view->runsPanel()->list()->model()->rowCount(), 2);
    // Tab reaches Got It, Export and Close.
    const std::set<QWidget*> stops = tabStopsIn(*view);
    EXPECT_EQ(stops, (std::set<QWidget*>{view->banner()->acknowledgeButton(), view->exportButton(),
                                         view->closeButton()}));

    // An export that writes nothing changes nothing; one that writes shows and reveals it.
    QTest::mouseClick(view->exportButton(), Qt::LeftButton);
    scheduler->runUntilIdle();
    settle(scheduler.get());
    // The export gave no path, so the view shows no text and asks for no file to be revealed.
    EXPECT_TRUE(view->exportedText().isEmpty());
    EXPECT_TRUE(revealed.empty());
    written = folder + "/junk-removal-diagnostics.txt";
    QTest::mouseClick(view->exportButton(), Qt::LeftButton);
    scheduler->runUntilIdle();
    settle(scheduler.get());
    EXPECT_TRUE(view->exportedText().startsWith(QStringLiteral("Exported: ")));
    // One entry after two exports, so the one that failed left nothing behind.
    EXPECT_EQ(revealed, std::vector<std::string>{*written});

    // Got It empties the notice at once.
    QTest::mouseClick(view->banner()->acknowledgeButton(), Qt::LeftButton);
    settle(scheduler.get());
    EXPECT_TRUE(view->banner()->isHidden());
    testing::savePicture(*stage_, "diagnostics_exported");
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    host_->dismiss(view);
    delete view;
    // Runs what is still queued after the view is gone, which must not reach back into it.
    scheduler->runUntilIdle();
}

// A home with a cleanup journal the test writes, and the view model that reads it.
struct JournalHome {
    brivane::testing::ScopedHome home;
    // Members are set up in the order they are declared: the folder needs the home, the journal
    // needs the folder, and makeModel() at the end uses all of them and the scheduler. Moving one
    // of these lines would have it read a member that is not made yet.
    std::string folder = home.path() + "/Library/Logs/Brivane";
    std::string journal = folder + "/junk-removal-audit.jsonl";
    std::shared_ptr<platform::VirtualScheduler> scheduler =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<JunkCleanupViewModel> model = makeModel();

    // The journal read again, and the diagnostics over it in `host`.
    JunkRemovalDiagnosticsView* presentDiagnostics(kit::OverlayHost& host) {
        // The view is made after the read has finished, so it starts with the journal's runs in
        // the model. Tests have to write their lines before calling this.
        model->reloadRemovalHistory();
        scheduler->runUntilIdle();
        settle(scheduler.get());
        auto* view = new JunkRemovalDiagnosticsView(
            model, [](const std::string&) {}, [] {});
        // The caller gets a plain pointer and has to dismiss and delete the view, as the tests do
        // at their end.
        host.present(view, QColor(0, 0, 0, 0), 5);
        settle(scheduler.get());
        return view;
    }

  private:
    std::shared_ptr<JunkCleanupViewModel> makeModel() {
        brivane::testing::FixtureTree(home.path()).folder("Library/Logs/Brivane");
        auto services = brivane::testing::quietServices(scheduler);
        // The path is copied into the callback, so the callback does not depend on this object's
        // address.
        services.journalPath = [path = journal] { return path; };
        services.ackedRunsPath = [path = folder + "/junk-removal-audit.acked"] { return path; };
        return JunkCleanupViewModel::create(std::move(services));
    }
};

TEST_F(JunkCardsTest, DiagnosticsMarksADryRunAndSaysHowMuchOfTheJournalItCouldNotRead) {
    JournalHome home;
    const std::string& journal = home.journal;
    {
        // The stream lives in its own block, so it is closed and its lines are in the file before
        // the journal is read.
        std::ofstream out(journal, std::ios::app);
        JunkRemovalAuditEvent dry =
            diagnosticsEvent(platform::Uuid::random(), "runSummary", "junk.System Junk", 4);
        // The flag is kept in two places, on the event and in its summary, and both are set here.
        dry.dryRun = dry.summary->dryRun = true;
        dry.summary->estimatedRemovedBytes = 218'000'000;
        dry.summary->notRemovedCount = 1;
        JunkRemovalAuditEvent live =
            diagnosticsEvent(platform::Uuid::random(), "runSummary", "junk.System Junk", 2);
        live.summary->estimatedRemovedBytes = 9'000'000;
        // The live run is written first and carries second 2, the dry run second 4. After them
        // come a JSON line cut off in the middle and a line that is no JSON, which make the two
        // unreadable ones.
        out << *encodeAuditEvent(live) << "\n"
            << *encodeAuditEvent(dry) << "\n"
            << "{\"schemaVersion\":1,\"runID\":\"E6\n"
            << "not a journal line\n";
    }
    auto* view = home.presentDiagnostics(*host_);
    testing::savePicture(*stage_, "diagnostics_dry_run_and_unreadable");
    ASSERT_EQ(home.model->recentRuns().size(), 2u);
    // The newest run comes first, so index 0 is the dry run although it was written after the live
    // one.
    EXPECT_TRUE(home.model->recentRuns()[0].dryRun);
    EXPECT_FALSE(home.model->recentRuns()[1].dryRun);
    // The bad lines are counted and reported, and do not keep the two good ones from being shown.
    EXPECT_EQ(view->unreadableText(),
              QStringLiteral("2 lines of the cleanup journal could not be read, so they are not "
                             "counted here."));
    const QAbstractItemModel* rows = view->runsPanel()->list()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, JunkRecentRunsModel::status).data().toString(),
              QStringLiteral("Dry Run"));
    // The 1,204 is 1200 plus the second 4 passed above. Would remove takes the place of a plain
    // statement because nothing was deleted.
    EXPECT_TRUE(rows->index(0, JunkRecentRunsModel::summary)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("Would remove 1,204 ")));
    // Second 2 is even, so this run was made as completed.
    EXPECT_EQ(rows->index(1, JunkRecentRunsModel::status).data().toString(),
              QStringLiteral("Done"));
    host_->dismiss(view);
    delete view;
    home.scheduler->runUntilIdle();
}

// After a restart: a run the full disk stopped reads as such in the history, and one whose
// summary found no room reads as not recorded whole, not as a crash.
TEST_F(JunkCardsTest, DiagnosticsTellsARunTheFullDiskCutShortFromACrash) {
    JournalHome home;
    const std::string& journal = home.journal;
    {
        std::ofstream out(journal, std::ios::app);
        // Stopped by the full disk, its summary written in the reserve.
        JunkRemovalAuditEvent stopped =
            diagnosticsEvent(platform::Uuid::random(), "runSummary", "junk.System Junk", 2);
        // Replaces the reason that the even second had set; the status Disk Full expected below
        // comes from this value.
        stopped.summary->terminationReason = "journalFull";
        stopped.summary->successCount = 812;
        stopped.summary->estimatedRemovedBytes = 81'200;
        // The encoded text is changed by hand, since the field to add is put in as text ahead of
        // successCount. That key must be in the line: if find() did not meet it, insert() would
        // throw std::out_of_range.
        std::string line = *encodeAuditEvent(stopped);
        // Written as a newer summary writes it, with what was never started.
        line.insert(line.find("\"successCount\""), "\"notAttemptedCount\":1188,");
        // Its closing marker in, then no room for its summary.
        const auto cut = platform::Uuid::random();
        // This run gets a start and a closing marker with the full-journal error, but no summary.
        // The marker is what tells it from the plain starts that count as interrupted.
        JunkRemovalAuditEvent marker = diagnosticsEvent(cut, "runClosing", "junk.System Junk", 3);
        marker.errorClass = "journal.full";
        out << line << "\n"
            << *encodeAuditEvent(diagnosticsEvent(cut, "runStarted", "junk.System Junk", 3)) << "\n"
            << *encodeAuditEvent(marker) << "\n";
    }
    auto* view = home.presentDiagnostics(*host_);
    testing::savePicture(*stage_, "diagnostics_disk_full");
    EXPECT_FALSE(view->banner()->isHidden());
    const QStringList texts = labelTextsIn(*view->banner());
    EXPECT_TRUE(
        texts.contains(QStringLiteral("The cleanup journal could not record all of a previous "
                                      "cleanup")))
        << texts.join('|').toStdString();
    // The cause is named in the message, and the check below makes sure the word crash is not used
    // for it.
    EXPECT_TRUE(view->banner()->message().contains(QStringLiteral("(disk full)")))
        << view->banner()->message().toStdString();
    EXPECT_FALSE(view->banner()->message().contains(QStringLiteral("crash")));
    const QAbstractItemModel* rows = view->runsPanel()->list()->model();
    // Only the run with a summary is listed; the other one is told of in the banner alone.
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->index(0, JunkRecentRunsModel::status).data().toString(),
              QStringLiteral("Disk Full"));
    // The 1188 written into the line by hand comes back with digit grouping, so the reader takes
    // the added field into account.
    EXPECT_TRUE(rows->index(0, JunkRecentRunsModel::summary)
                    .data()
                    .toString()
                    .contains(QStringLiteral("Not started 1,188")))
        << rows->index(0, JunkRecentRunsModel::summary).data().toString().toStdString();
    host_->dismiss(view);
    delete view;
    home.scheduler->runUntilIdle();
}

TEST_F(JunkCardsTest, FileCardsInEveryStateAndTabReachesEveryButton) {
    // Made with default values first; the loop then gives each its own id and a size, going by
    // reference so that the changes stay in the vector.
    std::vector<JunkFileRemovalTarget> targets(3);
    for (auto& target : targets) {
        target.id = platform::Uuid::random();
        target.size = 120 * kCardMB;
    }
    for (const auto& [category, name] : std::vector<std::pair<Category, std::string>>{
             {Category::systemJunk, "system_junk"}, {Category::trashBins, "trash_bins"}}) {
        // Both categories are shown live and as a dry run, four cards in all, so no wording is
        // checked for one kind alone.
        for (const bool dryRun : {false, true}) {
            CardCalls calls;
            auto* card = show(new JunkFileRemovalConfirmationCard(
                                  category, targets, dryRun, calls.onCancel(), calls.onConfirm()),
                              "file_confirmation_" + name + (dryRun ? "_dry_run" : ""));
            EXPECT_EQ(tabStopsIn(*card), buttonsIn(*card));
            EXPECT_EQ(buttonsIn(*card).size(), 2u);
            // A dry run never reads as a removal.
            const QStringList texts = labelTextsIn(*card);
            EXPECT_EQ(texts.contains(QStringLiteral("Dry run")), dryRun)
                << texts.join('|').toStdString();
            // This works both ways: a dry run may have none of the three phrases, and a live card
            // must have at least one of them.
            EXPECT_EQ(texts.filter(QStringLiteral("Direct removal")).isEmpty() &&
                          texts.filter(QStringLiteral("Permanent delete")).isEmpty() &&
                          texts.filter(QStringLiteral("permanently")).isEmpty(),
                      dryRun)
                << texts.join('|').toStdString();
            // The live button takes its title from the category, while a dry run has one title for
            // both.
            EXPECT_EQ(card->actionButton()->text(),
                      dryRun ? QStringLiteral("Start Dry Run")
                             : QString::fromStdString(removalConfirmationConfirmTitle(category)));
        }
    }
    auto* progress = show(new JunkFileRemovalProgressCard(Category::systemJunk, 7, 3,
                                                          QStringLiteral("com.apple.Safari")),
                          "file_progress");
    // The spinner turns with the frame clock, and only with it.
    auto* spinner = progress->findChild<kit::Spinner*>();
    ASSERT_NE(spinner, nullptr);
    // The phase is a fraction of a turn and starts over at 1, so the difference can be negative.
    // Adding 1 and taking the remainder mends that: from 0.9 to 0.15 gives 0.25, and so does 0.1
    // to 0.35.
    const double phase = spinner->phase();
    kit::FrameClock::shared().advance(0.25);
    EXPECT_NEAR(std::fmod(spinner->phase() - phase + 1, 1.0), 0.25, 1e-6);

    // Only the size varies; the results are told apart by their counts and totals, not by name.
    const auto success = [](std::int64_t bytes) {
        JunkFileRemovalSuccess made;
        made.displayName = "Caches";
        made.freedBytes = bytes;
        return made;
    };
    JunkFileRemovalFailure failure;
    failure.displayName = "Library/Caches/com.example.locked/Cache.db";
    failure.message = "The file is in use by another application and was kept.";
    JunkFileRemovalProtection protection;
    protection.displayName = "Library/Application Support/Notes";
    protection.message = "Holds personal data, so it is never removed automatically.";
    JunkFileRemovalReport clean;
    clean.successes = {success(40 * kCardMB), success(2 * kCardMB)};
    clean.estimatedRemovedBytes = 42 * kCardMB;
    clean.measuredFreedBytes = 42 * kCardMB;
    clean.measurementQuality = CapacityMeasurementQuality::measured;
    // Each report builds on the one before: partial is clean with two failures, and stopped is
    // partial with a cancelled end.
    JunkFileRemovalReport partial = clean;
    partial.failures = {failure, failure};
    // It has failures as well, yet the title expected is Stopped, so the way the run ended goes
    // before what was left over.
    JunkFileRemovalReport stopped = partial;
    stopped.terminationReason = JunkRemovalTerminationReason::cancelled;
    // There are no successes and no failures here, just items held back, and the title still may
    // not say that the removal is complete.
    JunkFileRemovalReport protections;
    protections.protections = {protection, protection};
    struct Case {
        const char* name;
        JunkFileRemovalReport report;
        bool dryRun;
        const char* title;
    } cases[] = {
        {"file_result_clean", clean, false, "Removal Complete"},
        {"file_result_partial", partial, false, "Some Items Were Not Removed"},
        {"file_result_stopped", stopped, false, "Stopped"},
        {"file_result_dry_run", partial, true, "Dry Run \u00B7 Nothing Deleted"},
        // What a safety rule kept was not removed.
        {"file_result_protections_only", protections, false, "Some Items Were Not Removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardCalls calls;
        auto* card = show(
            new JunkFileRemovalResultCard(c.report, c.dryRun, calls.onCancel(), calls.onConfirm()),
            c.name);
        // The dry run uses the partial report, so its title must win over the one about items not
        // removed.
        EXPECT_TRUE(labelTextsIn(*card).contains(QString::fromUtf8(c.title)));
        EXPECT_EQ(tabStopsIn(*card), buttonsIn(*card));
    }
}

}  // namespace
}  // namespace brivane::junk::ui
