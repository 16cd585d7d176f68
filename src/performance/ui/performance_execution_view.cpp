/*
 * Shows a run of performance tasks, from its first moment to its outcome, as a card with an
 * illustration beside a text column, and a bar of buttons below. The view model holds the state:
 * refresh() reads its current presentation and switches between a task list, a multi-task outcome
 * row and a single-task block by task count and phase. The list and the recap popover both paint
 * straight from the model's execution rows, and their delegate measures and paints with the same
 * helper methods, so heights and drawing agree. Motion comes from the shared frame clock, which
 * the list and the illustration subscribe to while something runs and must release when it stops.
 * Because refresh() touches nearly all the widgets, the constructor calls it last.
 */
#include "performance/ui/performance_execution_view.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/popover.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "app/shell/animation_transaction.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_execution_row_list_model.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;
using Phase = PerformanceExecutionPresentation::Phase;
using RowState = PerformanceExecutionRowProgress::State;

namespace {

// The card's row: 48 of padding, the invisible first element's 48, the 320-point icon
// area, 48, the text column, 48 of padding; 36 above and below; at most 460 tall.
constexpr int kCardPadX = 48;
constexpr int kCardPadY = 36;
// The icon area needs 320 + 2 × 36 = 392, so it fits under this cap, and the text column gets at
// most 460 − 72 = 388 of height.
constexpr int kCardMaximumHeight = 460;
constexpr int kHeroArea = 320;
constexpr int kRowGap = 48;
constexpr int kSingleColumnWidth = 480;
constexpr int kMultiColumnWidth = 540;
// The single task's texts wrap beside the 70-point badge and its 16 of spacing; the
// artifact block keeps its own 460 and reaches past the column to the trailing side.
constexpr int kBadgeWidth = 70;
constexpr int kBadgeGap = 16;
// 480 − 70 − 16 = 394, the width left for the headline, the running caption and the explainer.
constexpr int kSingleTextWidth = kSingleColumnWidth - kBadgeWidth - kBadgeGap;
constexpr int kArtifactWidth = 460;
constexpr int kRowSpacing = 14;
constexpr int kRecapSpacing = 10;

QFont taskRowTitleFont() {
    return kit::systemFont(17, FontWeight::semibold);
}
QFont reasonFont() {
    return kit::systemFont(11, FontWeight::regular, FontDesign::monospaced);
}
QFont indicatorFont(const PerformanceRowIndicator& look) {
    // "Failed" and its kin are bold 13; "Cancelled" is a quieter 12.
    return look.symbol.empty() ? kit::systemFont(12, FontWeight::semibold)
                               : kit::systemFont(13, FontWeight::bold);
}

// An empty hex stands for white; the opacity applies in both cases.
QColor colorOf(const PerformanceRowIndicator& look) {
    return look.colorHex.empty() ? white(look.opacity) : hexColor(look.colorHex, look.opacity);
}

QLabel* monospacedCaption(QWidget* parent) {
    return makeText("", 12, FontWeight::medium, white(0.48), parent, FontDesign::monospaced);
}

// A widget with `above` points of room over it, the two shown and hidden together.
QWidget* spacedAbove(QWidget* content, int above, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, above, 0, 0);
    column->setSpacing(0);
    // Adopts the content whatever parent it came with, including none: ramBar_ and singleElapsed_
    // are created without one and belong to the box from here on.
    content->setParent(box);
    column->addWidget(content);
    return box;
}

}  // namespace

// The state indicator.

QSizeF PerformanceExecutionTaskStateIndicator::size(const PerformanceRowIndicator& look) {
    // Anything but a label takes a fixed 18-point square. A label is as wide as its text, plus 6
    // of gap and 18 of symbol when it has one: a 40-point text makes 64. paint() lays the label
    // out with the same numbers, and titleBox() subtracts this width, so a change here must be
    // made in both places.
    if (look.shape != PerformanceRowIndicator::Shape::label)
        return {18, 18};
    const QFontMetricsF metrics(indicatorFont(look));
    return {metrics.horizontalAdvance(qtText(look.text)) + (look.symbol.empty() ? 0 : 6 + 18),
            std::max(18.0, metrics.height())};
}

