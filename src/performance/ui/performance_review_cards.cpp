/*
 * Builds and paints the review cards of the performance page: the free-RAM card, the wide card for
 * a set of tasks, and the small card that carries one of two drawn icons. The constructors lay out
 * texts and buttons, and clicks leave through the callbacks given to them. State comes in through
 * setters, which pass it on to labels and buttons or keep it for the next paint. The painted parts
 * work from fixed sizes, so the size a widget claims and the coordinates its paintEvent uses have
 * to change together.
 */
#include "performance/ui/performance_review_cards.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/symbols.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/qt/file_icons.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;

namespace {

// The RAM chip: 96 tall, 10 above it for its shadow, and 34 between it and the button row.
constexpr double kRAMChipTop = 10;
constexpr double kRAMChipHeight = 96;
constexpr double kRAMChipBelow = 34;
constexpr double kCardGlossHeight = 30;
constexpr double kCompletionChipFace = 34;

// Constructing the layout with the card as its parent also installs it, so call this once per
// card: Qt refuses a second layout on the same widget. The padding is the same on all four sides.
QVBoxLayout* cardColumn(QWidget* card, int padding, int spacing) {
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    return column;
}

// The RAM chip of the free-RAM card.
class RAMChip final : public QWidget {
  public:
    explicit RAMChip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ramChip"));
        // 10 + 96 + 34 makes the widget 140 tall. Only the height is fixed; the width comes from
        // the layout, and paintEvent centres the chip in whatever it gets.
        setFixedHeight(static_cast<int>(kRAMChipTop + kRAMChipHeight + kRAMChipBelow));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The chip is 86 wide, so starting 43 left of the middle centres it: in a widget 300 wide
        // it spans 107 to 193.
        const QRectF chip(width() / 2.0 - 43, kRAMChipTop, 86, kRAMChipHeight);
        const QPainterPath shape = kit::continuousRoundedRect(chip, 8);
        kit::paintShadow(painter, shape, hexColor("FF8A12", 0.36), 18, QPointF(0, 10));
        QLinearGradient fill(chip.topLeft(), chip.bottomLeft());
        fill.setColorAt(0, hexColor("FFE082"));
        fill.setColorAt(1, hexColor("FF8A12"));
        painter.fillPath(shape, fill);
        painter.setFont(kit::systemFont(24, FontWeight::black, FontDesign::rounded));
        painter.setPen(hexColor("6B1600"));
        // The label is centred in a copy of the chip moved up by 12, which leaves the lower part
        // free for the pins.
        painter.drawText(chip.translated(0, -12), Qt::AlignCenter, qtText(L("RAM", "RAM")));
        // Six pins of 7 with five gaps of 5 make 67. The step of 12 in the loop is one pin plus
        // one gap, so a change to either has to be made in both places.
        const double rowWidth = 6 * 7 + 5 * 5;
        for (int i = 0; i < 6; ++i) {
            // The pins start 17 below the chip's centre and end at 39. The chip's half height is
            // 48, so 9 remain under them.
            const QRectF pin(chip.center().x() - rowWidth / 2 + i * 12, chip.center().y() + 28 - 11,
                             7, 22);
            painter.fillPath(kit::continuousRoundedRect(pin, 3), hexColor("EF4A16"));
        }
    }
};

// The drawn tile of both small cards: the orange base, its gloss, clipped and shadowed.
void paintCardTile(QPainter& painter, const QRectF& box) {
    const QPainterPath tile = kit::continuousRoundedRect(box, 12);
    kit::paintShadow(painter, tile, hexColor("FF8A12", 0.36), 8, QPointF(0, 3));
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, hexColor("FFB23A"));
    fill.setColorAt(1, hexColor("EF4A16"));
    painter.fillPath(tile, fill);
    // The clip set next holds until the matching restore. Without the pair it would also cut
    // whatever the caller paints after the tile, such as the symbol.
    painter.save();
    painter.setClipPath(tile);
    // The gloss: a 30-tall copy of the tile's shape at its top, fading out by its centre.
    const QRectF glossBox(box.left(), box.top(), box.width(), kCardGlossHeight);
    // The gradient ends at the centre of the 30-tall box, so the white runs out 15 below the top.
    // Below that the last stop, fully transparent, carries on, and the lower edge of the gloss
    // shape does not show.
    QLinearGradient gloss(0, glossBox.top(), 0, glossBox.center().y());
    gloss.setColorAt(0, white(0.34));
    gloss.setColorAt(1, white(0));
    painter.fillPath(kit::continuousRoundedRect(glossBox, 12), gloss);
    painter.restore();
}

