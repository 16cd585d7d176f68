/*
 * Builds and drives the card for a cleanup: a moving picture, a title, a status row that can give
 * way to a log of outcomes, and a row of buttons. The view model holds the state; its change
 * signal leads to refresh, which derives texts and flags from the presentation and sets the
 * widgets from them. Stop, Done, Cancel and the confirming button only call the view model, while
 * the log toggle flips a flag of the card and refreshes it directly. The picture's motion and the
 * log's fade run on animated values between refreshes.
 */
#include "clutter/ui/clutter_cleanup_card.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_glass_card.h"
#include "app/kit/painting.h"
#include "app/kit/row_item_model.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/viewmodel/clutter_cleanup_outcome_list.h"

namespace brivane::clutter_ui {

namespace {

// The frame the picture is fitted into, not the widget's size: with the room of 48 on each side
// the widget is 396 by 326.
constexpr int kImageWidth = 300;
constexpr int kImageHeight = 230;
// Room around the picture's frame for its growth, its slide and its shadow.
constexpr int kImageRoom = 48;

// Plain text format keeps a "<" or "&" in a label literal instead of being read as markup. The
// colour goes in as the palette's WindowText, the role QLabel draws its text with.
QLabel* styledLabel(double size, FontWeight weight, QColor color, QWidget* parent,
                    FontDesign design = FontDesign::standard) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::systemFont(size, weight, design));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// One line that gives up its middle (a name) or its end (a sentence) when it does not fit.
class ElidedLabel final : public QLabel {
  public:
    // The label's own text is the shortened one; full_ keeps the whole, so a wider label can bring
    // back what a narrow one dropped.
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {}
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(kit::plainToolTip(text));
        // A new text at an unchanged width brings no resize event, so it has to be shortened here
        // as well as in resizeEvent.
        elide();
    }
    QString fullText() const { return full_; }
    // QLabel would ask for at least the width of its text; 40 lets a layout squeeze the label and
    // leave the rest to elision.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }
    // Measured on the full text. The shown text would give a hint that shrinks with each elision,
    // and the label could then never ask for its room back.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

  private:
    // Cuts to the width the label has now. The middle cut goes through the kit's helper, the other
    // modes through Qt's font metrics.
    void elide() {
        setText(mode_ == Qt::ElideMiddle ? kit::elidedMiddle(full_, font(), width())
                                         : fontMetrics().elidedText(full_, mode_, width()));
    }
    Qt::TextElideMode mode_;
    QString full_;
};

// The checkmark or warning at the end of the status row, in a fixed square of 18 that matches the
// indicator's height.
class SymbolView final : public QWidget {
  public:
    SymbolView(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }
    void set(std::string name, double size, QColor color) {
        name_ = std::move(name);
        size_ = size;
        color_ = color;
        update();
    }
    const std::string& name() const { return name_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol is asked for 3 larger than its nominal size, so 13 becomes 16 and 14 becomes
        // 17; both still fit the square of 18.
        kit::paintSymbol(painter, name_, QRectF(rect()), size_ + 3, color_);
    }

  private:
    std::string name_;
    double size_ = 13;
    QColor color_;
};

// A plain or capsule button of the card's bottom row.
class CardButton final : public PlainButton {
  public:
    // The look picks the font, the padding and the colours together. Stop and Cancel share `stop`;
    // `text` alone has no capsule, neither painted nor for the focus ring.
    enum class Look { text, done, stop, destructive };
    CardButton(Look look, const QString& text, QWidget* parent) : PlainButton(parent), look_(look) {
        setText(text);
        if (look != Look::text) {
            setCapsuleFocusRing();
        }
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(labelFont());
        const QSizeF pad = padding();
        // Rounded up, since cutting the fraction off could clip the label: a text 100.3 wide with
        // padding 4 on both sides needs 108.3 and gets 109.
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * pad.width())),
                static_cast<int>(std::ceil(metrics.height() + 2 * pad.height()))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
        // Half a unit in from the widget's edges leaves room for the outline, and a corner radius
        // of half the height turns the box into a capsule.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath capsule = kit::continuousRoundedRect(box, box.height() / 2);
        // This colour stays for the text look, which matches none of the branches below and so
        // gets no fill or outline.
        QColor textColor = kit::white(0.86);
        if (look_ == Look::done) {
            painter.fillPath(capsule, Qt::white);
            textColor = kit::hexColor("1A0028");
        } else if (look_ == Look::stop) {
            painter.fillPath(capsule, kit::white(0.1));
            kit::strokeContinuousOutline(painter, box, box.height() / 2, kit::white(0.25));
            textColor = kit::white(0.92);
        } else if (look_ == Look::destructive) {
            painter.fillPath(capsule, kit::hexColor("B83A3A", 0.82));
            kit::strokeContinuousOutline(painter, box, box.height() / 2,
                                         kit::hexColor("FF8E8E", 0.6));
            textColor = kit::hexColor("FFF0F0");
        }
        painter.setFont(labelFont());
        painter.setPen(textColor);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    // Used for both measuring and painting, so the hint fits the label as drawn. The widget's own
    // font plays no part.
    QFont labelFont() const {
        switch (look_) {
            case Look::text:
                return kit::systemFont(16, FontWeight::bold);
            case Look::done:
            case Look::destructive:
                return kit::systemFont(15, FontWeight::bold);
            case Look::stop:
                return kit::systemFont(14, FontWeight::semibold);
        }
        return {};
    }
    // Horizontal and vertical room on each side of the label; sizeHint counts it twice. Painting
    // centres the text and does not read it.
    QSizeF padding() const {
        switch (look_) {
            case Look::text:
                return {4, 4};
            case Look::done:
            case Look::destructive:
                return {28, 10};
            case Look::stop:
                return {22, 8};
        }
        return {};
    }
    Look look_;
};

