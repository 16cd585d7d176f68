/*
 * Builds the review page as one column (restart bar, helper strip, headline with "View All", card
 * grid) and keeps it in step with the view model. The constructor creates every widget once and
 * hands the buttons callbacks into the model; refresh() then pushes the model's current values
 * into those same widgets. The strip has a path of its own: refresh() fills in its message,
 * showStrip() sets the target of an animated presence between 0 and 1, and placeStrip() turns each
 * value of it into an effect progress and a box height. The grid places its cards itself, without
 * a Qt layout, and does so again whenever it is resized or a card asks for a new layout.
 */
#include "performance/ui/performance_review_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/animated_value.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/symbols.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/ui/shell_widgets.h"
#include "performance/ui/performance_review_cards.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;
using Category = PerformanceDetailCategory;

namespace {

// "View All": a bold white label on a deep orange fill, which keeps it readable on the
// page's bright orange, with a faint white rim.
struct ViewAllButtonStyle : PerformanceButtonStyle {
    ViewAllButtonStyle() {
        // Fields not set here keep the values PerformanceButtonStyle gives them.
        fontSize = 14;
        label = white(0.96);
        padX = 20;
        padY = 11;
        normal = hexColor("C2410C", 0.85);
        pressed = hexColor("9A3412", 0.85);
        radius = 12;
        border = white(0.16);
    }
};

// The cards' area: the grid's sizes, placed at the top centre of the reader.
class CardGrid final : public QWidget {
  public:
    CardGrid(QWidget* ram, QWidget* wide, QWidget* login, QWidget* background, QWidget* parent)
        : QWidget(parent), ram_(ram), wide_(wide), login_(login), background_(background) {
        // The cards arrive without a parent, so the grid adopts them and they are destroyed with
        // it. QWidget::setParent hides a widget, hence the explicit show().
        for (QWidget* card : {ram, wide, login, background}) {
            card->setParent(this);
            card->show();
            // New texts may need other heights: the rows are worked out again.
            card->installEventFilter(this);
        }
    }

  protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The request is only observed: the event still goes on to the card, whose own layout
        // needs it.
        if (event->type() == QEvent::LayoutRequest)
            arrange();
        return QWidget::eventFilter(watched, event);
    }

  private:
    // Works out all four frames from the current size. The column widths must come first, because
    // the heights the texts need depend on them, and the row heights must be final before anything
    // is placed.
    void arrange() {
        // Leaves 44 free on each side and 28 at the bottom; the clamps keep a very small widget
        // from giving a negative size. A width of 1088 gives a reader 1000 wide.
        const QRectF reader(44, 0, std::max(0, width() - 88), std::max(0, height() - 28));
        auto grid = performanceReviewGrid(reader.width(), reader.height());
        // Two small cards and the 16 between them fill the right column: at 516 wide each gets
        // 250, and the second starts 266 in and ends flush with the wide card above. They share
        // one row, so the greater of their two needed heights counts for both.
        const double smallWidth = std::max(0.0, (grid.rightColumnWidth - 16) / 2);
        // Our fonts run wider than the system's: at narrow widths the wide card's texts
        // wrap onto more lines than its share holds.
        fitReviewRows(
            grid, neededHeight(wide_, grid.rightColumnWidth),
            std::max(neededHeight(login_, smallWidth), neededHeight(background_, smallWidth)));
        // Centres the row within the reader: a row of 900 in a reader of 1000 starts at 44 + 50 =
        // 94.
        const double left = reader.left() + (reader.width() - grid.rowWidth) / 2;
        const double top = reader.top();
        const auto place = [](QWidget* card, double x, double y, double w, double h) {
            card->setGeometry(QRectF(x, y, w, h).toRect());
        };
        place(ram_, left, top, grid.ramCardWidth, grid.cardHeight);
        const double right = left + grid.ramCardWidth + 16;
        place(wide_, right, top, grid.rightColumnWidth, grid.wideCardHeight);
        const double smallTop = top + grid.wideCardHeight + 16;
        place(login_, right, smallTop, smallWidth, grid.smallCardHeight);
        place(background_, right + smallWidth + 16, smallTop, smallWidth, grid.smallCardHeight);
    }