// The card icons are framed 60 by 60; their widgets reach 12 further on every side, so the
// shadows are not cut at the frame.
constexpr double kCardIconSide = 60;
constexpr int kCardIconOverhang = 12;
// Coordinates are those of the icon widget: the frame runs from 12 to 72 in a widget of 60 + 2 *
// 12 = 84 a side.
const QRectF kCardFrame(kCardIconOverhang, kCardIconOverhang, kCardIconSide, kCardIconSide);
// The drawn tile fills the whole frame.
const QRectF kCardTile = kCardFrame;

}  // namespace

// RAM card.

PerformanceRAMCard::PerformanceRAMCard(std::function<void()> onRelease, QWidget* parent)
    : PerformanceGlassCard(parent) {
    setObjectName(QStringLiteral("ramCard"));
    auto* c = cardColumn(this, 24, 0);
    c->addWidget(
        makeText(L("performance.ram.title", "Free RAM"), 22, FontWeight::bold, white(1), this));
    c->addSpacing(12);
    c->addWidget(new kit::ParagraphLabel(
        qtText(L("performance.ram.description",
                 "Free up more active space in your Mac's RAM. Release as much available RAM as "
                 "possible.")),
        kit::systemFont(16, FontWeight::medium), white(0.68), 4, this));
    // The stretch takes the spare height, so the chip and the button row stay at the bottom
    // however many lines the description wraps to.
    c->addStretch();
    c->addWidget(new RAMChip(this));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* release =
        new PerformanceStyledButton(PerformancePrimaryButtonStyle(),
                                    qtText(L("performance.ram.release_button", "Release")), this);
    release->setObjectName(QStringLiteral("releaseButton"));
    // The callback is copied into the connection and called without a check, so it must not be
    // empty: calling an empty std::function throws. Naming the card as context ends the connection
    // with the card.
    connect(release, &QAbstractButton::clicked, this, [onRelease] { onRelease(); });
    row->addWidget(release);
    c->addLayout(row);
    release_ = release;
}

void PerformanceRAMCard::setReleaseEnabled(bool enabled) {
    release_->setEnabled(enabled);
}

// Completion chip.

PerformanceWideCardCompletionChip::PerformanceWideCardCompletionChip(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("completionChip"));
}

// Stores the label and the colour choice for paintEvent and sizes the widget to fit the label. The
// chip has no fitted size before the first call, so this has to run before it is shown.
void PerformanceWideCardCompletionChip::setSummary(
    const PerformanceMaintenanceCompletionSummary& summary) {
    failures_ = summary.hasFailures();
    label_ = qtText(completionChipLabel(summary));
    // This must be the font paintEvent draws with. If the two differ, the measured width no longer
    // fits the text and its end may be cut. For an advance of 80.3 the sum is 130.3, rounded up to
    // 131, plus 2 makes 133 by 36.
    const QFontMetrics metrics(kit::systemFont(14, FontWeight::bold));
    // The face is 6 + 22 + 6 tall; the widget keeps one more point on each side for the
    // badge's shadow and the antialiased edge.
    setFixedSize(
        static_cast<int>(std::ceil(10 + 22 + 8 + metrics.horizontalAdvance(label_) + 10)) + 2,
        static_cast<int>(kCompletionChipFace) + 2);
    // A new summary can give the same size, and then the resize alone would not cause a repaint.
    update();
}

void PerformanceWideCardCompletionChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Takes off the one point that setSummary added on each side: a widget of 133 by 36 gives a
    // face of 131 by 34.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.fillPath(kit::continuousRoundedRect(box, 10), white(0.06));
    // The 10 here and the 8 before the text are the same insets setSummary adds up. The badge
    // spans 11 to 33, and the label starts at 41.
    const QRectF badge(box.left() + 10, box.center().y() - 11, 22, 22);
    QPainterPath circle;
    circle.addEllipse(badge);
    kit::paintShadow(painter, circle, QColor(0, 0, 0, 46), 3, QPointF(0, 1));
    painter.fillPath(circle, hexColor(failures_ ? "FFD36A" : "63E6A2"));
    kit::paintSymbol(painter, failures_ ? "exclamationmark" : "checkmark", badge, 12,
                     hexColor(failures_ ? "7A4500" : "06401D"));
    painter.setFont(kit::systemFont(14, FontWeight::bold));
    painter.setPen(hexColor(failures_ ? "FFD36A" : "63E6A2"));
    // The rectangle is as wide as the whole face and so runs past its right edge. That is harmless
    // with left alignment; the room for the text comes from the widget's fixed width.
    painter.drawText(QRectF(badge.right() + 8, box.top(), box.width(), box.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// Wide card.

PerformanceWideCard::PerformanceWideCard(const QString& primaryAction, std::function<void()> onView,
                                         std::function<void()> onRun, QWidget* parent)
    : PerformanceGlassCard(parent) {
    setObjectName(QStringLiteral("maintenanceCard"));
    auto* c = cardColumn(this, 22, 10);
    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    // Both texts wrap onto as many lines as they need; neither is ever cut.
    title_ = new kit::ParagraphLabel({}, kit::systemFont(22, FontWeight::bold), white(1), 0, this);
    title_->setObjectName(QStringLiteral("maintenanceTitle"));
    subtitle_ =
        new kit::ParagraphLabel({}, kit::systemFont(15, FontWeight::medium), white(0.68), 3, this);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch();
    // The stretch of 1 gives the texts all the width the icons leave, so they widen when preview
    // icons are hidden.
    header->addLayout(texts, 1);
    auto* icons = new QHBoxLayout;
    icons->setSpacing(10);
    // Iterating by reference to pointer fills the member array itself. The icons start with no
    // path and wait for setPreviewTasks to give them a task.
    for (auto*& icon : previews_) {
        icon = new PerformanceTaskIcon(PerformanceTaskKind::maintenance, {}, 44, this);
        icons->addWidget(icon);
    }
    header->addLayout(icons);
    header->setAlignment(icons, Qt::AlignTop);
    // The header takes the spare height, which keeps the footer at the bottom edge of the card.
    c->addLayout(header, 1);
    c->addSpacing(4);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    chip_ = new PerformanceWideCardCompletionChip(this);
    footer->addWidget(chip_);
    view_ = new PerformanceStyledButton(PerformanceSecondaryButtonStyle(),
                                        qtText(L("performance.review.view", "View")), this);
    connect(view_, &QAbstractButton::clicked, this, [onView] { onView(); });
    run_ = new PerformanceStyledButton(PerformancePrimaryButtonStyle(), primaryAction, this);
    run_->setObjectName(QStringLiteral("runTasksButton"));
    connect(run_, &QAbstractButton::clicked, this, [onRun] { onRun(); });
    footer->addWidget(view_);
    footer->addWidget(run_);
    c->addLayout(footer);
    // The card starts without a completion status, with the two buttons showing.
    // setCompletionStatus swaps them for the chip.
    chip_->hide();
}

void PerformanceWideCard::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}

// Shows the leading tasks, one per icon slot. Tasks beyond the last slot are ignored, and slots
// beyond the last task are hidden: a single task leaves just the first icon visible, an empty list
// none.
void PerformanceWideCard::setPreviewTasks(const std::vector<PerformanceTask>& tasks) {
    for (std::size_t i = 0; i < previews_.size(); ++i) {
        const bool shown = i < tasks.size();
        // The check also guards the index into tasks. A hidden slot keeps its former task until a
        // later call gives it a new one.
        if (shown)
            previews_[i]->setTask(tasks[i].kind(),
                                  tasks[i].iconPath().value_or(tasks[i].targetPath()));
        previews_[i]->setVisible(shown);
    }
}

void PerformanceWideCard::setPrimaryEnabled(bool enabled) {
    run_->setEnabled(enabled);
}

// The chip and the two buttons exclude each other: a summary shows the chip in their place, and no
// summary brings the buttons back. Hidden widgets take no room in the footer, so whichever is
// shown sits at the right.
void PerformanceWideCard::setCompletionStatus(
    const std::optional<PerformanceMaintenanceCompletionSummary>& summary) {
    // The summary goes in before the chip is shown, so the chip has its size and colours by the
    // time the layout places it.
    if (summary)
        chip_->setSummary(*summary);
    chip_->setVisible(summary.has_value());
    view_->setVisible(!summary);
    run_->setVisible(!summary);
}

// Small cards.

PerformanceLoginItemsCardIcon::PerformanceLoginItemsCardIcon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginItemsCardIcon"));
    setFixedSize(static_cast<int>(kCardIconSide) + 2 * kCardIconOverhang,
                 static_cast<int>(kCardIconSide) + 2 * kCardIconOverhang);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Changes the file whose icon is shown. The cached shadow belongs to the old icon, so it is
// dropped here and built again by the next paint.
void PerformanceLoginItemsCardIcon::setRepresentativeIconPath(std::string path) {
    // The same path again keeps the cached shadow and the existing subscription.
    if (path == iconPath_)
        return;
    iconPath_ = std::move(path);
    shadow_ = {};
    iconReady_ = {};
    if (!iconPath_.empty()) {
        // The file's icon may come later; its shadow is made again from it then.
        iconReady_ = platform::qt::IconCache::shared().iconReady().connect(
            [self = QPointer<PerformanceLoginItemsCardIcon>(this)](const std::string&) {
                // The ready path is not looked at, so an icon arriving for another file also
                // clears the shadow. That costs one rebuild at the next paint.
                if (self) {
                    self->shadow_ = {};
                    self->update();
                }
            });
    }
    update();
}

void PerformanceLoginItemsCardIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no icon to show, the drawn tile with a person symbol stands in, and the cached shadow
    // is left alone.
    const std::optional<QIcon> icon = performanceFileIcon(iconPath_);
    if (!icon) {
        paintCardTile(painter, kCardTile);
        kit::paintSymbol(painter, "person.fill", kCardTile, 28, Qt::white);
        return;
    }
    // The application's own icon, fitted, its outline shadowed black at 0.22: 6 across, 3 down.
    const QRect frame = kCardFrame.toRect();
    // Blurring on each paint would be wasteful, so the result is kept until the path changes or an
    // icon arrives. The widget's size is fixed, so a resize cannot make it stale.
    if (shadow_.isNull()) {
        QImage shape(size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is read for the blur; an image
            // should not be used elsewhere while a painter is still active on it.
            QPainter drawn(&shape);
            icon->paint(&drawn, frame);
            // SourceIn keeps the alpha already drawn and replaces the colour, turning the icon
            // into its silhouette: an opaque pixel becomes black at 0.22, a half-transparent one
            // black at 0.11.
            drawn.setCompositionMode(QPainter::CompositionMode_SourceIn);
            drawn.fillRect(shape.rect(), QColor::fromRgbF(0, 0, 0, 0.22f));
        }
        shadow_ = kit::blurred(shape, 6);
    }
    // The shadow goes down first, so the icon painted next covers all but its rim. The image is as
    // large as the widget, so the offset of 3 is the whole placement.
    painter.drawImage(QPointF(0, 3), shadow_);
    icon->paint(&painter, frame);
}