// One outcome of the log: the result, the name, the error or the folder, and the size.
class OutcomeDelegate final : public QStyledItemDelegate {
  public:
    // The style is copied, so the delegate does not depend on the lifetime of the card's own.
    explicit OutcomeDelegate(const ManagerStyle& style, QObject* parent)
        : QStyledItemDelegate(parent), style_(style) {}

    // The result is read from the symbol in the result column, not from its text. A row with any
    // other symbol, or none, counts as failed, so a change of the success symbol in the model must
    // be made here too.
    static bool succeeded(const QModelIndex& index) {
        return index.sibling(index.row(), ClutterCleanupOutcomeList::resultColumn)
                   .data(kit::RowItemModel::SymbolRole)
                   .toString() == QStringLiteral("checkmark.circle.fill");
    }
    // The list view shows one column, so the other fields of an outcome are reached as siblings in
    // the same row.
    static QString cell(const QModelIndex& index, int column) {
        return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
    }

    // A failed row is 12 taller to give its wrapped error more room. If the name line is 16 high,
    // the second text starts 26 down and, with 8 kept below, has 16 on success and 28 on failure.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), succeeded(index) ? 50 : 62};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view paints its rows with one painter, so the hint, fonts and pens set here must not
        // leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect);
        painter->fillPath(kit::continuousRoundedRect(row, 8), kit::white(0.05));
        const bool success = succeeded(index);
        const QRectF icon(row.left() + 14, row.center().y() - 8, 16, 16);
        kit::paintSymbol(
            *painter, success ? "checkmark.circle.fill" : "xmark.octagon.fill", icon, 16,
            success
                ? kit::toQColor(style_.textPrimary.withOpacity(0.85 * style_.textPrimary.opacity))
                : kit::hexColor("FF8A8A"));
        const QFont sizeFont = kit::systemFont(12, FontWeight::semibold, FontDesign::rounded);
        const QString size = cell(index, ClutterCleanupOutcomeList::sizeColumn);
        // The size is measured first because the name and the line below get only what it leaves.
        // In a row 500 wide with a size 60 wide, the text starts at 42 and is 372 wide, ends at
        // 414, and the size begins 12 further on at 426.
        const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
        const double textLeft = icon.right() + 12;
        const double textWidth = row.right() - 14 - sizeWidth - 12 - textLeft;
        const QFont nameFont = kit::systemFont(13, FontWeight::semibold);
        const QFont smallFont = kit::systemFont(11, FontWeight::medium);
        const double nameHeight = QFontMetricsF(nameFont).height();
        const double top = row.top() + 8;
        painter->setFont(nameFont);
        painter->setPen(kit::toQColor(style_.textPrimary));
        painter->drawText(
            QRectF(textLeft, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            kit::elidedMiddle(kit::nameText(cell(index, ClutterCleanupOutcomeList::nameColumn)),
                              nameFont, static_cast<int>(textWidth)));
        painter->setFont(smallFont);
        const QRectF second(textLeft, top + nameHeight + 2, textWidth,
                            row.bottom() - 8 - (top + nameHeight + 2));
        // A folder stays on one line and loses its middle, which keeps both ends of the path
        // readable. An error is a sentence and wraps instead.
        if (success) {
            painter->setPen(kit::toQColor(style_.textMuted));
            painter->drawText(
                second, Qt::AlignLeft | Qt::AlignTop,
                kit::elidedMiddle(
                    kit::nameText(cell(index, ClutterCleanupOutcomeList::folderColumn)), smallFont,
                    static_cast<int>(textWidth)));
        } else {
            // On failure the result column's display text is the error to show, while its symbol
            // told the row's state.
            painter->setPen(kit::hexColor("FF8A8A", 0.9));
            painter->drawText(second, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                              cell(index, ClutterCleanupOutcomeList::resultColumn));
        }
        painter->setFont(sizeFont);
        painter->setPen(kit::toQColor(style_.textSecondary));
        painter->drawText(
            QRectF(row.right() - 14 - sizeWidth, row.top(), sizeWidth + 1, row.height()),
            Qt::AlignRight | Qt::AlignVCenter, size);
        painter->restore();
    }