// Draws the look inside a box of the size that size() gave. `spin` is the fraction of a turn, from
// 0 up to 1, and matters to the spinner alone. The painter's state is saved and restored, so the
// caller's pen, brush and font survive.
void PerformanceExecutionTaskStateIndicator::paint(QPainter& painter, const QRectF& box,
                                                   const PerformanceRowIndicator& look,
                                                   double spin) {
    using Shape = PerformanceRowIndicator::Shape;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorOf(look);
    switch (look.shape) {
        case Shape::ring:
            painter.setPen(QPen(color, 1.4));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the 1.4 pen, so the stroke's outer edge stays inside the box.
            painter.drawEllipse(box.adjusted(0.7, 0.7, -0.7, -0.7));
            break;
        case Shape::spinner: {
            const QRectF ring = box.adjusted(3, 3, -3, -3);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(white(0.2), 2));
            painter.drawEllipse(ring);
            painter.setPen(QPen(white(0.85), 2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counterclockwise when positive, so
            // the negated start turns the 100-degree arc clockwise: a spin of 0.25 gives −1440,
            // which is −90 degrees.
            painter.drawArc(ring, static_cast<int>(-spin * 360 * 16), 100 * 16);
            break;
        }
        case Shape::symbol:
            kit::paintSymbol(painter, look.symbol, box, 15, color);
            break;
        case Shape::label: {
            const QFont font = indicatorFont(look);
            painter.setFont(font);
            painter.setPen(color);
            const QString text = qtText(look.text);
            const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
            // The extra point is slack for fractional text widths; the symbol below is placed from
            // the unpadded width, so it does not shift.
            painter.drawText(QRectF(box.left(), box.top(), textWidth + 1, box.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, text);
            if (!look.symbol.empty()) {
                kit::paintSymbol(painter, look.symbol,
                                 QRectF(box.left() + textWidth + 6, box.center().y() - 9, 18, 18),
                                 14, color);
            }
            break;
        }
    }
    painter.restore();
}

// Task rows.

PerformanceExecutionTaskRowDelegate::PerformanceExecutionTaskRowDelegate(
    const PerformanceExecutionRowListModel& rows, int spacing, bool withReasons, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows), spacing_(spacing), withReasons_(withReasons) {}

// The wrapped lines of a failed row's reason, or none when reasons are off, the row is out of
// range, the task did not fail or it carries no reason. sizeHint() and paint() both ask here,
// which keeps the reserved height equal to what is drawn.
QStringList PerformanceExecutionTaskRowDelegate::reasonLines(int row, int width) const {
    if (!withReasons_ || row < 0 || row >= rows_.size())
        return {};
    const auto& progress = rows_.at(row);
    if (progress.state != RowState::failed || !progress.reason)
        return {};
    // Every line of it, each given its full height.
    return cappedLines(qtText(*progress.reason), reasonFont(), std::max(1, width - kReasonInset),
                       kReasonLines);
}

// Wraps the title to the room left beside the row's current indicator. A change of state can
// therefore change the line count: an indicator that grows from an 18-point spinner to a longer
// label narrows the title and may push it onto another line.
QStringList PerformanceExecutionTaskRowDelegate::titleLines(int row, int width) const {
    if (row < 0 || row >= rows_.size())
        return {};
    const auto& progress = rows_.at(row);
    const QSizeF indicator =
        PerformanceExecutionTaskStateIndicator::size(executionRowIndicator(progress.state));
    // Only the width of this box is used, so the origin and height are placeholders. For a
    // 540-point row with an 18-point indicator it is 540 − 58 − 18 = 464, less kTitleToIndicator.
    const QRectF box = titleBox(QRectF(0, 0, width, kRowHeight), indicator.width());
    // Rounded down so that a line is not measured wider than it can be drawn, and kept at 1 or
    // more because titleBox() gives 0 for a very narrow row.
    return cappedLines(kit::nameText(progress.title), taskRowTitleFont(),
                       std::max(1, static_cast<int>(std::floor(box.width()))), kTitleLines);
}

namespace {

// A row's line: the icon's 44, or the title's lines where they need more.
double lineHeight(const QStringList& title) {
    // Two lines of 20 points make 40 and leave the row at 44; two lines of 24 make 48 and the row
    // grows to that.
    return std::max<double>(PerformanceExecutionTaskRowDelegate::kRowHeight,
                            std::ceil(title.size() * QFontMetricsF(taskRowTitleFont()).height()));
}

}  // namespace

// The height is the title line, the spacing below it and, for a failed row with reasons, 4 points
// of gap plus the reason lines. With a 44-point line, a spacing of 10 and two reason lines of
// 13.5, that is 44 + 10 + 4 + 27 = 85. Wrapping follows the width in option.rect, so whoever
// measures must set it, as contentHeight() does. The last row carries its spacing too.
QSize PerformanceExecutionTaskRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) const {
    int height =
        static_cast<int>(lineHeight(titleLines(index.row(), option.rect.width()))) + spacing_;
    const int reasons = static_cast<int>(reasonLines(index.row(), option.rect.width()).size());
    if (reasons > 0)
        height += 4 + static_cast<int>(std::ceil(reasons * QFontMetricsF(reasonFont()).height()));
    return {option.rect.width(), height};
}

// The span between the 44-point icon with its 14 of gap and the indicator with its own gap. Where
// these overlap in a narrow row the width is 0, not negative.
QRectF PerformanceExecutionTaskRowDelegate::titleBox(const QRectF& line, double indicatorWidth) {
    const double left = line.left() + 44 + 14;
    const double right = line.right() - indicatorWidth - kTitleToIndicator;
    return {left, line.top(), std::max(0.0, right - left), line.height()};
}

// Paints from the row's data in the list model, not from the index's roles; a row index beyond the
// data draws nothing. The lines are worked out again here with the same helpers as in sizeHint(),
// from the same width.
void PerformanceExecutionTaskRowDelegate::paint(QPainter* painter,
                                                const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
    const int row = index.row();
    if (row < 0 || row >= rows_.size())
        return;
    const auto& progress = rows_.at(row);
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QStringList titles = titleLines(row, option.rect.width());
    // The line leaves out the spacing and the reasons, so the icon, title and indicator centre on
    // each other and stay put when a reason appears underneath.
    const QRectF line(option.rect.left(), option.rect.top(), option.rect.width(),
                      lineHeight(titles));
    paintTaskIcon(p, QRectF(line.left(), line.center().y() - 22, 44, 44), progress.kind, {});
    const auto look = executionRowIndicator(progress.state);
    const QSizeF indicator = PerformanceExecutionTaskStateIndicator::size(look);
    const QRectF indicatorBox(line.right() - indicator.width(),
                              line.center().y() - indicator.height() / 2, indicator.width(),
                              indicator.height());
    // The fractional part of the clock's reading is the spin: 12.25 gives 0.25, a quarter turn.
    // Rows share the clock, so their spinners turn in step.
    const double spin = std::fmod(kit::FrameClock::shared().now(), 1.0);
    PerformanceExecutionTaskStateIndicator::paint(p, indicatorBox, look, spin);
    const QRectF title = titleBox(line, indicator.width());
    p.setFont(taskRowTitleFont());
    p.setPen(white(0.94));
    const double titleLine = QFontMetricsF(taskRowTitleFont()).height();
    // The lines are centred as one block: two lines of 20 in a 44-point line start 22 − 20 = 2
    // below its top.
    double titleTop = line.center().y() - titles.size() * titleLine / 2;
    for (const QString& text : titles) {
        p.drawText(QRectF(title.left(), titleTop, title.width(), titleLine),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        titleTop += titleLine;
    }
    const QStringList reasons = reasonLines(row, option.rect.width());
    if (!reasons.isEmpty()) {
        p.setFont(reasonFont());
        p.setPen(white(0.52));
        const double height = QFontMetricsF(reasonFont()).height();
        // The same 4 points of gap that sizeHint() adds before the reasons.
        double y = line.bottom() + 4;
        for (const QString& text : reasons) {
            p.drawText(QRectF(line.left() + kReasonInset, y, line.width() - kReasonInset, height),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            y += height;
        }
    }
    p.restore();
}

// Handles tooltip events itself, and returns true even when there is nothing to show, so the
// default tooltip handling does not run as well. Other help events are left unhandled.
bool PerformanceExecutionTaskRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                                    const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return false;
    // Only over the row itself: the reason text below it says the same already.
    const QRect line(option.rect.left(), option.rect.top(), option.rect.width(),
                     static_cast<int>(lineHeight(titleLines(index.row(), option.rect.width()))));
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty() || !line.contains(event->pos())) {
        QToolTip::hideText();
        return true;
    }
    // Passing the line's rectangle makes Qt hide the tip once the cursor leaves it, for instance
    // to go down to the reason text.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), line);
    return true;
}

// A list without selection or focus, transparent so that the card or popover behind it shows
// through. `spacing` goes under each row as part of its height, and `withReasons` adds the failure
// texts; the card's list leaves them out and the recap's has them. The rows are held by reference
// and must outlive the panel.
PerformanceExecutionTaskListPanel::PerformanceExecutionTaskListPanel(
    PerformanceExecutionRowListModel& rows, int spacing, bool withReasons, QWidget* parent)
    : QListView(parent), rows_(rows) {
    setObjectName(QStringLiteral("executionTaskList"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // A long title takes a second line, so rows differ in height.
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
    kit::useDarkScrollBars(this);
    // The adapter and the delegate read the same rows, so an index from one addresses the matching
    // entry for the other.
    items_ = new kit::RowItemModel(rows_, this);
    setModel(items_);
    delegate_ = new PerformanceExecutionTaskRowDelegate(rows_, spacing, withReasons, this);
    setItemDelegate(delegate_);
    // A state change can alter a row's height through its indicator width or reason, and can start
    // or end the running row, so both the size hint and the clock subscription are brought up to
    // date.
    const auto changed = [this] {
        updateGeometry();
        followRows();
    };
    connect(items_, &QAbstractItemModel::modelReset, this, changed);
    connect(items_, &QAbstractItemModel::dataChanged, this, changed);
    // A row may already be running when the panel is made, with no model signal to announce it.
    followRows();
}

PerformanceExecutionTaskListPanel::~PerformanceExecutionTaskListPanel() {
    // The tick's callback captures this panel, so it must be gone before the panel is.
    kit::FrameClock::shared().unsubscribe(tick_);
    // The view lets go of the adapter before the adapter goes.
    setModel(nullptr);
}

// A row out of range gives a default indicator instead of reading past the rows.
PerformanceRowIndicator PerformanceExecutionTaskListPanel::indicator(int row) const {
    return row >= 0 && row < rows_.size() ? executionRowIndicator(rows_.at(row).state)
                                          : PerformanceRowIndicator{};
}

// Adds up the delegate's heights at the viewport's width, taken as at least 1 so that wrapping has
// a width to work with before layout. The spacing under the last row is included: three one-line
// rows of 44 with a spacing of 14 give 3 × 58 = 174. The cost grows with the row count, as each
// row is wrapped and measured.
int PerformanceExecutionTaskListPanel::contentHeight() const {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, std::max(1, viewport()->width()), 0);
    int height = 0;
    const int count = rows_.size();
    // The constructor turns uniform sizes off; were they turned on, the first row's height would
    // stand for all of them.
    if (uniformItemSizes() && count > 0)
        return count * delegate_->sizeHint(option, items_->index(0, 0)).height();
    for (int i = 0; i < count; ++i)
        height += delegate_->sizeHint(option, items_->index(i, 0)).height();
    return height;
}

QSize PerformanceExecutionTaskListPanel::sizeHint() const {
    // The rows' own height: a layout with less room makes the list scroll.
    return {QListView::sizeHint().width(), contentHeight()};
}

// Holds a clock subscription exactly while a row is running. A tick_ of 0 means none is held, so
// repeated calls neither subscribe twice nor release twice, and refresh() and the model's signals
// can both call it freely.
void PerformanceExecutionTaskListPanel::followRows() {
    const bool running = rows_.hasRunningRow();
    if (running && tick_ == 0) {
        tick_ = kit::FrameClock::shared().subscribe(viewport(),
                                                    [this](double) { viewport()->update(); });
    } else if (!running && tick_ != 0) {
        kit::FrameClock::shared().unsubscribe(tick_);
        tick_ = 0;
        // One last repaint, since no tick will come to replace the spinner's final frame.
        viewport()->update();
    }
}

void PerformanceExecutionTaskListPanel::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A new width may wrap the titles and reasons onto other lines.
    scheduleDelayedItemsLayout();
}

// The recap.

PerformanceExecutionTaskRecapPopover::PerformanceExecutionTaskRecapPopover(
    PerformanceExecutionRowListModel& rows, int maximumHeight, std::function<void()> openLog,
    QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("taskRecap"));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(makeText(L("performance.execution.recap.title", "Task Recap"), 14,
                               FontWeight::bold, white(0.55), this));
    list_ = new PerformanceExecutionTaskListPanel(rows, kRecapSpacing, true, this);
    list_->setObjectName(QStringLiteral("recapEntries"));
    // The popover's 420 less its two 20-point side margins.
    list_->setFixedWidth(420 - 40);
    column->addWidget(list_);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, white(0.12));
    divider->setPalette(palette);
    column->addWidget(divider);
    auto* open = new PerformancePlainButton(
        "doc.text", qtText(L("performance.execution.recap.open_full_log", "Open Full Log File")),
        12, white(0.72), 6, this);
    open->setObjectName(QStringLiteral("openFullLogButton"));
    // The callback is moved into the connection, so openLog must not be used after this line.
    connect(open, &QAbstractButton::clicked, this, std::move(openLog));
    column->addWidget(open, 0, Qt::AlignLeft);
    // Grows with its entries, without the last one's spacing, up to what the window has.
    const int chrome = 20 + 14 + QFontMetrics(kit::systemFont(14, FontWeight::bold)).height() + 14 +
                       1 + 14 + open->sizeHint().height() + 20;
    // chrome is the column without the list: two margins of 20, the title, three gaps of 14, the
    // 1-point divider and the button. It repeats the layout above by hand and must change along
    // with it. With no rows the difference would be negative, hence the 0.
    const int entries = std::max(0, list_->contentHeight() - kRecapSpacing);
    // With 400 of maximum height and 120 of chrome, the list gets at most 280 and scrolls beyond
    // that; fewer entries make it shorter.
    list_->setFixedHeight(std::max(0, std::min(entries, maximumHeight - chrome)));
}

