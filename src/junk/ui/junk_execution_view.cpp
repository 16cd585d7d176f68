/*
 * Builds the removal page from a centred panel that holds an animated picture and a stack of three
 * columns, and chooses the column by the kind of the removal state. Data takes one path: refresh()
 * reads the view model's state and present() writes it into the picture, the labels and the log.
 * The columns and their labels are built once in the constructor and only refilled afterwards. A
 * finished report is also copied, so that the log can be opened later without asking the view
 * model again. The buttons act through the context's perform, so the root is brought in line after
 * each press.
 */
#include "junk/ui/junk_execution_view.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <algorithm>
#include <utility>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_cleanup_pages.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "scan/execution_mode.h"

namespace brivane::junk::ui {

namespace {

using kit::hexColor;
using kit::qtText;
using kit::white;
using shell::ui::makeLabel;
using Kind = JunkFileRemovalState::Case;

// Shared by the shadow, the fill and the outline, whose edges would part if one of them used
// another radius.
constexpr double kPanelRadius = 22;

// The panel behind the row: the material under a three-stop gradient, the hairline and
// the shadow below.
class Panel final : public QWidget {
  public:
    // The shadow's shape comes from the same function and radius as the painted one, so both
    // follow whatever size the page gives the panel.
    explicit Panel(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        new kit::ShadowCaster(
            this, [](const QRectF& r) { return kit::continuousRoundedRect(r, kPanelRadius); },
            QColor::fromRgbF(0, 0, 0, 0.28f), 24, QPointF(0, 14));
    }

  protected:
    // The order counts: the gradient's stops are translucent, 0.18 at most, so the material must
    // already lie under them, and the hairline goes on last to stay unveiled.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const QPainterPath shape = kit::continuousRoundedRect(bounds, kPanelRadius);
        painter.setClipPath(shape);
        kit::paintMaterial(painter, shape, Material::ultraThin);
        painter.fillPath(shape, kit::diagonalGradient(bounds, {{0, white(0.16)},
                                                               {0.5, hexColor("00A83E", 0.18)},
                                                               {1, white(0.06)}}));
        kit::strokeContinuousOutline(painter, bounds, kPanelRadius, white(0.14));
    }
};

// The status badge: a tinted circle with the verdict's symbol.
class ResultBadge final : public QWidget {
  public:
    explicit ResultBadge(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        // A square size is what makes the ellipse in paintEvent a circle; the symbol's 26 is half
        // of this side.
        setFixedSize(52, 52);
    }
    void setBadge(const JunkExecutionBadge& badge) {
        badge_ = badge;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hexColor(badge_.circleColorHex, 0.18));
        painter.drawEllipse(QRectF(rect()));
        kit::paintSymbol(painter, badge_.symbol, QRectF(rect()), 26,
                         QBrush(hexColor(badge_.symbolColorHex)));
    }

  private:
    JunkExecutionBadge badge_;
};

}  // namespace

// Starts in the running pose, at value 0 and breathing, before anyone calls setFinished(). Each
// step of the spring asks for a repaint by itself, so the move does not depend on the clock
// subscription.
JunkExecutionHero::JunkExecutionHero(QWidget* parent)
    : QWidget(parent), finished_(new kit::AnimatedValue(this, 0)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(300, 300);
    connect(finished_, &kit::AnimatedValue::changed, this, [this] {
        update();
        // The spring has put the picture at rest: nothing moves any more.
        if (isAtRest())
            stopBreathing();
    });
    startBreathing();
}

// The clock's callback captures this, so the subscription is given back before the object goes.
JunkExecutionHero::~JunkExecutionHero() {
    stopBreathing();
}

// May be called again with the same value, as present() does on each refresh. The check after
// animateTo covers a picture that already stands at 1, where the change handler may have nothing
// to report.
void JunkExecutionHero::setFinished(bool finished) {
    if (!finished)
        startBreathing();
    finished_->animateTo(finished ? 1 : 0, executionHeroSpring());
    if (isAtRest())
        stopBreathing();
}

// A spring can pass through 1 while still moving, so the value alone does not prove rest; the
// animation must have ended too.
bool JunkExecutionHero::isAtRest() const {
    return finished_->value() == 1 && !finished_->isAnimating();
}