PerformanceBackgroundItemsCardIcon::PerformanceBackgroundItemsCardIcon(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("backgroundItemsCardIcon"));
    setFixedSize(static_cast<int>(kCardIconSide) + 2 * kCardIconOverhang,
                 static_cast<int>(kCardIconSide) + 2 * kCardIconOverhang);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PerformanceBackgroundItemsCardIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = kCardTile;
    paintCardTile(painter, box);
    // The trail of three dots, turned up to the left behind the plane.
    painter.save();
    // Moving the origin before rotating makes the dots turn about their own middle. In the other
    // order the offset itself would be rotated.
    painter.translate(box.center() + QPointF(-10, 14));
    painter.rotate(-30);
    const double sizes[] = {5, 4, 3};
    const double alphas[] = {0.62, 0.38, 0.22};
    // The row is 5 + 3 + 4 + 3 + 3 = 18 long, so starting at -9 centres it on the origin. The dots
    // begin at -9, -1 and 6.
    double x = -9;
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(white(alphas[i]));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(x, -sizes[i] / 2, sizes[i], sizes[i]));
        x += sizes[i] + 3;
    }
    // Drops the dots' offset and rotation; otherwise the plane's own would be added on top of
    // them.
    painter.restore();
    painter.save();
    painter.translate(box.center() + QPointF(4, -3));
    painter.rotate(-12);
    // The box is centred on the origin, so the symbol turns by 12 degrees about its own centre.
    kit::paintSymbol(painter, "paperplane.fill", QRectF(-28, -28, 56, 56), 26, Qt::white);
    painter.restore();
}

