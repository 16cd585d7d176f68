/*
 * Shows the state of the removal journal over the whole window and lets the user acknowledge
 * interrupted runs or export a diagnostics file. The view model is the source of what is shown:
 * its change signal leads to the view's sync(), which pushes the interrupted runs into the banner,
 * resizes the runs panel and updates the line on unreadable journal entries. The recent rows take
 * another path, from the run model through an item adapter to a list whose delegate paints them.
 * The export result arrives by callback and is the one text that sync() leaves alone.
 */
#include "junk/ui/cards/junk_removal_diagnostics_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_removal_history_texts.h"
#include "platform/text/localization.h"

namespace brivane::junk::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;

namespace {

constexpr int kRunsMaximumHeight = 360;

// One run: origin and status word, the summary, the recorded time, on a faint tile.
class RecentRunDelegate final : public QStyledItemDelegate {
  public:
    RecentRunDelegate(JunkRecentRunsModel& runs, QObject* parent)
        : QStyledItemDelegate(parent), runs_(runs) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The run is read straight from the run model by row number, so the number is checked
        // against its size. An invalid index has row -1 and also stops here, before save(), which
        // keeps save and restore paired.
        if (index.row() < 0 || index.row() >= runs_.size())
            return;
        const JunkRemovalRunDigest& run = runs_.at(index.row());
        // The gap between rows is part of the item: of its 78 pixels the tile fills the top 68,
        // and the last 10 stay unpainted.
        const QRect tile = option.rect.adjusted(0, 0, 0, -JunkRemovalRecentRunsPanel::kRowSpacing);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(tile), 8, 8);
        painter->fillPath(shape, white(0.05));
        const QRect inner = tile.adjusted(10, 10, -10, -10);
        const QFont originFont = kit::systemFont(12, FontWeight::semibold);
        const QFont statusFont = kit::systemFont(11, FontWeight::medium);
        const QFont summaryFont = kit::systemFont(11);
        const QFont timeFont = kit::systemFont(10);
        const QFontMetrics originMetrics(originFont);
        const QFontMetrics summaryMetrics(summaryFont);
        const QFontMetrics timeMetrics(timeFont);
        const QString status = qtText(removalRunStatusText(run));
        // The status is measured first because it is drawn whole, and the origin gets the rest
        // less a gap of 8. With 500 pixels inside and a status of 70, the origin is elided at 422.
        const int statusWidth = QFontMetrics(statusFont).horizontalAdvance(status);
        painter->setFont(statusFont);
        painter->setPen(hexColor(removalRunStatusColorHex(run)));
        // This drawText overload takes the baseline. Using the origin font's ascent for both texts
        // puts them on one line although their sizes differ.
        painter->drawText(QPoint(inner.right() - statusWidth, inner.top() + originMetrics.ascent()),
                          status);
        painter->setFont(originFont);
        painter->setPen(white(0.85));
        painter->drawText(
            QPoint(inner.left(), inner.top() + originMetrics.ascent()),
            originMetrics.elidedText(qtText(removalRunOriginLabel(run.origin)), Qt::ElideRight,
                                     inner.width() - statusWidth - 8));
        // From here y is the top of the next line, and each text adds its own ascent to reach its
        // baseline. Three line heights and two gaps of 3 share the 48 pixels inside a tile, so
        // larger fonts need a larger kRowHeight.
        int y = inner.top() + originMetrics.height() + 3;
        painter->setFont(summaryFont);
        painter->setPen(white(0.6));
        painter->drawText(QPoint(inner.left(), y + summaryMetrics.ascent()),
                          summaryMetrics.elidedText(qtText(removalRunSummaryText(run)),
                                                    Qt::ElideRight, inner.width()));
        y += summaryMetrics.height() + 3;
        painter->setFont(timeFont);
        painter->setPen(white(0.4));
        painter->drawText(
            QPoint(inner.left(), y + timeMetrics.ascent()),
            timeMetrics.elidedText(qtText(run.recordedAt), Qt::ElideRight, inner.width()));
        painter->restore();
    }

    // A width of 0 is enough because a list view in list mode stretches its rows to the viewport.
    // The height must stay the same for every index: setUniformItemSizes relies on that, and
    // sync() multiplies it by the row count.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0,
                JunkRemovalRecentRunsPanel::kRowHeight + JunkRemovalRecentRunsPanel::kRowSpacing};
    }

  private:
    JunkRecentRunsModel& runs_;
};

}  // namespace