  private:
    ManagerStyle style_;
};

}  // namespace

// ---- The picture

CleanupImage::CleanupImage(QColor accent, QWidget* parent)
    : QWidget(parent), accent_(accent), finish_(new kit::AnimatedValue(this, 0)) {
    setObjectName(QStringLiteral("clutterCleanupImage"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kImageWidth + 2 * kImageRoom, kImageHeight + 2 * kImageRoom);
    // Every step of the spring repaints and also checks the clock again, so the bobbing can take
    // over once the spring has stopped.
    connect(finish_, &kit::AnimatedValue::changed, this, [this] {
        update();
        updateSubscription();
    });
    updateSubscription();
}

// A repeated value returns early. The card calls this on each refresh, and without the guard every
// call would start the spring again.
void CleanupImage::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    // finish_ is the share of the resting pose: 0 is fully bobbing, 1 fully at rest.
    finish_->animateTo(active ? 0 : 1, cleanupImageSpring());
    updateSubscription();
    update();
}

ImagePose CleanupImage::pose() const {
    const double t = kit::FrameClock::shared().now();
    const ImagePose moving = cleanupImagePose(true, t);
    const ImagePose rest = cleanupImagePose(false, t);
    const double p = finish_->value();
    return {moving.scale + (rest.scale - moving.scale) * p, moving.dx + (rest.dx - moving.dx) * p,
            moving.dy + (rest.dy - moving.dy) * p};
}

// Safe to call repeatedly: a subscription_ of 0 means none is held, so it subscribes at most once
// and unsubscribes only what it has. A picture at rest asks for no frames from the clock.
void CleanupImage::updateSubscription() {
    // The clock runs while the picture bobs; the spring runs on its own frames.
    const bool moving = active_ && !finish_->isAnimating();
    if (moving && subscription_ == 0) {
        subscription_ = kit::FrameClock::shared().subscribe(this, [this](double) { update(); });
    } else if (!moving && subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        subscription_ = 0;
    }
}

void CleanupImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture =
        shell::ui::illustration("Clutter_FilesFolder", QSize(kImageWidth, kImageHeight));
    // The size in logical units, fitted into the frame with its proportions kept: 600 by 400
    // pixels at a ratio of 2 is 300 by 200 and stays so within 300 by 230.
    const QSizeF fitted = QSizeF(picture.size() / picture.devicePixelRatio())
                              .scaled(QSizeF(kImageWidth, kImageHeight), Qt::KeepAspectRatio);
    const ImagePose now = pose();
    // Moving comes before scaling, so the slide is not multiplied by the scale. The target is
    // centred on the origin, which makes the picture grow about its own middle.
    painter.translate(width() / 2.0 + now.dx, height() / 2.0 + now.dy);
    painter.scale(now.scale, now.scale);
    const QRectF target(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height());
    QColor shadow = accent_;
    shadow.setAlphaF(0.4);
    // shadow_ belongs to the widget so that the blurred shadow outlasts a single paint; while the
    // picture bobs, this runs on every frame.
    paintPictureWithShadow(painter, picture, target, shadow, 36, 18, shadow_);
}

// ---- The card