bool JunkExecutionHero::isBreathing() const {
    return breathing_ != 0;
}

// A breathing_ of 0 means no subscription. Without the test a second call would overwrite the
// first id, which could then never be given back. The callback ignores its argument because
// paintEvent reads the clock itself.
void JunkExecutionHero::startBreathing() {
    if (breathing_ == 0)
        breathing_ = kit::FrameClock::shared().subscribe(this, [this](double) { update(); });
}

void JunkExecutionHero::stopBreathing() {
    // The id is set to 0 as it is handed over, so a repeated stop does nothing.
    if (breathing_ != 0)
        kit::FrameClock::shared().unsubscribe(std::exchange(breathing_, 0));
}

double JunkExecutionHero::finishedAmount() const {
    return finished_->value();
}

// The pose is worked out anew at each paint from the spring's value and the clock's time; none is
// stored. Moving the origin to the centre before scaling makes the picture grow about its middle.
// With no offset and a scale of 1, the 280 box spans 10 to 290 of the 300 wide widget.
void JunkExecutionHero::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const JunkHeroPose pose =
        executionHeroPose(finished_->value(), kit::FrameClock::shared().now());
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre + QPointF(pose.offsetX, pose.offsetY));
    painter.scale(pose.scale, pose.scale);
    const QRectF box(-140, -140, 280, 280);
    QPainterPath plate;
    // An inset of 45 on each side of 280 leaves a 190 square, from -95 to 95. It serves only as
    // the shadow's shape and is painted first, so the picture lies over it.
    plate.addRoundedRect(box.adjusted(45, 45, -45, -45), 40, 40);
    kit::paintShadow(painter, plate, hexColor("00C24A", 0.45), 36, QPointF(0, 18));
    painter.drawPixmap(box.topLeft(),
                       shell::ui::illustration(std::string(kJunkHeroImageName), QSize(280, 280)));
}