JunkRemovalInterruptedBanner::JunkRemovalInterruptedBanner(std::function<void()> onAcknowledge,
                                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("junkRemovalInterruptedBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(
        new JunkSymbolView("exclamationmark.triangle.fill", 18, hexColor("FFD166"), 0, this), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    title_ = card::label(interruptedRunsTitle(), 14, FontWeight::bold, white(1), this);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    message_ = card::paragraph({}, 12, 0.66, 0, this);
    texts->addWidget(message_);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    acknowledge_ = new JunkButton(qtText(platform::L("common.got_it", "Got It")),
                                  JunkSecondaryButtonStyle{}, this);
    row->addWidget(acknowledge_, 0, Qt::AlignTop);
    connect(acknowledge_, &QAbstractButton::clicked, this, [onAcknowledge] { onAcknowledge(); });
    // Comes last because setRuns writes to title_ and message_. The empty list keeps the banner
    // hidden until there are runs to report.
    setRuns({});
}

// Replaces what was shown rather than adding to it. The texts are set even for an empty list, so
// title() and message() still answer while the banner is hidden.
void JunkRemovalInterruptedBanner::setRuns(const std::vector<JunkRemovalInterruptedRun>& runs) {
    title_->setText(qtText(interruptedRunsTitle(runs)));
    message_->setText(qtText(interruptedRunsMessage(runs)));
    setVisible(!runs.empty());
}

QString JunkRemovalInterruptedBanner::title() const {
    return title_->text();
}

QString JunkRemovalInterruptedBanner::message() const {
    return message_->text();
}

void JunkRemovalInterruptedBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    QColor fill = hexColor("FFD166");
    fill.setAlphaF(0.12f);
    painter.fillPath(shape, fill);
}

JunkRemovalRecentRunsPanel::JunkRemovalRecentRunsPanel(JunkRecentRunsModel& runs, QWidget* parent)
    : QWidget(parent), runs_(runs), items_(new kit::RowItemModel(runs, this)) {
    setObjectName(QStringLiteral("junkRemovalRecentRunsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(card::label(recentRunsTitle(), 15, FontWeight::bold, white(1), this));
    empty_ = card::label(recentRunsEmptyText(), 12, FontWeight::regular, white(0.5), this);
    column->addWidget(empty_);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("junkRecentRunsList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("background: transparent;"));
    kit::useDarkScrollBars(list_);
    list_->setItemDelegate(new RecentRunDelegate(runs_, list_));
    list_->setModel(items_);
    column->addWidget(list_);
    // The height and the empty text depend on the number of rows alone, so a change inside a row
    // needs no sync().
    connect(items_, &QAbstractItemModel::modelReset, this, [this] { sync(); });
    connect(items_, &QAbstractItemModel::rowsInserted, this, [this] { sync(); });
    connect(items_, &QAbstractItemModel::rowsRemoved, this, [this] { sync(); });
    sync();
}

// Left to Qt, the children would go in an order this class does not choose, and items_ was created
// before list_. Deleting a child also takes it off its parent's list, so it is not deleted twice.
JunkRemovalRecentRunsPanel::~JunkRemovalRecentRunsPanel() {
    // The view goes before the adapter it shows.
    delete list_;
}

// Asks isHidden because isVisible is false until all ancestors are shown, and the answer must hold
// before that.
bool JunkRemovalRecentRunsPanel::showsEmptyText() const {
    return !empty_->isHidden();
}

void JunkRemovalRecentRunsPanel::sync() {
    const int count = runs_.size();
    empty_->setVisible(count == 0);
    list_->setVisible(count > 0);
    const int title = QFontMetrics(kit::systemFont(15, FontWeight::bold)).height() + 10;
    // The cap covers the title too. If its font is 18 pixels high, title is 28 and the list may
    // take 332: three rows need 234 and fit, five need 390 and scroll.
    list_->setFixedHeight(std::min(count * (kRowHeight + kRowSpacing), kRunsMaximumHeight - title));
}

JunkRemovalDiagnosticsView::JunkRemovalDiagnosticsView(std::shared_ptr<JunkCleanupViewModel> model,
                                                       Reveal reveal, std::function<void()> onClose,
                                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)), reveal_(std::move(reveal)) {
    setObjectName(QStringLiteral("junkRemovalDiagnosticsView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new JunkCardContent(560);
    QBoxLayout* column = card::column(content, 16, 24);
    column->addWidget(
        card::label(removalDiagnosticsTitle(), 20, FontWeight::bold, white(1), content));
    banner_ = new JunkRemovalInterruptedBanner(
        [this] {
            // The sync() that follows updates the banner at once, without relying on a change
            // signal from the model.
            model_->acknowledgeInterruptedRuns();
            sync();
        },
        content);
    column->addWidget(banner_);
    runs_ = new JunkRemovalRecentRunsPanel(model_->recentRunsModel(), content);
    column->addWidget(runs_);
    unreadable_ = card::paragraph({}, 11, 0.6, 0, content);
    unreadable_->setObjectName(QStringLiteral("junkDiagnosticsUnreadable"));
    unreadable_->hide();
    column->addWidget(unreadable_);
    exported_ =
        new JunkFittingLabel({}, kit::systemFont(11), white(0.6), 1.0, content, Qt::ElideMiddle);
    exported_->setObjectName(QStringLiteral("junkDiagnosticsExported"));
    exported_->hide();
    column->addWidget(exported_);
    export_ =
        new JunkButton(qtText(exportDiagnosticsButtonTitle()), JunkSecondaryButtonStyle{}, content);
    close_ = new JunkButton(qtText(platform::L("common.close", "Close")), JunkPrimaryButtonStyle{},
                            content);
    column->addLayout(card::buttonRow(export_, close_));
    connect(export_, &QAbstractButton::clicked, this, [this] { exportDiagnostics(); });
    connect(close_, &QAbstractButton::clicked, this, [onClose] { onClose(); });

    frame_ = new JunkModalBackdrop(content);
    frame_->setParent(this);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(frame_, 0, Qt::AlignCenter);

    // The slot holds a QPointer, which turns null when the view is destroyed, so a late
    // notification does nothing. The sync() below fills in the present state, as the subscription
    // reports only later changes.
    QPointer<JunkRemovalDiagnosticsView> self = this;
    subscription_ = model_->objectDidChange().connect([self] {
        if (self != nullptr)
            self->sync();
    });
    sync();
}

JunkRemovalDiagnosticsView::~JunkRemovalDiagnosticsView() = default;

QWidget* JunkRemovalDiagnosticsView::card() const {
    return frame_;
}

// isHidden tells whether the line itself was switched off, so the answer does not depend on the
// view being on screen.
QString JunkRemovalDiagnosticsView::unreadableText() const {
    return unreadable_->isHidden() ? QString() : unreadable_->text();
}

QString JunkRemovalDiagnosticsView::exportedText() const {
    return exported_->isHidden() ? QString() : exported_->text();
}

QSize JunkRemovalDiagnosticsView::sizeHint() const {
    if (parentWidget() != nullptr)
        return parentWidget()->size();
    return frame_->sizeHint();
}

// During setParent, ParentAboutToChange arrives while parentWidget() is still the old parent, and
// ParentChange once it is the new one. That is how the filter moves from one to the other; the
// null checks cover a view with no parent on either side.
bool JunkRemovalDiagnosticsView::event(QEvent* event) {
    // Whatever holds it, it follows that one's size.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget() != nullptr)
        parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget() != nullptr) {
        parentWidget()->installEventFilter(this);
        updateGeometry();
    }
    return QWidget::event(event);
}

// Does not resize the view itself: updateGeometry makes a layout that holds it ask sizeHint()
// again. If the parent grows from 900x600 to 1200x800, the hint is then 1200x800.
bool JunkRemovalDiagnosticsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void JunkRemovalDiagnosticsView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), junkModalBackdropColor());
}

