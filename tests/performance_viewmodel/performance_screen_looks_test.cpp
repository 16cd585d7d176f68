/*
 * Checks the functions that turn performance tasks, phases and points in time into what the screen
 * shows, then the view model's actions behind a few buttons. The plain tests walk a table of
 * inputs and expected looks, with tasks built by makeTask or ownedTask, and the motion tests
 * compare curves with formulas written out here. The PerformanceScreenActions tests go through the
 * fixture instead: services are set, create() is called, and the scheduler is drained or advanced
 * by hand. Where an expectation stands relative to a drain matters, since work still queued has
 * not yet changed the view model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using HelperPhase = PerformancePrivilegedHelperMonitorPhase;
using Category = PerformanceDetailCategory;
using Decision = PerformanceSafetyDecision;
using Availability = PerformanceTaskAvailability;

TEST(PerformanceScreenLooks, HelperStripPerPhase) {
    struct Case {
        HelperPhase phase;
        const char* title;
        const char* symbol;
        const char* color;
    };
    // Several phases share an icon and differ by title alone: idle and unavailable, readyForXPC
    // and completed, invalidBundle and failed. The three yellow phases also differ by symbol.
    const Case cases[] = {
        {HelperPhase::idle, "Helper pending check", "questionmark.circle.fill", ""},
        {HelperPhase::readyToRegister, "Helper can be registered", "arrow.down.badge.clock",
         "FFD36A"},
        {HelperPhase::requiresApproval, "Helper awaiting approval", "person.badge.key.fill",
         "FFD36A"},
        {HelperPhase::readyForXPC, "Helper can connect", "checkmark.seal.fill", "63E6A2"},
        {HelperPhase::invalidBundle, "Helper bundle issue", "exclamationmark.triangle.fill",
         "FF7A66"},
        {HelperPhase::unavailable, "Helper unavailable", "questionmark.circle.fill", ""},
        {HelperPhase::runningHealthCheck, "Checking helper", "bolt.horizontal.circle.fill",
         "FFD36A"},
        {HelperPhase::completed, "Helper healthy", "checkmark.seal.fill", "63E6A2"},
        {HelperPhase::failed, "Helper check failed", "exclamationmark.triangle.fill", "FF7A66"},
    };
    for (const auto& c : cases) {
        const auto look = helperStripLook(c.phase);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.icon.symbol, c.symbol);
        EXPECT_EQ(look.icon.colorHex, c.color);
        // Grey is white, dimmed; the coloured icons are opaque.
        EXPECT_EQ(look.icon.opacity, std::string(c.color).empty() ? 0.68 : 1.0);
    }
}

TEST(PerformanceScreenLooks, StatusPillByAvailabilityThenDecision) {
    struct Case {
        Availability availability;
        Decision decision;
        std::optional<PerformanceRiskLevel> risk;
        PerformanceTaskStatusPill pill;
    };
    // Availability is asked first, and the decision counts only for an available task. The second
    // row shows it: the decision is blocked("x"), yet the pill reads "fine" in the availability
    // colours. Reasons appear word for word, while allowAuto and allowManual carry none and get
    // fixed texts.
    const Case cases[] = {
        {Availability::unavailable("no tool"),
         Decision::allowAuto(),
         {},
         {"exclamationmark.triangle.fill", "FFB85C", "no tool"}},
        {Availability::alreadyOptimized("fine"),
         Decision::blocked("x"),
         {},
         {"exclamationmark.triangle.fill", "FFB85C", "fine"}},
        {Availability::scanTimedOut("slow"),
         Decision::allowAuto(),
         {},
         {"exclamationmark.triangle.fill", "FFB85C", "slow"}},
        {Availability::blocked("policy"),
         Decision::allowAuto(),
         {},
         {"exclamationmark.triangle.fill", "FFB85C", "policy"}},
        {Availability::available(),
         Decision::requiresConfirmation("ask"),
         {},
         {"exclamationmark.circle.fill", "FFC04A", "ask"}},
        {Availability::available(),
         Decision::requiresAdminAuthorization("root"),
         {},
         {"lock.shield.fill", "C495FF", "root"}},
        {Availability::available(),
         Decision::blocked("never"),
         {},
         {"xmark.octagon.fill", "FF8080", "never"}},
        {Availability::available(),
         Decision::allowAuto(),
         {},
         {"checkmark.seal.fill", "5DE890", "Automatically selected"}},
        // Risk plays no part in the pill.
        {Availability::available(),
         Decision::allowManual(),
         PerformanceRiskLevel::blocked,
         {"hand.tap.fill", "7BC0FF", "Can run manually"}},
    };
    for (const auto& c : cases) {
        // Designated initialisers must keep the order in which the members are declared, so a new
        // field has to be slotted in at its declared place here.
        const auto task =
            makeTask({.decision = c.decision, .availability = c.availability, .risk = c.risk});
        EXPECT_EQ(statusPill(task), c.pill) << c.pill.text;
    }
}

// Builds a background item for the signer, dot and button tests. Ownership is set as soon as one
// of the two names is given, so a task can have an owner with only a developer or only a team;
// with neither, it has no ownership at all.
PerformanceTask ownedTask(std::optional<std::string> developer, std::optional<std::string> team,
                          LaunchdRuntimeState runtime = LaunchdRuntimeState::unknown()) {
    PerformanceTask::Parameters p;
    p.kind = PerformanceTaskKind::backgroundItem;
    p.title = "Agent";
    p.runtimeState = runtime;
    if (developer || team) {
        PerformanceOwnership owner;
        owner.developerName = std::move(developer);
        owner.teamIdentifier = std::move(team);
        p.ownership = owner;
    }
    return PerformanceTask(std::move(p));
}

TEST(PerformanceScreenLooks, ExecutionRowIndicatorPerStateAndItsToolTip) {
    using State = PerformanceExecutionRowProgress::State;
    using Shape = PerformanceRowIndicator::Shape;
    struct Case {
        State state;
        PerformanceRowIndicator look;
        bool tipsReason;
    };
    const Case cases[] = {
        {State::pending, {Shape::ring, "", "", "", 0.32}, false},
        {State::running, {Shape::spinner, "", "", "", 1}, false},
        {State::succeeded, {Shape::symbol, "", "checkmark", "", 1}, false},
        {State::rehearsed, {Shape::symbol, "", "checkmark", "", 0.42}, false},
        {State::cancelled, {Shape::label, "Cancelled", "", "", 0.48}, false},
        {State::failed,
         {Shape::label, "Failed", "exclamationmark.triangle.fill", "FFD36A", 1},
         true},
        {State::partial,
         {Shape::label, "Partly completed", "exclamationmark.triangle.fill", "FFD36A", 1},
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(executionRowIndicator(c.state), c.look) << static_cast<int>(c.state);
        PerformanceExecutionRowProgress row;
        row.state = c.state;
        row.reason = "disk busy";
        // A tooltip needs both a failed or partial state and a reason. The same reason is put on
        // every state, so a cancelled row must stay without a tooltip despite having one, and a
        // failed row loses its tooltip once the reason is reset.
        EXPECT_EQ(executionRowToolTip(row).has_value(), c.tipsReason);
        row.reason.reset();
        EXPECT_EQ(executionRowToolTip(row), std::nullopt);
    }
}

TEST(PerformanceScreenLooks, SignerCaptionAndRuntimeDot) {
    struct SignerCase {
        std::optional<std::string> developer, team;
        std::optional<std::string> caption;
    };
    // Both parts are trimmed before they are joined by a middle dot, and a part that is blank
    // after trimming counts as missing. So "  " with a team gives the team alone, without a
    // dangling separator, and two blank parts give no caption rather than an empty one.
    const SignerCase signers[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {" Acme Inc. \n", "ABCDE12345", "Acme Inc. \u00B7 ABCDE12345"},
        {"  ", "ABCDE12345", "ABCDE12345"},
        {"Acme", std::nullopt, "Acme"},
        {" ", "\n", std::nullopt},
    };
    for (const auto& c : signers)
        EXPECT_EQ(signerCaption(ownedTask(c.developer, c.team)), c.caption);

    struct DotCase {
        LaunchdRuntimeState state;
        std::optional<PerformanceRuntimeDot> dot;
    };
    // The outer braces build the optional and the inner ones the dot. An unknown state has no dot,
    // which keeps it apart from unloaded, where the dot says "Not loaded".
    const DotCase dots[] = {
        {LaunchdRuntimeState::loadedRunning(412), {{"1B8F5A", "Running \u00B7 PID 412"}}},
        {LaunchdRuntimeState::errored(78), {{"A13636", "Last exit abnormal \u00B7 status 78"}}},
        {LaunchdRuntimeState::loadedIdle(), {{"5562B7", "Loaded \u00B7 on demand"}}},
        {LaunchdRuntimeState::unloaded(), {{"8A8A93", "Not loaded"}}},
        {LaunchdRuntimeState::unknown(), std::nullopt},
    };
    for (const auto& c : dots)
        EXPECT_EQ(runtimeDot(ownedTask({}, {}, c.state)), c.dot);
}

TEST(PerformanceScreenLooks, RowButtonsFollowKindOriginStateAndCategory) {
    const auto running = ownedTask({}, {}, LaunchdRuntimeState::loadedRunning(1));
    const auto unloaded = ownedTask({}, {}, LaunchdRuntimeState::unloaded());
    const auto btmOnly = makeTask(
        {.kind = PerformanceTaskKind::loginItem, .origin = LoginItemOrigin::btmOnly("b", "x")});
    const auto scripted = makeTask({.kind = PerformanceTaskKind::loginItem,
                                    .origin = LoginItemOrigin::appleScript("a", "/a")});
    const auto withHelp = makeTask({.kind = PerformanceTaskKind::reindexSpotlight});
    // The help rows of the table rest on these two facts: one maintenance kind has a help text and
    // the other has none. If the texts change, the test stops here instead of failing later with a
    // puzzling button mismatch.
    ASSERT_TRUE(helpText(PerformanceTaskKind::reindexSpotlight));
    ASSERT_FALSE(helpText(PerformanceTaskKind::clearFontCaches));
    struct Case {
        PerformanceTask task;
        Category category;
        PerformanceRowButtons buttons;
    };
    // Restart needs a running item and the background category together: the same running task has
    // no button under login items, and an unloaded one has none under background items. Help
    // likewise needs both a help text and the maintenance category.
    const Case cases[] = {
        {running, Category::backgroundItems, {.restart = true}},
        {running, Category::loginItems, {}},
        {unloaded, Category::backgroundItems, {}},
        // The settings button looks at the task alone.
        {btmOnly, Category::loginItems, {.settings = true}},
        {btmOnly, Category::maintenance, {.settings = true, .help = false}},
        {scripted, Category::loginItems, {}},
        {withHelp, Category::maintenance, {.help = true}},
        {withHelp, Category::loginItems, {}},
        {makeTask({.kind = PerformanceTaskKind::clearFontCaches}), Category::maintenance, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowButtons(c.task, c.category), c.buttons) << c.task.title();
}

TEST(PerformanceScreenLooks, FooterButtonAndDisabledItemsTitle) {
    struct Case {
        std::optional<std::string> completion;
        int selected;
        bool executing;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, 0, false, "Run", false}, {std::nullopt, 2, false, "Run", true},
        {std::nullopt, 0, true, "Stop", true},  {"Done", 0, false, "Done", true},
        {"Done", 0, true, "Done", true},
    };
    for (const auto& c : cases) {
        // When nothing runs and nothing is completed, the title must equal footerActionTitle for
        // the category, so the table's title column counts only in the other rows. A completion
        // text wins over "Stop", even while executing is still true.
        EXPECT_EQ(primaryButtonTitle(Category::maintenance, c.completion, c.executing),
                  c.executing || c.completion ? std::string(c.title)
                                              : footerActionTitle(Category::maintenance));
        // The selection matters only in the idle state: 0 selected disables the button and 2
        // enable it. While executing or after completion it stays enabled with nothing selected,
        // so the user can still stop or dismiss.
        EXPECT_EQ(isPrimaryButtonEnabled(c.completion, c.selected, c.executing), c.enabled);
    }
    // The two counts are added, 2 + 1 giving "(3)", and a sum of zero drops the brackets
    // altogether.
    EXPECT_EQ(disabledItemsTitle(0, 0), "Disabled Items");
    EXPECT_EQ(disabledItemsTitle(2, 1), "Disabled Items (3)");
    EXPECT_NE(btmRowTexts(true).title, btmRowTexts(false).title);
    EXPECT_EQ(btmRowTexts(false).title, "Enable BTM Enrichment without helper");
}

TEST(PerformanceScreenLooks, ReviewGridAndBarClamp) {
    // The figures hang together. The two rows share 410 - 16 = 394, of which the wide card gets 48
    // percent, 189.12, and the small cards the remaining 204.88. Across, the RAM card takes 34
    // percent of 1060, 360.4, and the right column what is left after another gap of 16, 683.6.
    const auto grid = performanceReviewGrid(1200, 700);
    EXPECT_DOUBLE_EQ(grid.cardHeight, 410);
    EXPECT_DOUBLE_EQ(grid.wideCardHeight, 189.12);
    EXPECT_DOUBLE_EQ(grid.smallCardHeight, 204.88);
    EXPECT_DOUBLE_EQ(grid.rowWidth, 1060);
    EXPECT_DOUBLE_EQ(grid.ramCardWidth, 360.4);
    EXPECT_DOUBLE_EQ(grid.rightColumnWidth, 683.6);
    EXPECT_DOUBLE_EQ(grid.wideCardHeight + grid.smallCardHeight + 16, grid.cardHeight);

    // Texts that need more than the wide card's share take it from the small cards, never
    // below what theirs need; texts that fit change nothing.
    struct Fit {
        double wideNeeded, smallNeeded, wide;
    };
    // With 394 to share, a need of 230 leaves 164 for small cards that need 150, so it is met. A
    // need of 260 against 180 stops at 394 - 180 = 214. Against 220 only 174 would be left, less
    // than the wide card already has, so the grid stays as it was.
    const Fit fits[] = {{150, 150, 189.12}, {230, 150, 230}, {260, 180, 214}, {260, 220, 189.12}};
    for (const auto& f : fits) {
        auto fitted = grid;
        fitReviewRows(fitted, f.wideNeeded, f.smallNeeded);
        EXPECT_NEAR(fitted.wideCardHeight, f.wide, 1e-9) << f.wideNeeded << " " << f.smallNeeded;
        // Fitting only moves height between the two rows. Their sum must stay 394, or together
        // with the gap they would no longer match the height of the RAM card beside them.
        EXPECT_NEAR(fitted.wideCardHeight + fitted.smallCardHeight, 394, 1e-9);
    }

    // An area too small for the layout must give sizes of exactly zero, never negative ones, and
    // that includes the sizes derived from others, such as the right column.
    const auto tiny = performanceReviewGrid(80, 5);
    for (double size : {tiny.cardHeight, tiny.wideCardHeight, tiny.smallCardHeight, tiny.rowWidth,
                        tiny.ramCardWidth, tiny.rightColumnWidth})
        EXPECT_EQ(size, 0);

    // The fill is a share of the bar, so values outside 0 to 1 are cut to the nearer end and
    // values inside pass through unchanged.
    EXPECT_EQ(ramBarFill(1.4), 1);
    EXPECT_EQ(ramBarFill(-0.2), 0);
    EXPECT_EQ(ramBarFill(0.3), 0.3);
}

// The damped oscillator, written out on its own: 1 minus the remaining way.
double springProgress(double response, double damping, double t) {
    // Holds for a response above 0 and a damping below 1; at 1, omegaD would be zero and the
    // division below would break down. At t = 0 the result is 0. For the toast, 0.4 and 0.82,
    // omega is about 15.7, decay 12.9 and omegaD 9.0, so after 0.1 s the way covered is about
    // 0.52. Such a spring overshoots 1 before it settles.
    const double omega = 2 * std::numbers::pi / response;
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 -
           std::exp(-decay * t) * (std::cos(omegaD * t) + decay / omegaD * std::sin(omegaD * t));
}

TEST(PerformanceScreenLooks, SpringsAndCurvesAtTheirMoments) {
    struct Case {
        Animation animation;
        double response, damping;
    };
    const Case springs[] = {
        {PerformanceMotion::screenSwitch(), 0.55, 0.85},
        {PerformanceMotion::toast(), 0.4, 0.82},
        {PerformanceMotion::heroPhase(), 0.7, 0.72},
        {PerformanceMotion::openDetail(), 0.58, 0.88},
        {PerformanceMotion::closeDetail(), 0.55, 0.9},
        {PerformanceMotion::restart(), 0.6, 0.86},
    };
    for (const auto& c : springs) {
        // Once settled the spring rests on its target, within the settling tolerance.
        for (double t : {0.0, 0.05, 0.1, 0.25, 0.5, 1.0}) {
            EXPECT_NEAR(c.animation.progress(t), springProgress(c.response, c.damping, t), 1e-3)
                << c.response << " at " << t;
        }
    }
    // The moment 0.1125 is a quarter of the 0.45 s duration, where a linear curve would stand at
    // 0.25. Asking for more than 0.35 therefore tells an ease-out from a linear or ease-in curve
    // without fixing its exact shape.
    const auto bar = PerformanceMotion::ramBar();
    EXPECT_NEAR(bar.progress(0), 0, 1e-9);
    EXPECT_GT(bar.progress(0.1125), 0.25 + 0.1);  // ease-out runs ahead early on
    EXPECT_NEAR(bar.progress(0.45), 1, 1e-9);
    EXPECT_NEAR(bar.duration(), 0.45, 1e-9);

    const double pi = std::numbers::pi;
    struct Wave {
        double t, bob, scale, offset;
    };
    // The waves are 5 sin(2t), 0.78 + 0.018 sin(2.5t) and 6 sin(1.5t). The moments are picked so
    // that each one peaks once: the bob at pi/4 with 5, the scale at pi/5 with 0.798, the offset
    // at pi/3 with 6. At 3 pi/4 the bob reaches its low of -5.
    const Wave waves[] = {
        {0, 0, 0.78, 0},
        {pi / 4, 5, 0.78 + 0.018 * std::sin(2.5 * pi / 4), 6 * std::sin(1.5 * pi / 4)},
        {pi / 5, 5 * std::sin(2 * pi / 5), 0.798, 6 * std::sin(1.5 * pi / 5)},
        {pi / 3, 5 * std::sin(2 * pi / 3), 0.78 + 0.018 * std::sin(2.5 * pi / 3), 6},
        {3 * pi / 4, -5, 0.78 + 0.018 * std::sin(2.5 * 3 * pi / 4), 6 * std::sin(1.5 * 3 * pi / 4)},
    };
    for (const auto& w : waves) {
        EXPECT_NEAR(PerformanceMotion::scanningBob(w.t), w.bob, 1e-9);
        EXPECT_NEAR(PerformanceMotion::executionBreathScale(w.t), w.scale, 1e-9);
        EXPECT_NEAR(PerformanceMotion::executionBreathOffset(w.t), w.offset, 1e-9);
    }
}

TEST(PerformanceScreenLooks, InsertionsAndTheHeroPoseAtTheirMoments) {
    // The toast (from 64 above, on the toast's spring, out by the 0.3 s ease-out) and a
    // spring past its target, at times t.
    const auto toast = PerformanceMotion::toast();
    const auto out = PerformanceMotion::toastRemoval();
    struct Moment {
        double progress, distance;
        PerformanceEdgeMotion motion;
    };
    // Opacity follows progress but is capped at 1, while the offset is (1 - progress) * distance
    // without a cap. So 1.04 over 300 gives -0.04 * 300 = -12. A removal runs the same function
    // backwards by passing 1 minus its own progress.
    const Moment moments[] = {
        {toast.progress(0), 64, {0, 64}},
        {toast.progress(0.1), 64, {toast.progress(0.1), (1 - toast.progress(0.1)) * 64}},
        {1 - out.progress(0.15), 64, {1 - out.progress(0.15), out.progress(0.15) * 64}},
        {1 - out.progress(0.3), 64, {0, 64}},
        // A spring past its target: beyond its place, still fully opaque.
        {1.04, 300, {1, -12}},
    };
    for (const auto& m : moments) {
        const auto motion = PerformanceMotion::edgeInsertion(m.progress, m.distance);
        EXPECT_NEAR(motion.opacity, m.motion.opacity, 1e-9) << m.progress;
        EXPECT_NEAR(motion.offset, m.motion.offset, 1e-9) << m.progress;
    }
    // The table above takes toast.progress(0.1) as its own expected value, so these bounds make
    // sure that the moment really lies midway and not at either end.
    EXPECT_LT(toast.progress(0.1), 1);
    EXPECT_GT(toast.progress(0.1), 0.3);

    const double pi = std::numbers::pi;
    const auto hero = PerformanceMotion::heroPhase();
    struct Pose {
        double t, completion;
        PerformanceHeroPose pose;
    };
    // Despite the name this is about 0.64, the hero spring's progress after 0.2 s. Any value
    // strictly between 0 and 1 would do to test the blend.
    const double half = hero.progress(0.2);
    // The pose blends from breathing to its final place by completion: the scale goes from the
    // breath to 1.18, the x offset from 0 to -28, and the breathing y offset fades to 0. At pi/3
    // the breath gives 0.78 + 0.018 * 0.5 = 0.789 and an offset of 6.
    const Pose poses[] = {
        {0, 0, {0.78, 0, 0}},
        {pi / 3, 0, {0.78 + 0.018 * std::sin(2.5 * pi / 3), 0, 6}},
        {pi / 3,
         half,
         {(1 - half) * (0.78 + 0.018 * std::sin(2.5 * pi / 3)) + half * 1.18, -28 * half,
          (1 - half) * 6}},
        {pi / 3, hero.progress(hero.duration()), {1.18, -28, 0}},
    };
    for (const auto& p : poses) {
        const auto pose = PerformanceMotion::executionHeroPose(p.t, p.completion);
        // The tolerances follow the size of the movement, because a spring at the end of its
        // duration is only near 1. Being off by 0.001 shifts x by 0.028 and y by 0.006, which is
        // within 0.05 and 0.01.
        EXPECT_NEAR(pose.scale, p.pose.scale, 1e-3) << p.t << " " << p.completion;
        EXPECT_NEAR(pose.offsetX, p.pose.offsetX, 0.05) << p.t << " " << p.completion;
        EXPECT_NEAR(pose.offsetY, p.pose.offsetY, 0.01) << p.t << " " << p.completion;
    }
}

class PerformanceScreenActions : public ViewModelFixture {};

TEST_F(PerformanceScreenActions, ADryRunRehearsesEveryRowAndFailsNone) {
    // Plays a batch in which nothing is changed: for each task it sends the finished event, which
    // carries the result, and also puts that result into the report it returns, in task order.
    services.runBatch = [](const std::vector<PerformanceTask>& tasks, bool,
                           const PerformanceRAMReleaseProgressCallback&,
                           const PerformanceTaskExecutionEventCallback& onEvent,
                           const std::shared_ptr<PerformanceBatchCancellationToken>&) {
        PerformanceExecutionReport report;
        report.mode = PerformanceExecutionMode::dryRun;
        for (const auto& task : tasks) {
            auto result = makeResult(task, PerformanceExecutionOutcome::wouldExecute, "plan");
            onEvent(PerformanceTaskExecutionEvent::finished(task.id(), result));
            report.results.push_back(result);
        }
        return report;
    };
    create();
    scheduler->drain();
    const std::vector<PerformanceTask> tasks = {makeTask({.title = "a"}), makeTask({.title = "b"})};
    ASSERT_TRUE(viewModel->startExecution(Category::maintenance, tasks, false));
    scheduler->advance(1.5);
    const auto& presentation = *viewModel->executionPresentation();
    for (const auto& row : presentation.taskProgresses) {
        EXPECT_EQ(row.state, PerformanceExecutionRowProgress::State::rehearsed);
        // The result's message "plan" must not turn up as the row's reason, since wouldExecute is
        // neither a failure nor a partial run.
        EXPECT_EQ(row.reason, std::nullopt);
    }
    EXPECT_FALSE(hasAttentionRows(presentation));
    EXPECT_EQ(multiTaskStatus(presentation), "2 safety plans generated");
    // Nothing changed, so the card offers the tasks again rather than a failure chip.
    EXPECT_FALSE(viewModel->maintenanceCompletionSummary());
}

TEST_F(PerformanceScreenActions, ManageMoreItemsAndTheLogButton) {
    create();
    scheduler->drain();
    ASSERT_TRUE(viewModel->startExecution(Category::loginItems, {makeTask({})}, false));
    scheduler->advance(1.5);
    // Called after a finished login items run, this both closes the execution screen and moves the
    // detail view to maintenance, whichever category was run.
    viewModel->manageMoreItems();
    EXPECT_FALSE(viewModel->executionPresentation());
    EXPECT_EQ(viewModel->detailCategory(), Category::maintenance);

    // No file: a toast says so, and nothing is handed to the desktop.
    services.performanceLogPath = dir / "Logs/performance.log";
    create();
    scheduler->drain();
    // The toast is expected without draining the scheduler, so the missing file has to be noticed
    // within the call itself.
    viewModel->openPerformanceLog();
    EXPECT_EQ(viewModel->inlineToast(), "No log file has been written yet.");
    EXPECT_TRUE(opened.empty());

    dir.write("Logs/performance.log", "line\n");
    // Replaces the toast left by the missing file, and the advance then lets the new one run out.
    // Otherwise an old toast could still be showing when the test checks that a successful opening
    // raises none.
    viewModel->showInlineToast("other", 1);
    scheduler->advance(2);
    viewModel->openPerformanceLog();
    scheduler->drain();
    // Must be an ASSERT, because the next line indexes the first entry. There, rfind with position
    // 0 is a prefix test that does not search the rest of the string.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("file://", 0), 0u);
    EXPECT_FALSE(viewModel->inlineToast());

    // The desktop refuses: the same toast.
    openSucceeds = false;
    // The log file still exists here, so the toast can only come from the refusal. That answer
    // arrives through the scheduler, hence the drain before the check.
    viewModel->openPerformanceLog();
    scheduler->drain();
    EXPECT_EQ(viewModel->inlineToast(), "No log file has been written yet.");
}

TEST_F(PerformanceScreenActions, ARestartInFlightAnnouncesItsRow) {
    const std::string plist = dir.write("LaunchAgents/com.acme.agent.plist", "x");
    services.kickstart = [](const LaunchctlCommand&, double) {
        return std::optional<LaunchctlKickstartResult>(LaunchctlKickstartResult{0, ""});
    };
    create();
    scheduler->drain();
    PerformanceTask::Parameters p;
    p.kind = PerformanceTaskKind::backgroundItem;
    p.title = "com.acme.agent";
    p.targetPath = plist;
    p.runtimeState = LaunchdRuntimeState::loadedRunning(7);
    PerformanceOptimizationReport report;
    // Both items point to the same plist but have different titles, so the restart has to be
    // matched to its own row and not merely to the file.
    report.backgroundItems = {
        PerformanceTask(std::move(p)),
        makeTask(
            {.kind = PerformanceTaskKind::backgroundItem, .title = "other", .targetPath = plist})};
    viewModel->presentReview(report, Category::backgroundItems, {});
    viewModel->showDetailRows(Category::backgroundItems, "", PerformanceSortDirection::ascending);
    auto& rows = viewModel->detailRows();
    ASSERT_EQ(rows.size(), 2);
    // Declared before the connection, so it outlives the slot that writes to it. Connecting only
    // after the rows are shown keeps the announcements from filling the list out of the record.
    std::vector<int> announced;
    auto connection = rows.rowsChanged.connect([&](const platform::RowRange& range) {
        announced.insert(announced.end(), {range.first, range.last});
    });
    // The row is marked and announced during this call, before the scheduler runs the restart.
    // Sorted ascending, "com.acme.agent" is row 0, so the one expected range is 0 to 0; a second
    // announcement would make the record four numbers long.
    viewModel->kickstartBackgroundItem(report.backgroundItems[0]);
    EXPECT_TRUE(rows.at(0).restartInFlight);
    EXPECT_EQ(announced, (std::vector<int>{0, 0}));
    scheduler->drain();
    EXPECT_FALSE(rows.at(0).restartInFlight);
}

}  // namespace
}  // namespace brivane::viewmodel_test