JunkExecutionView::JunkExecutionView(JunkPageContext context, QWidget* parent)
    : JunkPage(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("junkExecutionPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* panel = new Panel(this);
    panel_ = panel;

    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(44, 44, 44, 44);
    row->setSpacing(40);
    hero_ = new JunkExecutionHero(panel);
    row->addWidget(hero_, 0, Qt::AlignVCenter);
    columns_ = new QStackedLayout();
    idleColumn_ = new QWidget(panel);
    runningColumn_ = buildRunning();
    finishedColumn_ = buildFinished();
    // The two built columns come without a parent and get the panel here; the stack shows one of
    // the three at a time.
    for (QWidget* column : {idleColumn_, runningColumn_, finishedColumn_}) {
        column->setParent(panel);
        columns_->addWidget(column);
    }
    // The columns take the width the fixed picture leaves: a 1040 wide panel less 88 of margins,
    // 300 of picture and 40 of spacing gives them 612.
    row->addLayout(columns_, 1);
    // Must come last, since present() writes to labels that both build methods create.
    refresh(std::nullopt);
}

// Returns a column without a parent, which the constructor adopts. The equal stretches above and
// below keep its content centred in height.
QWidget* JunkExecutionView::buildRunning() {
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    layout->addStretch(1);
    title_ = makeLabel({}, 34, FontWeight::bold, Qt::white, column);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    auto* progress = new QHBoxLayout();
    progress->setSpacing(12);
    progress->addWidget(new kit::Spinner(column), 0, Qt::AlignVCenter);
    activeName_ = new JunkFittingLabel({}, kit::systemFont(14, FontWeight::medium), white(0.7), 1,
                                       column, Qt::ElideMiddle);
    activeName_->setObjectName(QStringLiteral("junkExecutionActiveName"));
    // The name alone has a stretch, so it takes the spare width and the count stays at the row's
    // end.
    progress->addWidget(activeName_, 1, Qt::AlignVCenter);
    count_ = makeLabel({}, 13, FontWeight::medium, white(0.5), column, FontDesign::rounded);
    count_->setObjectName(QStringLiteral("junkExecutionCount"));
    progress->addWidget(count_, 0, Qt::AlignVCenter);
    layout->addLayout(progress);
    layout->addStretch(1);
    return column;
}

QWidget* JunkExecutionView::buildFinished() {
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    resultTitle_ = makeLabel({}, 34, FontWeight::bold, Qt::white, column);
    resultTitle_->setObjectName(QStringLiteral("junkExecutionResultTitle"));
    resultTitle_->setWordWrap(true);
    layout->addWidget(resultTitle_);

    auto* summary = new QHBoxLayout();
    summary->setSpacing(14);
    auto* badge = new ResultBadge(column);
    badge_ = badge;
    summary->addWidget(badge, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(4);
    primary_ = makeLabel({}, 20, FontWeight::bold, Qt::white, column);
    primary_->setObjectName(QStringLiteral("junkExecutionPrimary"));
    lines->addWidget(primary_);
    secondary_ = makeLabel({}, 13, FontWeight::medium, white(0.62), column);
    secondary_->setObjectName(QStringLiteral("junkExecutionSecondary"));
    lines->addWidget(secondary_);
    summary->addLayout(lines, 1);
    layout->addLayout(summary);

    log_ = new QScrollArea(column);
    log_->setObjectName(QStringLiteral("junkExecutionLog"));
    log_->setFrameShape(QFrame::NoFrame);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_->setMaximumHeight(120);
    log_->setWidgetResizable(true);
    log_->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(log_);
    auto* rows = new QWidget();
    logRows_ = new QVBoxLayout(rows);
    logRows_->setContentsMargins(0, 0, 0, 0);
    logRows_->setSpacing(6);
    // This stretch keeps a short log's rows at the top. It stays the last item for good: fillLog()
    // puts rows before it and never removes it.
    logRows_->addStretch(1);
    log_->setWidget(rows);
    rows->setAutoFillBackground(false);  // setWidget turns it on
    // Matches showLog_, which starts false; toggleLog() changes the two together.
    log_->hide();
    layout->addWidget(log_);
    layout->addStretch(1);

    auto* footer = new QHBoxLayout();
    viewLog_ = new JunkButton(qtText(executionViewLogTitle()), JunkSecondaryButtonStyle{}, column);
    viewLog_->setObjectName(QStringLiteral("junkViewLogButton"));
    connect(viewLog_, &QAbstractButton::clicked, this,
            [this] { context_.perform(viewLogSpring(), [this] { toggleLog(); }); });
    footer->addWidget(viewLog_);
    footer->addStretch(1);
    done_ = new JunkButton(qtText(executionDoneTitle()), JunkPrimaryButtonStyle{}, column);
    done_->setObjectName(QStringLiteral("junkDoneButton"));
    connect(done_, &QAbstractButton::clicked, this, [this] {
        // The page does not close itself: the view model changes, and the root then moves on when
        // perform brings it in line.
        context_.perform(executionDoneSpring(), [this] { context_.model.dismissJunkExecution(); });
    });
    footer->addWidget(done_);
    layout->addLayout(footer);
    return column;
}

// The rows are built on opening, because present() leaves a closed log alone. Closing only hides
// them, and the next opening replaces them.
void JunkExecutionView::toggleLog() {
    showLog_ = !showLog_;
    if (showLog_) {
        fillLog(shown_ ? &*shown_ : nullptr);
    }
    log_->setVisible(showLog_);
}

// Replaces all rows with the report's; a null report leaves the log empty.
void JunkExecutionView::fillLog(const JunkFileRemovalReport* report) {
    // Stops at one item, the closing stretch: three rows and the stretch count 4, and three passes
    // leave 1. Deleting a layout item does not delete its widget, so both are deleted.
    while (logRows_->count() > 1) {
        QLayoutItem* item = logRows_->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (report == nullptr) {
        return;
    }
    QWidget* rows = log_->widget();
    int at = 0;
    for (const JunkExecutionLogRow& entry : executionLogRows(*report)) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(
            new JunkSymbolView(std::string(entry.symbol), 10,
                               hexColor(entry.symbolColorHex, entry.symbolOpacity), 0, row),
            0, entry.reason.empty() ? Qt::AlignVCenter : Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        // A long name gives way in its middle; why an item stayed is never cut short.
        texts->addWidget(new JunkFittingLabel(kit::nameText(entry.name), kit::systemFont(12),
                                              white(entry.textOpacity), 1, row, Qt::ElideMiddle));
        if (!entry.reason.empty()) {
            QLabel* reason = makeLabel(qtText(entry.reason), 11, FontWeight::regular,
                                       white(entry.textOpacity * 0.85), row);
            reason->setObjectName(QStringLiteral("junkExecutionLogReason"));
            reason->setWordWrap(true);
            texts->addWidget(reason);
        }
        line->addLayout(texts, 1);
        // Keeps the entry's text on the row itself, where logRows() reads it back whatever the
        // labels have cut short.
        row->setProperty("logText", kit::nameText(entry.text));
        // Inserting at 0, 1, 2 and so on keeps the report's order and leaves the stretch behind
        // the rows.
        logRows_->insertWidget(at++, row);
    }
}

QStringList JunkExecutionView::logRows() const {
    QStringList texts;
    if (!showLog_) {
        return texts;
    }
    for (int i = 0; i < logRows_->count(); ++i) {
        // The stretch has no widget and is passed over here.
        if (QWidget* row = logRows_->itemAt(i)->widget())
            texts << row->property("logText").toString();
    }
    return texts;
}

// The change's animation is not used: the columns switch at once and the picture moves by its own
// spring.
void JunkExecutionView::refresh(const std::optional<Animation>&) {
    present(context_.model.junkFileRemovalState(), isDryRun());
}

// Any state but a finished one clears the kept report. showLog_ is left as it is, so a log that
// was open is filled again when the next report arrives.
void JunkExecutionView::present(const JunkFileRemovalState& state, bool dryRun) {
    shown_ = state.kind == Kind::finished ? state.report : std::nullopt;
    switch (state.kind) {
        case Kind::idle:
            columns_->setCurrentWidget(idleColumn_);
            hero_->setFinished(false);
            break;
        case Kind::running: {
            columns_->setCurrentWidget(runningColumn_);
            hero_->setFinished(false);
            title_->setText(qtText(executionRunningTitle(state.category)));
            activeName_->setText(kit::nameText(state.activeName));
            const std::optional<std::string> count =
                executionCountText(state.completed, state.total);
            // Without a count text the label is hidden and emptied, so no earlier count remains in
            // it.
            count_->setVisible(count.has_value());
            count_->setText(count ? qtText(*count) : QString());
            break;
        }
        case Kind::finished: {
            // Without a report there is nothing to fill in, so the column and the picture stay as
            // they were.
            if (!state.report) {
                break;
            }
            const JunkFileRemovalReport& report = *state.report;
            // Read before the switch, after which it would always be true. It limits the focus
            // change to the column's arrival, so later refreshes do not pull the focus away from
            // another control.
            const bool wasShown = columns_->currentWidget() == finishedColumn_;
            columns_->setCurrentWidget(finishedColumn_);
            hero_->setFinished(true);
            resultTitle_->setText(qtText(executionResultTitle(report, dryRun)));
            static_cast<ResultBadge*>(badge_)->setBadge(executionBadge(report));
            primary_->setText(qtText(executionPrimaryLine(report, dryRun)));
            secondary_->setText(qtText(executionSecondaryLine(report, dryRun)));
            if (showLog_) {
                fillLog(&report);
            }
            // Done is the page's default: Return on the page presses it.
            if (!wasShown && isVisible()) {
                done_->setFocus(Qt::OtherFocusReason);
            }
            break;
        }
    }
}

void JunkExecutionView::resizeEvent(QResizeEvent* event) {
    JunkPage::resizeEvent(event);
    // As wide as offered up to 1040 (60 kept clear on each side) and as high as offered
    // between 380 and 460, centred.
    const int width = std::max(0, std::min(1040, this->width() - 120));
    const int height = std::clamp(this->height(), 380, 460);
    // A page of 1400 by 900 gives a 1040 by 460 panel at 180, 220; one 800 wide gives a width of
    // 680 at 60.
    panel_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

// Receives Return, or Enter on the keypad, when the focused child leaves the key unhandled. Before
// the finished column shows, the key goes on to the base class, so it cannot dismiss a running
// removal.
void JunkExecutionView::keyPressEvent(QKeyEvent* event) {
    const bool finished = columns_->currentWidget() == finishedColumn_;
    if (finished && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        done_->click();
        event->accept();
        return;
    }
    JunkPage::keyPressEvent(event);
}

}  // namespace brivane::junk::ui