// Runs on every show, not just the first, so the entrance and the focus on Close are repeated when
// the view is shown again.
void JunkRemovalDiagnosticsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateGeometry();
    frame_->enter();
    close_->setFocus(Qt::OtherFocusReason);
}

// Can run any number of times, since it overwrites each part from the model. The unreadable line
// is both cleared and hidden when the model has nothing to report, so no old count remains.
void JunkRemovalDiagnosticsView::sync() {
    banner_->setRuns(model_->pendingInterruptedRuns());
    runs_->sync();
    const std::optional<std::string> unreadable =
        unreadableJournalLinesText(model_->unreadableJournalLines());
    unreadable_->setText(unreadable ? qtText(*unreadable) : QString());
    unreadable_->setVisible(unreadable.has_value());
}

void JunkRemovalDiagnosticsView::exportDiagnostics() {
    QPointer<JunkRemovalDiagnosticsView> self = this;
    // The callback may outlive the view, hence the QPointer. After a failed export the line of an
    // earlier successful one stays as it was.
    model_->exportRemovalDiagnostics([self](std::optional<std::string> path) {
        // Nothing written: nothing shown, nothing revealed.
        if (self == nullptr || !path)
            return;
        const QString line = qtText(exportedDiagnosticsText(*path));
        self->exported_->setText(line);
        // The label elides long text in the middle, so the tooltip carries the whole line.
        self->exported_->setToolTip(kit::plainToolTip(line));
        self->exported_->show();
        // An empty reveal_ is allowed and skips this step. It gets the bare path, not the sentence
        // shown in the label.
        if (self->reveal_)
            self->reveal_(*path);
    });
}

}  // namespace brivane::junk::ui