// The illustration in its 320-point area: breathing while the run goes on, larger and
// to the left once it is done; the change between the two poses springs. It is drawn
// over the whole card, so its shadow and its larger pose are not cut at the area's
// edge, and it takes no click.
class PerformanceExecutionHero final : public QWidget {
  public:
    // `area` is an empty widget that marks where the illustration belongs; `card` is the parent
    // and the surface drawn on. The completion value starts at 0, the running pose, and repaints
    // the widget as it changes.
    PerformanceExecutionHero(QWidget* area, QWidget* card)
        : QWidget(card), area_(area), completion_(new kit::AnimatedValue(this, 0)) {
        setObjectName(QStringLiteral("performanceExecutionHero"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(completion_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }
    ~PerformanceExecutionHero() override { kit::FrameClock::shared().unsubscribe(tick_); }

    // Breathes on the frame clock while the run goes on; once done, the spring to the
    // finished pose is the only motion, and the clock is let go.
    void setPhase(bool completed, bool animated) {
        // The subscription follows the phase even when the pose below is already right. That is
        // how the clock starts for a first run, whose target of 0 equals the initial value.
        if (completed && tick_ != 0) {
            kit::FrameClock::shared().unsubscribe(tick_);
            tick_ = 0;
        } else if (!completed && tick_ == 0) {
            tick_ = kit::FrameClock::shared().subscribe(this, [this](double) { update(); });
        }
        const double target = completed ? 1 : 0;
        // refresh() calls this again and again during a run. The same target must not restart the
        // spring, nor cut it short when such a call comes with animated false.
        if (completion_->target() == target)
            return;
        if (animated)
            completion_->animateTo(target, PerformanceMotion::heroPhase());
        else
            completion_->setValue(target);
    }
    // Counts the closing spring as motion as well, so it can still be true for a while after the
    // clock has been let go.
    bool isTicking() const { return tick_ != 0 || completion_->isAnimating(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double t = kit::FrameClock::shared().now();
        const auto pose = PerformanceMotion::executionHeroPose(t, completion_->value());
        const QRectF area(area_->geometry());
        // The widget covers the card from its top left corner, so the area's geometry, given in
        // card coordinates, can be used as it is. Moving the origin to the area's centre first
        // makes the scale grow the picture around its middle; the 300-point square below is
        // centred on that origin.
        painter.translate(area.center() + QPointF(pose.offsetX, pose.offsetY));
        painter.scale(pose.scale, pose.scale);
        paintPerformanceHero(painter, QRectF(-150, -150, 300, 300), hexColor("FF8A12", 0.44), 36,
                             QPointF(0, 18));
    }

  private:
    QWidget* area_;
    kit::AnimatedValue* completion_;
    std::uint64_t tick_ = 0;
};

// The task's icon at 56 in a 70 × 78 frame; the maintenance icon without a task.
class PerformanceExecutionBadge final : public QWidget {
  public:
    explicit PerformanceExecutionBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(kBadgeWidth, 78);
        icon_ = new PerformanceTaskIcon(PerformanceTaskKind::maintenance, {}, 56, this);
        // Centres the 56-point icon: (70 − 56) / 2 = 7 across and (78 − 56) / 2 = 11 down.
        icon_->move(7, 11);
    }
    void setTask(const std::optional<PerformanceTask>& task) {
        // The task's own icon path comes first, and its target path stands in when there is none.
        if (task)
            icon_->setTask(task->kind(), task->iconPath().value_or(task->targetPath()));
        else
            icon_->setTask(PerformanceTaskKind::maintenance, {});
    }

  private:
    PerformanceTaskIcon* icon_;
};

namespace {

// The hero card: the row of the icon area and the text column, centred in the card as
// the column's own width places them; the column may reach past that width on its
// trailing side (the artifact block), as it does beside the badge.
class HeroCard final : public PerformanceGlassCard {
  public:
    HeroCard(QWidget* parent) : PerformanceGlassCard(parent) {
        setObjectName(QStringLiteral("executionHeroCard"));
        setMaximumHeight(kCardMaximumHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Must be called before the card is measured, since sizeHint() reads the column's layout.
    // arrange() does nothing until then.
    void setParts(QWidget* area, QWidget* hero, QWidget* column) {
        area_ = area;
        hero_ = hero;
        column_ = column;
        // The card sets the column's geometry itself, so it has to notice when the column's
        // contents ask for a new layout, such as a longer title or a block being shown.
        column_->installEventFilter(this);
    }
    // `width` is the nominal column width used for centring; the column may be laid out wider than
    // it.
    void setColumnWidth(int width) {
        if (width == columnWidth_)
            return;
        columnWidth_ = width;
        updateGeometry();
        arrange();
    }
    // A nominal column of 480 gives a width of 96 + 48 + 320 + 48 + 480 = 992, and one of 540
    // gives 1052. The height follows the taller of the icon area and the column, up to the cap.
    QSize sizeHint() const override {
        const int rowWidth = 2 * kCardPadX + kRowGap + kHeroArea + kRowGap + columnWidth_;
        const int content = std::max(kHeroArea, columnHeight());
        return {rowWidth, std::min(kCardMaximumHeight, content + 2 * kCardPadY)};
    }
    // No minimum width, so the card does not hold the window open; the height of 392 keeps the
    // whole icon area in view.
    QSize minimumSizeHint() const override { return {0, kHeroArea + 2 * kCardPadY}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        PerformanceGlassCard::resizeEvent(event);
        arrange();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The request is still passed on afterwards, so the column's own layout also receives it.
        if (watched == column_ && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange();
        }
        return PerformanceGlassCard::eventFilter(watched, event);
    }

  private:
    // Wrapped text makes the height depend on the width, so a layout that supports it is asked at
    // the width the column will really get; its plain hint could assume other line breaks.
    int columnHeight() const {
        const QSize hint = column_->layout()->sizeHint();
        return column_->layout()->hasHeightForWidth()
                   ? column_->layout()->heightForWidth(actualColumnWidth())
                   : hint.height();
    }
    // With the artifact block showing, the layout needs at least 70 + 16 + 460 = 546, more than
    // the nominal 480. Without this the block would be squeezed out of its fixed width.
    int actualColumnWidth() const {
        return std::max(columnWidth_, column_->layout()->minimumSize().width());
    }
    void arrange() {
        if (area_ == nullptr)
            return;
        // Centring uses the nominal width, so the extra width of the artifact block extends to the
        // trailing side and does not move the icon. In a 1200-point card with a 480 column, (1200
        // − 992) / 2 = 104, the area starts at 104 + 48 + 48 = 200 and the column at 200 + 320 +
        // 48 = 568. A card narrower than the row keeps the area at 96 and overflows at the
        // trailing edge.
        const int rowWidth = 2 * kCardPadX + kRowGap + kHeroArea + kRowGap + columnWidth_;
        const int left = std::max(0, (width() - rowWidth) / 2) + kCardPadX + kRowGap;
        const int inner = std::max(0, height() - 2 * kCardPadY);
        area_->setGeometry(left, kCardPadY + (inner - kHeroArea) / 2, kHeroArea, kHeroArea);
        hero_->setGeometry(rect());
        // A column taller than the card's inner height is held to it, and the task list inside
        // takes up the shortage by scrolling.
        const int columnHeight = std::min(inner, this->columnHeight());
        column_->setGeometry(left + kHeroArea + kRowGap, kCardPadY + (inner - columnHeight) / 2,
                             actualColumnWidth(), columnHeight);
    }

    QWidget* area_ = nullptr;
    QWidget* hero_ = nullptr;
    QWidget* column_ = nullptr;
    int columnWidth_ = kSingleColumnWidth;
};

}  // namespace

// The screen.

PerformanceExecutionProgressView::PerformanceExecutionProgressView(
    std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("performanceExecution"));
    setAttribute(Qt::WA_TranslucentBackground);
    const auto call = [this](auto action) { return whileAlive(model_, action); };

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // This stretch and the equal one below the card centre it in the space above the button bar,
    // with 24 points kept on both sides.
    page->addStretch(1);
    page->addSpacing(24);

    auto* card = new HeroCard(this);
    card_ = card;
    // Draws nothing itself: it marks the illustration's place for the hero, which paints across
    // the whole card.
    auto* area = new QWidget(card);
    area->setObjectName(QStringLiteral("performanceHeroIcon"));
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
    hero_ = new PerformanceExecutionHero(area, card);
    textColumn_ = new QWidget(card);
    auto* text = new QVBoxLayout(textColumn_);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(22);
    title_ = new PerformanceCappedParagraph(kit::systemFont(38, FontWeight::bold), Qt::white, 2, 0,
                                            textColumn_);
    title_->setObjectName(QStringLiteral("executionTitle"));
    text->addWidget(title_);

    // The stretch of 1 gives the list the column's spare height. Reasons are left out here and
    // appear in the recap.
    taskList_ = new PerformanceExecutionTaskListPanel(model_->executionRows(), kRowSpacing, false,
                                                      textColumn_);
    text->addWidget(taskList_, 1);

    multiDone_ = new QWidget(textColumn_);
    {
        auto* row = new QHBoxLayout(multiDone_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        multiBadge_ = new PerformanceExecutionBadge(multiDone_);
        row->addWidget(multiBadge_);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        multiCount_ = makeText("", 22, FontWeight::bold, Qt::white, multiDone_);
        multiStatus_ = makeText("", 14, FontWeight::medium, white(0.62), multiDone_);
        multiStatus_->setObjectName(QStringLiteral("multiTaskStatus"));
        multiElapsed_ = monospacedCaption(multiDone_);
        multiElapsedBox_ = spacedAbove(multiElapsed_, 2, multiDone_);
        column->addWidget(multiCount_);
        column->addWidget(multiStatus_);
        column->addWidget(multiElapsedBox_);
        row->addLayout(column, 1);
    }
    text->addWidget(multiDone_);
    // The outcome row comes in from the leading edge, fading in, as the phase springs.
    multiArrival_ = new PerformanceEdgeEffect(Qt::LeftEdge, multiDone_);
    multiDone_->setGraphicsEffect(multiArrival_);
    // Starts at 1, the arrived position, so the row sits in place until refresh() sends the value
    // back to 0 for an entrance.
    multiArrivalValue_ = new kit::AnimatedValue(this, 1);
    connect(multiArrivalValue_, &kit::AnimatedValue::changed, this,
            [this] { multiArrival_->setProgress(multiArrivalValue_->value()); });

    single_ = new QWidget(textColumn_);
    {
        auto* row = new QHBoxLayout(single_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kBadgeGap);
        singleBadge_ = new PerformanceExecutionBadge(single_);
        row->addWidget(singleBadge_, 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(7);
        headline_ = new kit::ParagraphLabel({}, kit::systemFont(22, FontWeight::bold), white(0.95),
                                            0, single_);
        headline_->setObjectName(QStringLiteral("singleTaskHeadline"));
        // Capped on the text itself and not on the column, because the artifact block in the same
        // layout has to be wider.
        headline_->setMaximumWidth(kSingleTextWidth);
        column->addWidget(headline_);
        runningRow_ = new QWidget(single_);
        runningRow_->setMaximumWidth(kSingleTextWidth);
        auto* running = new QHBoxLayout(runningRow_);
        running->setContentsMargins(0, 0, 0, 0);
        running->setSpacing(10);
        auto* spinner = new kit::Spinner(runningRow_);
        spinner->setFixedSize(16, 16);
        running->addWidget(spinner);
        runningCaption_ = makeText("", 14, FontWeight::semibold, white(0.62), runningRow_);
        runningCaption_->setObjectName(QStringLiteral("runningCaption"));
        runningCaption_->setWordWrap(true);
        running->addWidget(runningCaption_, 1);
        column->addWidget(runningRow_);
        ramBar_ = new PerformanceRAMProgressBar;
        ramBar_->setFixedSize(360, 8);
        ramBarBox_ = spacedAbove(ramBar_, 6, single_);
        column->addWidget(ramBarBox_);
        explainer_ =
            new PerformanceCappedParagraph(kit::systemFont(14, FontWeight::regular), white(0.7), 4);
        explainer_->setObjectName(QStringLiteral("singleTaskExplainer"));
        explainer_->setMaximumWidth(kSingleTextWidth);
        explainerBox_ = spacedAbove(explainer_, 4, single_);
        column->addWidget(explainerBox_);
        artifacts_ = new QWidget(single_);
        artifacts_->setObjectName(QStringLiteral("artifactBlock"));
        artifacts_->setFixedWidth(kArtifactWidth);
        artifactLines_ = new QVBoxLayout(artifacts_);
        artifactLines_->setContentsMargins(0, 10, 0, 0);
        artifactLines_->setSpacing(3);
        // This caption is item 0 of the layout, so artifact line n, counted from 0, belongs at
        // item n + 1. refresh() relies on that; another fixed item here would be taken for a line
        // label.
        artifactLines_->addWidget(
            makeText(L("performance.execution.completed.executed_label", "Executed"), 11,
                     FontWeight::bold, white(0.55), artifacts_));
        column->addWidget(artifacts_);
        singleElapsed_ = monospacedCaption(nullptr);
        singleElapsed_->setObjectName(QStringLiteral("elapsedCaption"));
        singleElapsedBox_ = spacedAbove(singleElapsed_, 6, single_);
        column->addWidget(singleElapsedBox_);
        row->addLayout(column, 1);
    }
    text->addWidget(single_);
    card->setParts(area, hero_, textColumn_);
    // The hero spans the entire card, so it has to lie beneath the text column to keep from
    // painting over it.
    hero_->lower();

    auto* cardLine = new QHBoxLayout;
    cardLine->setContentsMargins(kCardPadX, 0, kCardPadX, 0);
    cardLine->addWidget(card);
    page->addLayout(cardLine);
    page->addStretch(1);
    page->addSpacing(24);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(92, 0, 92, 54);
    // Two buttons share the text "View Log": this one opens the log directly after a single task,
    // while the next one toggles the recap after several. refresh() shows at most one of them.
    viewLog_ = new PerformancePlainButton({}, qtText(L("common.view_log", "View Log")), 16,
                                          white(0.86), 0, this);
    viewLog_->setObjectName(QStringLiteral("viewLogButton"));
    viewLog_->setFont(kit::systemFont(16, FontWeight::bold));
    connect(viewLog_, &QAbstractButton::clicked, this,
            call([](auto& m) { m.openPerformanceLog(); }));
    bar->addWidget(viewLog_);
    recapButton_ = new PerformancePlainButton("list.bullet.rectangle",
                                              qtText(L("common.view_log", "View Log")), 16,
                                              white(0.86), 6, this);
    recapButton_->setObjectName(QStringLiteral("recapButton"));
    recapButton_->setFont(kit::systemFont(16, FontWeight::bold));
    recapButton_->setSymbolSize(13);
    connect(recapButton_, &QAbstractButton::clicked, this,
            [this] { setShowingTaskRecap(!isShowingTaskRecap()); });
    bar->addWidget(recapButton_);
    bar->addStretch();
    stop_ = new PerformanceStyledButton(PerformanceExecutionStopButtonStyle(),
                                        qtText(L("performance.execution.stop", "Stop")), this);
    stop_->setObjectName(QStringLiteral("stopButton"));
    connect(stop_, &QAbstractButton::clicked, this, call([](auto& m) { m.stopExecution(); }));
    manageMore_ = new PerformanceStyledButton(
        PerformanceExecutionSecondaryButtonStyle(),
        qtText(L("performance.execution.manage_more_items", "Manage More Items")), this);
    manageMore_->setObjectName(QStringLiteral("manageMoreItemsButton"));
    connect(manageMore_, &QAbstractButton::clicked, this, call([](auto& m) {
                // The model is changed inside the transaction, so that the change happens under
                // the detail page's opening animation.
                shell::withAnimation(PerformanceMotion::openDetail(),
                                     [&m] { m.manageMoreItems(); });
            }));
    done_ = new PerformanceStyledButton(PerformanceExecutionDoneButtonStyle(),
                                        qtText(L("common.done", "Done")), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    connect(done_, &QAbstractButton::clicked, this, call([](auto& m) { m.exitExecution(); }));
    bar->addWidget(stop_);
    bar->addWidget(manageMore_);
    bar->addSpacing(12);
    bar->addWidget(done_);
    page->addLayout(bar);
    // Last, because it uses the widgets built above, including the buttons.
    refresh();
}

PerformanceExecutionProgressView::~PerformanceExecutionProgressView() = default;

// A closed popover can still exist, so visibility is checked as well as the pointer.
bool PerformanceExecutionProgressView::isShowingTaskRecap() const {
    return recap_ != nullptr && recap_->isVisible();
}

kit::Popover* PerformanceExecutionProgressView::recap() const {
    // showRecap() stores a kit::Popover here, which is what makes the unchecked cast valid.
    return static_cast<kit::Popover*>(recap_.data());
}

PerformanceExecutionTaskRecapPopover* PerformanceExecutionProgressView::recapContent() const {
    return recap_ != nullptr ? recap_->findChild<PerformanceExecutionTaskRecapPopover*>() : nullptr;
}

// Returns the placeholder area, found by its object name, and not the painting widget in hero_;
// its geometry is where the illustration sits.
QWidget* PerformanceExecutionProgressView::hero() const {
    return card_->findChild<QWidget*>(QStringLiteral("performanceHeroIcon"));
}

bool PerformanceExecutionProgressView::isHeroTicking() const {
    return hero_->isTicking();
}

// Brings the whole screen in line with the model's presentation and can be called at any time,
// also when nothing changed. Two or more tasks use the list and then the outcome row; one task, or
// none, uses the single block. Transitions are animated only within one run and while the view is
// visible, so a new run appears in its starting state at once.
void PerformanceExecutionProgressView::refresh() {
    const auto& shown = model_->executionPresentation();
    if (!shown) {
        setShowingTaskRecap(false);
        // Without a run the hero takes its finished pose without a spring, which also releases the
        // frame clock. The other widgets keep their last contents.
        hero_->setPhase(true, false);
        taskList_->followRows();
        return;
    }
    const auto& p = *shown;
    // The id tells a fresh run from progress in the one already shown. Without it, a run starting
    // after a finished one would spring the hero back from its finished pose.
    const bool newRun = shownRun_ != p.id;
    if (newRun)
        setShowingTaskRecap(false);
    shownRun_ = p.id;
    const bool completed = p.phase == Phase::completed;
    const bool multi = p.tasks.size() >= 2;
    hero_->setPhase(completed, !newRun && isVisible());
    static_cast<HeroCard*>(card_)->setColumnWidth(multi ? kMultiColumnWidth : kSingleColumnWidth);
    title_->setMaximumWidth(multi ? kMultiColumnWidth : kSingleColumnWidth);
    title_->setText(qtText(heroTitle(p)));

    taskList_->setVisible(multi && !completed);
    taskList_->followRows();

    // Read before setVisible() below changes the flag, so it marks the one refresh in which the
    // row appears. isHidden() looks at the row's own state, whereas isVisible() would also be
    // false whenever a parent is hidden.
    const bool arrives = multi && completed && multiDone_->isHidden();
    multiDone_->setVisible(multi && completed);
    if (arrives && !newRun && isVisible()) {
        // Back to the start position first; the value rests at 1, and animating from there to 1
        // would show nothing.
        multiArrivalValue_->setValue(0);
        multiArrivalValue_->animateTo(1, PerformanceMotion::heroPhase());
    } else if (arrives) {
        // A run that is already finished when it first appears, or that finishes out of sight, has
        // its row in place straight away.
        multiArrivalValue_->setValue(1);
    }
    // Stays empty for a run without tasks, and the badge then shows the maintenance icon.
    std::optional<PerformanceTask> first;
    if (!p.tasks.empty())
        first.emplace(p.tasks.front());
    const auto elapsed = elapsedCaption(p);
    if (multi && completed) {
        multiBadge_->setTask(first);
        multiCount_->setText(qtText(platform::Lpf("performance.execution.multi_task.count",
                                                  static_cast<std::int64_t>(p.tasks.size()),
                                                  "%lld performance task", "%lld performance tasks",
                                                  static_cast<long long>(p.tasks.size()))));
        multiStatus_->setText(qtText(multiTaskStatus(p)));
        multiElapsed_->setText(qtText(elapsed.value_or("")));
        multiElapsedBox_->setVisible(elapsed.has_value());
    }

    single_->setVisible(!multi);
    if (!multi) {
        singleBadge_->setTask(first);
        headline_->setText(qtText(singleTaskHeadline(p)));
        runningRow_->setVisible(!completed);
        runningCaption_->setText(qtText(runningCaption(p)));
        const auto fraction = ramProgressFraction(p);
        // Both conditions matter: the bar belongs to the running phase, and not every task reports
        // a fraction. While hidden it may keep its previous value.
        ramBarBox_->setVisible(!completed && fraction.has_value());
        if (fraction)
            ramBar_->setValue(*fraction);
        const auto explainer = completed ? singleTaskExplainer(p) : std::nullopt;
        explainerBox_->setVisible(explainer.has_value());
        explainer_->setText(qtText(explainer.value_or("")));
        const auto lines = completed ? artifactLines(p) : std::vector<std::string>{};
        artifacts_->setVisible(!lines.empty());
        // The label stays first; line labels are reused and the spare ones hidden.
        while (artifactLines_->count() - 1 < static_cast<int>(lines.size())) {
            auto* line = makeText("", 11, FontWeight::regular, white(0.65), artifacts_,
                                  FontDesign::monospaced);
            line->setObjectName(QStringLiteral("artifactLine"));
            artifactLines_->addWidget(line);
        }
        // With three labels left from an earlier refresh and one line now, the label at i = 1 is
        // filled and those at 2 and 3 are hidden.
        for (int i = 1; i < artifactLines_->count(); ++i) {
            auto* line = static_cast<QLabel*>(artifactLines_->itemAt(i)->widget());
            const bool used = i - 1 < static_cast<int>(lines.size());
            if (used) {
                // Mostly paths the task touched: shown with what would reorder them spelled out.
                const QString full = kit::nameText(lines[static_cast<std::size_t>(i - 1)]);
                // Cutting the middle keeps both the start of a path and its file name readable;
                // the tooltip carries the full text.
                line->setText(kit::elidedMiddle(full, line->font(), kArtifactWidth));
                line->setToolTip(kit::plainToolTip(full));
            }
            line->setVisible(used);
        }
        singleElapsedBox_->setVisible(completed && elapsed.has_value());
        singleElapsed_->setText(qtText(elapsed.value_or("")));
    }

    stop_->setVisible(!completed);
    manageMore_->setVisible(completed);
    done_->setVisible(completed);
    viewLog_->setVisible(completed && !multi);
    recapButton_->setVisible(completed && multi);
    // One failed task is enough to turn the recap button into a warning, as the card's own list
    // shows no reasons.
    const bool anyFailed = p.count(RowState::failed) > 0;
    recapButton_->setSymbol(anyFailed ? "exclamationmark.triangle.fill" : "list.bullet.rectangle");
    recapButton_->setSymbolColor(anyFailed ? hexColor("FFD36A") : white(0.78));
    // The recap hangs from a button that has just been hidden in these cases, so it is closed
    // along with it.
    if (!completed || !multi)
        setShowingTaskRecap(false);
    // Showing and hiding blocks changes the column's height, and the page's layout must ask the
    // card for its size again.
    card_->updateGeometry();
}

// Calling this with the state already in effect changes nothing: hiding without a popover returns,
// and showing an open one keeps it, along with its scroll position.
void PerformanceExecutionProgressView::setShowingTaskRecap(bool showing) {
    if (!showing) {
        if (recap_ != nullptr)
            recap_->close();
        return;
    }
    if (isShowingTaskRecap())
        return;
    showRecap();
}

void PerformanceExecutionProgressView::showRecap() {
    // Without a run there is nothing to recap, so the request is dropped.
    if (!model_->executionPresentation())
        return;
    if (recap_ != nullptr)
        recap_->deleteLater();
    // As tall as the window leaves above the button, with room for the arrow and a margin.
    const int room = std::max(240, recapButton_->mapTo(window(), QPoint()).y() - 40);
    // A button 700 points down the window leaves 660; one at 200 would leave 160 and is raised to
    // 240, so the recap keeps a usable height in a small window. The height is fixed when the
    // content is built, so each opening builds a new popover and measures again.
    auto* content = new PerformanceExecutionTaskRecapPopover(
        model_->executionRows(), room, whileAlive(model_, [](auto& m) { m.openPerformanceLog(); }));
    QLinearGradient fill(0, 0, 1, 1);
    // In object mode the 0 to 1 coordinates are fractions of the filled shape, so the gradient
    // runs from corner to corner whatever size the popover has.
    fill.setCoordinateMode(QGradient::ObjectMode);
    fill.setColorAt(0, hexColor("5A1F02", 0.96));
    fill.setColorAt(1, hexColor("3A0F00", 0.96));
    auto* popover =
        new kit::Popover(recapButton_, content, kit::PopoverEdge::bottom, QBrush(fill), this);
    recap_ = popover;
    popover->open();
}

}  // namespace brivane::performance::ui