    // The height a card needs at the given width, or its minimum hint when its height does not
    // depend on width. The width is cut down to a whole number, so 250.5 is measured at 250 and
    // the wrapped text is never measured wider than its share.
    static double neededHeight(QWidget* card, double width) {
        const int w = static_cast<int>(width);
        return card->hasHeightForWidth() ? card->heightForWidth(w)
                                         : card->minimumSizeHint().height();
    }

    // Plain pointers to child widgets; Qt's parent link owns them.
    QWidget* ram_;
    QWidget* wide_;
    QWidget* login_;
    QWidget* background_;
};

}  // namespace

PerformanceReviewView::PerformanceReviewView(
    std::shared_ptr<PerformanceOptimizationViewModel> model, bool stripForced, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), stripForced_(stripForced) {
    setObjectName(QStringLiteral("performanceReview"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Wraps an action on the model as a button callback. It has to use model_, because the
    // constructor's parameter was already moved from in the initializer list.
    const auto call = [this](auto action) { return whileAlive(model_, action); };
    // The returned callback holds the category by value. The reference to `call` is used only
    // while `open` itself runs, so it must not be stored beyond this constructor.
    const auto open = [&call](Category category) {
        return call([category](PerformanceOptimizationViewModel& m) {
            shell::withAnimation(PerformanceMotion::openDetail(),
                                 [&m, category] { m.openDetail(category); });
        });
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(34);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(46, 0, 0, 0);
    auto* restart = new PerformancePlainButton(
        "arrow.counterclockwise", qtText(L("performance.review.restart_scan", "Restart")), 14,
        white(0.75), 7, topBar);
    restart->setObjectName(QStringLiteral("restartButton"));
    // Only raises the confirmation flag in the model; nothing is restarted from here.
    connect(restart, &QAbstractButton::clicked, this,
            call([](auto& m) { m.setRestartConfirmationPresented(true); }));
    top->addWidget(restart);
    top->addStretch();
    column->addWidget(topBar);

    // The strip comes in from the top edge, fading in, and leaves the same way; the room
    // it takes opens and closes with it.
    stripBox_ = new QWidget(this);
    auto* stripColumn = new QVBoxLayout(stripBox_);
    // These 8 above the strip are counted again in placeStrip(), which sets the box's height; the
    // two numbers must change together.
    stripColumn->setContentsMargins(0, 8, 0, 0);
    strip_ = new PerformanceHelperMonitorStrip(call([](auto& m) { m.refreshHelperSnapshot(); }),
                                               call([](auto& m) { m.runHelperDiagnostic(); }),
                                               stripBox_);
    // As wide as the page allows up to 760, centred; its own height while the room around
    // it opens and closes. An alignment would shrink it to its hint, which has no room
    // for the message.
    strip_->setMaximumWidth(760);
    strip_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Its height follows its message, wrapped at the width the strip is given.
    stripBox_->installEventFilter(this);
    // The strip's stretch of 1000 against 1 on each side gives it nearly all the width until it
    // reaches its maximum; beyond that the side stretches share the rest equally and keep it
    // centred.
    auto* stripRow = new QHBoxLayout;
    stripRow->addStretch(1);
    stripRow->addWidget(strip_, 1000);
    stripRow->addStretch(1);
    stripColumn->addLayout(stripRow);
    stripArrival_ = new PerformanceEdgeEffect(Qt::TopEdge, strip_);
    strip_->setGraphicsEffect(stripArrival_);
    // Starts at 0, matching the box hidden just below, so a first refresh without a strip has
    // nothing to animate.
    stripPresence_ = new kit::AnimatedValue(this, 0);
    connect(stripPresence_, &kit::AnimatedValue::changed, this, [this] { placeStrip(); });
    stripBox_->hide();
    column->addWidget(stripBox_);

    hero_ = new QWidget(this);
    heroColumn_ = new QVBoxLayout(hero_);
    // The column's margins are left to refresh(), since they depend on whether the strip is shown.
    heroColumn_->setSpacing(22);
    auto* headline = new kit::ParagraphLabel(
        qtText(L("performance.review.hero.title",
                 "Use recommendations curated for you\nor run performance tasks manually.")),
        kit::systemFont(28, FontWeight::bold), white(0.94), 6, hero_);
    headline->setObjectName(QStringLiteral("reviewHeadline"));
    headline->setAlignment(Qt::AlignHCenter);
    heroColumn_->addWidget(headline, 0, Qt::AlignHCenter);
    auto* viewAll = new PerformanceStyledButton(
        ViewAllButtonStyle(), qtText(L("performance.review.view_all_tasks", "View All")), hero_);
    viewAll->setObjectName(QStringLiteral("viewAllButton"));
    connect(viewAll, &QAbstractButton::clicked, this, open(Category::maintenance));
    heroColumn_->addWidget(viewAll, 0, Qt::AlignHCenter);
    column->addWidget(hero_);

    ram_ = new PerformanceRAMCard(call([](auto& m) { m.runRAMRelease(); }));
    // "View" on this card opens the same maintenance detail as "View All"; the other button runs
    // the batch directly.
    wide_ = new PerformanceWideCard(qtText(L("performance.review.run_tasks", "Run Task")),
                                    open(Category::maintenance),
                                    call([](auto& m) { m.runAllMaintenance(); }));
    loginIcon_ = new PerformanceLoginItemsCardIcon;
    login_ = new PerformanceSmallCard(loginIcon_, qtText(L("performance.review.view", "View")),
                                      open(Category::loginItems));
    login_->setObjectName(QStringLiteral("loginItemsCard"));
    login_->actionButton()->setObjectName(QStringLiteral("loginItemsButton"));
    background_ = new PerformanceSmallCard(new PerformanceBackgroundItemsCardIcon,
                                           qtText(L("performance.review.view", "View")),
                                           open(Category::backgroundItems));
    background_->setObjectName(QStringLiteral("backgroundItemsCard"));
    background_->actionButton()->setObjectName(QStringLiteral("backgroundItemsButton"));
    auto* ram = ram_;
    auto* wide = wide_;
    auto* login = login_;
    auto* background = background_;
    grid_ = new CardGrid(ram, wide, login, background, this);
    column->addWidget(grid_, 1);
    // Must stay last: it reaches into the strip, the hero column and all four cards.
    refresh();
}

PerformanceReviewView::~PerformanceReviewView() = default;

// Asks isHidden() rather than isVisible(), so the answer follows the chip's own state even while
// the page around it is not on screen. No chip gives nullopt, a chip without failures false, one
// with failures true.
std::optional<bool> PerformanceReviewView::completionChipFailures() const {
    if (wide_->chip()->isHidden())
        return std::nullopt;
    return wide_->chip()->showsFailures();
}

bool PerformanceReviewView::isStripShown() const {
    // The target is only ever set to exactly 0 or 1, so comparing doubles for equality is sound
    // here. The current value would not do: it is still 0 when the strip starts to come in.
    return stripPresence_->target() == 1;
}

// Starts the strip's way in or out. A repeated call with the same target returns early, so
// frequent refreshes do not restart a running animation.
void PerformanceReviewView::showStrip(bool shown) {
    const double target = shown ? 1 : 0;
    if (stripPresence_->target() == target)
        return;
    // The box must be visible before the way in begins. On the way out it stays visible, and
    // placeStrip() hides it once the animation has ended.
    if (shown)
        stripBox_->show();
    // An animation already set for the current change wins over the strip's own. While the page is
    // not visible, as during construction, none is passed.
    stripPresence_->animateTo(
        target, isVisible() ? shell::currentAnimation().value_or(PerformanceMotion::strip())
                            : std::optional<Animation>());
    placeStrip();
}

// Applies the current presence to the effect, the strip's height and the box's height. It can be
// called at any time and gives the same result for the same presence, width and message.
void PerformanceReviewView::placeStrip() {
    const double presence = stripPresence_->value();
    stripArrival_->setProgress(presence);
    // At rest the strip paints as any widget does: an effect left on would draw it over
    // the sheet's dimmed backdrop in the window.
    stripArrival_->setEnabled(presence < 1);
    // Measures at the width the strip can really have: a box of 900 gives 760, one of 600 gives
    // 600. The lower bound of 1 covers a box that has no width yet.
    const int width = std::min(strip_->maximumWidth(), std::max(1, stripBox_->width()));
    // The strip keeps its full height at every step, and only the box around it grows or shrinks.
    // This must come before the next line, which reads that height.
    strip_->setFixedHeight(strip_->heightForWidth(width));
    const int full = 8 + strip_->height();
    // With a strip 60 high the box is 68 at rest and 34 at presence 0.5. The clamp keeps a value
    // beyond 0 or 1 from giving a negative height or extra room.
    stripBox_->setFixedHeight(static_cast<int>(std::lround(std::clamp(presence, 0.0, 1.0) * full)));
    // Presence is also 0 at the very start of the way in, so the box is hidden only when no
    // animation is running.
    if (presence <= 0 && !stripPresence_->isAnimating())
        stripBox_->hide();
}

bool PerformanceReviewView::eventFilter(QObject* watched, QEvent* event) {
    // A new width can wrap the message differently, so the height is measured again. placeStrip()
    // resizes the box itself and so comes back here, but the height does not depend on the box's
    // old height, and the second pass changes nothing.
    if (watched == stripBox_ && event->type() == QEvent::Resize)
        placeStrip();
    return QWidget::eventFilter(watched, event);
}

void PerformanceReviewView::refresh() {
    const auto& model = *model_;
    const bool strip = showsHelperStrip(model.helperMonitorSnapshot().phase, stripForced_);
    // The message goes in before the strip is measured below. When the strip is leaving it is not
    // updated, so it keeps its last message on the way out.
    if (strip)
        strip_->present(model.helperMonitorSnapshot(), model.isRunningHelperDiagnostic());
    showStrip(strip);
    // Needed although showStrip() also places the strip: that call returns early when the target
    // is unchanged, and a new message may still need another height.
    placeStrip();
    // The hero sits tighter while the strip takes room above it: 8 and 16 instead of 10 and 30.
    // The margins switch at once and do not follow the strip's animation.
    heroColumn_->setContentsMargins(0, strip ? 8 : 10, 0, strip ? 16 : 30);

    ram_->setReleaseEnabled(isRAMReleaseEnabled(model.report()));
    wide_->setTexts(qtText(model.maintenanceCardTitle()), qtText(model.maintenanceCardSubtitle()));
    wide_->setPreviewTasks(model.maintenancePreviewTasks());
    wide_->setCompletionStatus(model.maintenanceCompletionSummary());
    // With no recommended maintenance task there is nothing to run, so the run button is disabled.
    wide_->setPrimaryEnabled(!model.recommendedMaintenanceTasks().empty());
    login_->setTitle(qtText(loginItemsCardTitle(model.report())));
    loginIcon_->setRepresentativeIconPath(model.representativeLoginItemIconPath().value_or(""));
    // The title is made from the number of background items visible now, so it must be set again
    // whenever that list changes.
    background_->setTitle(qtText(backgroundItemsCardTitle(
        static_cast<int>(model.visibleTasks(Category::backgroundItems).size()))));
}

}  // namespace brivane::performance::ui