PerformanceSmallCard::PerformanceSmallCard(QWidget* icon, const QString& actionTitle,
                                           std::function<void()> action, QWidget* parent)
    : PerformanceGlassCard(parent) {
    auto* c = cardColumn(this, 24, 0);
    auto* header = new QHBoxLayout;
    // The icon's widget reaches 12 past its frame for the shadow: the title keeps clear of it.
    header->setSpacing(kCardIconOverhang);
    // Three lines, not the design's two: our font sets "Found 3 background items" wider,
    // and the card has the room below its title (its button sits at the bottom).
    title_ =
        new PerformanceCappedParagraph(kit::systemFont(22, FontWeight::bold), white(1), 3, 0, this);
    title_->setObjectName(QStringLiteral("smallCardTitle"));
    header->addWidget(title_, 1, Qt::AlignTop);
    // The icon's frame takes its place in the row; the icon is laid over it with its overhang.
    slot_ = new QWidget(this);
    slot_->setFixedSize(static_cast<int>(kCardIconSide), static_cast<int>(kCardIconSide));
    slot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout places the slot, not the icon. eventFilter watches the slot and moves the icon
    // along with it.
    slot_->installEventFilter(this);
    header->addWidget(slot_, 0, Qt::AlignTop);
    // The card takes ownership of the icon here. Being added after the slot, the icon is stacked
    // above it, and both have positions in the card's coordinates.
    icon->setParent(this);
    // Has to be set before the layout first moves the slot, because eventFilter uses it without a
    // null check.
    icon_ = icon;
    c->addLayout(header);
    c->addStretch();
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* button =
        new PerformanceStyledButton(PerformanceSecondaryButtonStyle(), actionTitle, this);
    connect(button, &QAbstractButton::clicked, this, [action] { action(); });
    footer->addWidget(button);
    c->addLayout(footer);
    action_ = button;
}

void PerformanceSmallCard::setTitle(const QString& title) {
    title_->setText(title);
}

// Keeps the icon over its slot: a slot at (200, 24) puts the icon's widget at (188, 12), so the
// 60-point frame inside it lands exactly on the slot.
bool PerformanceSmallCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slot_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        icon_->move(slot_->pos() - QPoint(kCardIconOverhang, kCardIconOverhang));
    // The event is passed on in either case, so the slot still handles its own moves and the base
    // class can filter too.
    return PerformanceGlassCard::eventFilter(watched, event);
}

}  // namespace brivane::performance::ui