ClutterCleanupCard::ClutterCleanupCard(std::shared_ptr<ClutterViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), style_(colorFromHex("9D5BFF")) {
    setObjectName(QStringLiteral("clutterCleanupCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // This spacer and its twin below the panel share the spare height, which holds the panel
    // midway between the top and the buttons.
    body->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* panelRow = new QHBoxLayout();
    panelRow->setContentsMargins(60, 0, 60, 0);
    auto* panel = new kit::ManagerGlassCard(style_, this);
    panel->setMaximumHeight(460);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    panelRow->addWidget(panel);
    body->addLayout(panelRow);
    auto* row = new QHBoxLayout(panel);
    // The image widget brings 48 of empty room of its own, so the margins are cut to match. The
    // left margin is 8 and puts the picture's frame 56 from the panel's edge; the spacing is 8
    // too, which leaves 56 between frame and text.
    row->setContentsMargins(48 - kImageRoom + 8, 36 - kImageRoom / 2, 48, 36 - kImageRoom / 2);
    row->setSpacing(48 - kImageRoom + 8);
    image_ = new CleanupImage(kit::toQColor(style_.accent), panel);
    row->addWidget(image_, 0, Qt::AlignVCenter);

    auto* columnWidget = new QWidget(panel);
    columnWidget->setMaximumWidth(520);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    title_ = styledLabel(36, FontWeight::bold, kit::toQColor(style_.textPrimary), columnWidget);
    title_->setObjectName(QStringLiteral("clutterCleanupTitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);

    // A widget rather than a bare layout, so the whole row can be hidden and faded as one.
    statusRow_ = new QWidget(columnWidget);
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(0, 0, 8, 0);
    status->setSpacing(14);
    auto* icon = new QLabel(statusRow_);
    icon->setObjectName(QStringLiteral("clutterCleanupAppIcon"));
    icon->setFixedSize(38, 38);
    const QIcon appIcon = qApp->windowIcon();
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(38, 38));
    // Without an icon of its own the row starts at its text, not after an empty square.
    icon->setVisible(!appIcon.isNull());
    status->addWidget(icon);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(4);
    // The status lines give up their middle (a name) or their end (a sentence).
    const auto statusLine = [&](Qt::TextElideMode mode, double size, FontWeight weight,
                                const Color& color, const char* name) {
        auto* label = new ElidedLabel(mode, statusRow_);
        label->setTextFormat(Qt::PlainText);
        label->setFont(kit::systemFont(size, weight));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kit::toQColor(color));
        label->setPalette(palette);
        // The text's width is ignored by the layout, so a long name cannot widen the card. The
        // lines take what the icon, the bytes and the indicator leave, through the stretch of 1
        // given to their layout.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    primary_ = statusLine(Qt::ElideMiddle, 15, FontWeight::semibold, style_.textPrimary,
                          "clutterCleanupPrimary");
    secondary_ = statusLine(Qt::ElideRight, 12, FontWeight::medium, style_.textMuted,
                            "clutterCleanupSecondary");
    lines->addWidget(primary_);
    lines->addWidget(secondary_);
    status->addLayout(lines, 1);
    status->addSpacing(12);
    bytes_ = styledLabel(14, FontWeight::semibold, kit::toQColor(style_.textSecondary), statusRow_,
                         FontDesign::rounded);
    bytes_->setObjectName(QStringLiteral("clutterCleanupBytes"));
    status->addWidget(bytes_);
    // The seconds, the spinner and the symbol lie in the same grid cell; refresh shows at most one
    // of them at a time.
    auto* indicator = new QWidget(statusRow_);
    indicator_ = indicator;
    indicator->setFixedSize(18, 18);
    auto* indicatorLayout = new QGridLayout(indicator);
    indicatorLayout->setContentsMargins(0, 0, 0, 0);
    seconds_ = styledLabel(14, FontWeight::bold, kit::toQColor(style_.textPrimary), indicator,
                           FontDesign::rounded);
    seconds_->setObjectName(QStringLiteral("clutterCleanupSeconds"));
    seconds_->setAlignment(Qt::AlignCenter);
    spinner_ = new kit::Spinner(indicator);
    auto* symbol = new SymbolView(indicator);
    symbol_ = symbol;
    indicatorLayout->addWidget(seconds_, 0, 0);
    indicatorLayout->addWidget(spinner_, 0, 0);
    indicatorLayout->addWidget(symbol_, 0, 0);
    status->addWidget(indicator);
    column->addWidget(statusRow_);

    log_ = new QListView(columnWidget);
    log_->setObjectName(QStringLiteral("clutterCleanupLog"));
    // A view does not take ownership of its model or delegate, so both are made children of the
    // log and go with it.
    logModel_ = new kit::RowItemModel(viewModel_->cleanupOutcomeRows(), log_);
    log_->setModel(logModel_);
    log_->setItemDelegate(new OutcomeDelegate(style_, log_));
    log_->setSpacing(4);
    log_->setMaximumHeight(240);
    log_->setFrameShape(QFrame::NoFrame);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The log is for reading only: no selection, and it stays out of the keyboard's focus order.
    log_->setSelectionMode(QAbstractItemView::NoSelection);
    log_->setFocusPolicy(Qt::NoFocus);
    // The viewport's fill and the list's background both have to go for the glass panel to show
    // through.
    log_->viewport()->setAutoFillBackground(false);
    log_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    log_->hide();
    column->addWidget(log_);
    row->addWidget(columnWidget, 1, Qt::AlignVCenter);

    body->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(92, 0, 92, 54);
    logToggle_ = new CardButton(CardButton::Look::text, QString(), this);
    logToggle_->setObjectName(QStringLiteral("clutterLogToggle"));
    // The labels of these four buttons are read once, from an empty presentation, and refresh
    // changes only their visibility. The log toggle starts empty because refresh sets its text.
    done_ = new CardButton(CardButton::Look::done,
                           kit::qtText(clutterCleanupTexts({}, false).doneText), this);
    done_->setObjectName(QStringLiteral("clutterCleanupDone"));
    stop_ = new CardButton(CardButton::Look::stop,
                           kit::qtText(clutterCleanupTexts({}, false).stopText), this);
    stop_->setObjectName(QStringLiteral("clutterCleanupStop"));
    cancel_ = new CardButton(CardButton::Look::stop,
                             kit::qtText(clutterCleanupTexts({}, false).cancelText), this);
    cancel_->setObjectName(QStringLiteral("clutterCleanupCancel"));
    confirmAll_ = new CardButton(CardButton::Look::destructive,
                                 kit::qtText(clutterCleanupTexts({}, false).confirmText), this);
    confirmAll_->setObjectName(QStringLiteral("clutterCleanupMoveAllCopies"));
    buttons->addWidget(logToggle_);
    buttons->addStretch(1);
    buttons->addWidget(done_);
    buttons->addWidget(stop_);
    buttons->addWidget(cancel_);
    buttons->addSpacing(12);
    buttons->addWidget(confirmAll_);
    body->addLayout(buttons);

    // Starts at 1, fully opaque, so nothing fades when the card first opens.
    logSwap_ = new kit::AnimatedValue(this, 1);
    for (QWidget* part : {statusRow_, static_cast<QWidget*>(log_)}) {
        auto* effect = new QGraphicsOpacityEffect(part);
        // Disabled until a swap begins; applyLogSwapOpacity turns the effects on and off. It
        // expects both parts to carry an opacity effect.
        effect->setEnabled(false);
        part->setGraphicsEffect(effect);
    }
    connect(logSwap_, &kit::AnimatedValue::changed, this, [this] { applyLogSwapOpacity(); });
    connect(logToggle_, &QAbstractButton::clicked, this, [this] { toggleLog(); });
    // Stop and Cancel make the same call: one during a run, the other in answer to the question.
    connect(stop_, &QAbstractButton::clicked, this, [this] { viewModel_->cancelCleanup(); });
    connect(done_, &QAbstractButton::clicked, this,
            [this] { viewModel_->setCleanupPresentation(std::nullopt); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { viewModel_->cancelCleanup(); });
    connect(confirmAll_, &QAbstractButton::clicked, this, [this] { viewModel_->confirmCleanup(); });
    // Return ends a finished run, wherever the focus is on the card; while the card asks,
    // Return and Escape keep every copy: only a click or Space on the button moves them.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // Return and the keypad's Enter are separate keys to Qt, so each needs its own shortcut.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // texts_ is read when the key is pressed, so the shortcuts follow the state the last
        // refresh left. With neither flag set the keys do nothing, and Escape does not close a
        // finished run.
        connect(shortcut, &QShortcut::activated, this, [this, key] {
            if (texts_.showsConfirmation)
                cancel_->click();
            else if (texts_.showsDone && key != Qt::Key_Escape)
                done_->click();
        });
    }
    // The callback holds a bare pointer to the card, so connection_ must not outlive it.
    connection_ = viewModel_->changed.connect([this](ClutterViewModel::Property property) {
        if (property == ClutterViewModel::Property::cleanupPresentation ||
            property == ClutterViewModel::Property::all)
            refresh();
    });
    // Comes last because it touches the widgets made above, which have no texts or proper
    // visibility before it.
    refresh();
}

ClutterCleanupCard::~ClutterCleanupCard() {
    // The view model is shared and may live on; ending the connection first keeps a change from
    // reaching a card that is half destroyed.
    connection_ = {};
}

void ClutterCleanupCard::toggleLog() {
    showingLog_ = !showingLog_;
    // The swap of visibility comes before the fade, in the same event, so the incoming part is not
    // painted at full strength before it drops to 0.
    refresh();
    // The row and the log trade places with an ease-in-out of 0.2 s: the one coming in fades up.
    logSwap_->setValue(0);
    logSwap_->animateTo(1, Animation::easeInOut(0.2));
}

double ClutterCleanupCard::logSwapOpacity() const {
    return logSwap_->value();
}

void ClutterCleanupCard::applyLogSwapOpacity() {
    const double opacity = logSwap_->value();
    for (QWidget* part : {statusRow_, static_cast<QWidget*>(log_)}) {
        auto* effect = static_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
        effect->setOpacity(opacity);
        // Drawn straight once it is opaque, not through the effect's picture.
        effect->setEnabled(opacity < 1);
    }
}

// Brings the whole card in line with the presentation and showingLog_. It can run any number of
// times, as each call sets the values afresh.
void ClutterCleanupCard::refresh() {
    const auto& presentation = viewModel_->cleanupPresentation();
    if (!presentation) {
        // Without this, a question in a later presentation would count as already asked and would
        // not move the focus to Cancel.
        confirming_ = false;
        return;  // Done or Cancel was pressed: the page takes the card away
    }
    // Names pass through kit::nameText before they go into the sentences, as the log's rows do
    // with theirs.
    texts_ = clutterCleanupTexts(*presentation, showingLog_, [](const std::string& name) {
        return kit::nameText(name).toStdString();
    });
    title_->setText(kit::qtText(texts_.title));
    // The casts in this method hold because the constructor makes these widgets with exactly these
    // local classes.
    static_cast<ElidedLabel*>(primary_)->setFullText(kit::qtText(texts_.primaryStatus));
    static_cast<ElidedLabel*>(secondary_)->setFullText(kit::qtText(texts_.secondaryStatus));
    bytes_->setText(kit::qtText(texts_.processedBytes));
    using Indicator = ClutterCleanupTexts::Indicator;
    seconds_->setVisible(texts_.indicator == Indicator::secondsLeft);
    // The text must be set before the width is read from the size hint below. A hint of 27 widens
    // the indicator to 27, one of 9 leaves it at 18.
    seconds_->setText(kit::qtText(texts_.indicatorText));
    // The seconds are wider than the 18-point symbols: their frame takes their width.
    indicator_->setFixedWidth(texts_.indicator == Indicator::secondsLeft
                                  ? std::max(18, seconds_->sizeHint().width())
                                  : 18);
    spinner_->setVisible(texts_.indicator == Indicator::spinner);
    auto* symbol = static_cast<SymbolView*>(symbol_);
    symbol_->setVisible(texts_.indicator == Indicator::checkmark ||
                        texts_.indicator == Indicator::warning);
    // The other states leave the symbol as it was, since it is hidden in them.
    if (texts_.indicator == Indicator::checkmark)
        symbol->set("checkmark", 13, kit::toQColor(style_.textPrimary));
    else if (texts_.indicator == Indicator::warning)
        symbol->set("exclamationmark.triangle.fill", 14, kit::hexColor("FFB347"));
    // The toggle alone does not open the log: until the phase is finished the status row stays,
    // even with showingLog_ set.
    const bool logShown = showingLog_ && presentation->phase.isFinished();
    statusRow_->setVisible(!logShown);
    log_->setVisible(logShown);
    logToggle_->setText(kit::qtText(texts_.logToggleText));
    logToggle_->setVisible(texts_.showsLogToggle);
    done_->setVisible(texts_.showsDone);
    stop_->setVisible(texts_.showsStop);
    // True only on the refresh where the question first appears, so it must be worked out before
    // confirming_ is updated. The first refresh gives true and moves the focus; the next gives
    // false, and a user who has tabbed to the other button keeps their place.
    const bool asked = texts_.showsConfirmation && !confirming_;
    confirming_ = texts_.showsConfirmation;
    cancel_->setVisible(texts_.showsConfirmation);
    confirmAll_->setVisible(texts_.showsConfirmation);
    // The question opens on the safe answer.
    if (asked)
        cancel_->setFocus(Qt::OtherFocusReason);
    // The picture bobs until the phase is finished, then springs to rest.
    image_->setActive(!presentation->phase.isFinished());
}

}  // namespace brivane::clutter_ui
