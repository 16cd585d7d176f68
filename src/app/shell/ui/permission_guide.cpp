/*
 * Builds the access guide, the card that frames it and the warning strip, all from buttons whose
 * look is a stored paint function. The guide and its card hold no access state: their buttons open
 * the system settings or call the callbacks given to them. The banner does follow the state, by
 * listening to the permission manager's change signal and by checking again when it is shown. The
 * guide's click handler and the banner refer to the manager, so it has to outlive both.
 */
#include "app/shell/ui/permission_guide.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include "app/kit/animated_value.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "app/shell/shell_chrome.h"
#include "app/shell/ui/shell_widgets.h"
#include "scan/permission_manager.h"

namespace brivane::shell::ui {

namespace {

using kit::hexColor;
using kit::qtText;
using kit::toQColor;
using kit::white;

// A plain button drawn by a function of its rectangle.
class PaintedButton final : public QAbstractButton {
  public:
    using Paint = std::function<void(QPainter&, const QRectF&, const QAbstractButton&)>;
    // The size is fixed here from the caller's measurement, so a later change of text would not
    // resize the button. The paint function is kept and runs on each repaint, so what it captures
    // has to stay valid as long as the button does.
    PaintedButton(const QString& text, QSize size, Paint paint, QWidget* parent)
        : QAbstractButton(parent), paint_(std::move(paint)) {
        setText(text);
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity is set before the paint function runs, so it dims the whole drawing while
        // the button is pressed.
        if (isDown()) {
            painter.setOpacity(0.8);
        }
        paint_(painter, QRectF(rect()), *this);
    }

  private:
    Paint paint_;
};

// Padding counts on both sides: a text measuring 60 by 16 with padding 14 and 7 gives 88 by 30.
QSize textSize(const QString& text, const QFont& font, int padX, int padY) {
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY};
}

// The font is captured by value and is the one the size was measured with, so the text fits the
// button with 2 to spare on each side. The text itself is read from the button when it is painted.
PaintedButton* textButton(const QString& text, const QFont& font, QColor color, QWidget* parent) {
    return new PaintedButton(
        text, textSize(text, font, 2, 2),
        [font, color](QPainter& p, const QRectF& r, const QAbstractButton& b) {
            p.setFont(font);
            p.setPen(color);
            p.drawText(r, Qt::AlignCenter, b.text());
        },
        parent);
}

}  // namespace

// A lock on a disc that swells and shrinks without a timer: each finished animation starts the
// next one, in the other direction. It rests at scale 1 until startPulsing() is called.
class PermissionGuideView::PulsingLock final : public QWidget {
  public:
    explicit PulsingLock(QWidget* parent)
        : QWidget(parent), scale_(new kit::AnimatedValue(this, 1)) {
        setFixedSize(120, 120);
        connect(scale_, &kit::AnimatedValue::changed, this, [this] {
            update();
            // Breathes back and forth for as long as the guide is shown.
            if (!scale_->isAnimating() && pulsing_) {
                // The last target tells which way to turn, with 1.05 lying between the two ends:
                // after reaching 1.15 it goes back to 1.0, and after 1.0 it goes to 1.15. The loop
                // needs a changed signal that arrives when the animation is no longer running;
                // otherwise it stops at that end.
                scale_->animateTo(scale_->target() > 1.05 ? 1.0 : 1.15, Animation::easeInOut(2));
            }
        });
    }
    void startPulsing() {
        // The guide calls this each time it is shown, and a second call must not disturb the
        // running animation.
        if (pulsing_) {
            return;
        }
        pulsing_ = true;
        scale_->animateTo(1.15, Animation::easeInOut(2));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The rectangle is converted first because QRect's own centre is in whole numbers: 59 for
        // a width of 120, where this gives 60.
        const QPointF centre = QRectF(rect()).center();
        // The radius runs from 50 to 57.5, which stays within the 60 from the centre to the
        // widget's edge. A larger peak scale needs a larger widget.
        const double radius = 50 * scale_->value();
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.1));
        painter.drawEllipse(centre, radius, radius);
        kit::paintSymbol(painter, "lock.shield.fill", QRectF(rect()), 44, QBrush(white(0.92)));
    }

  private:
    kit::AnimatedValue* scale_;
    bool pulsing_ = false;
};

// Builds the column from top to bottom: lock, title, description, numbered steps, buttons. The
// recheck callback may be empty, and it is copied into the click handler, so the caller need not
// keep its own.
PermissionGuideView::PermissionGuideView(PermissionManager& permissions,
                                         std::function<void()> onRecheck, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("permissionGuide"));
    const PermissionGuideTexts texts = permissionGuideTexts();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(28);
    lock_ = new PulsingLock(this);
    column->addWidget(lock_, 0, Qt::AlignHCenter);

    auto* title =
        makeLabel(qtText(texts.title), 24, FontWeight::bold, toQColor(primaryTextColor()), this);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* description = makeLabel(qtText(texts.description), 15, FontWeight::regular,
                                  toQColor(secondaryTextColor()), this);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description, 0, Qt::AlignHCenter);

    auto* steps = new QWidget(this);
    steps->setObjectName(QStringLiteral("permissionGuideSteps"));
    // The selector names the object, so the border and background apply to this box and not to the
    // widgets inside it. It has to match the object name set above.
    steps->setStyleSheet(QStringLiteral(
        "QWidget#permissionGuideSteps { background: rgba(255,255,255,10); border: 1px solid "
        "rgba(255,255,255,20); border-radius: 12px; }"));
    auto* stepList = new QVBoxLayout(steps);
    stepList->setContentsMargins(24, 24, 24, 24);
    stepList->setSpacing(16);
    for (std::size_t i = 0; i < texts.steps.size(); ++i) {
        auto* row = new QHBoxLayout();
        row->setSpacing(14);
        // The index counts from 0 and the steps from 1, so the first row asks for the number 1.
        const QString number = qtText(permissionGuideStepNumber(static_cast<long long>(i + 1)));
        auto* badge = new PaintedButton(
            number, {26, 26},
            [](QPainter& p, const QRectF& r, const QAbstractButton& b) {
                p.setPen(Qt::NoPen);
                p.setBrush(white(0.14));
                p.drawEllipse(r);
                p.setPen(Qt::white);
                p.setFont(kit::systemFont(13, FontWeight::bold, FontDesign::rounded));
                p.drawText(r, Qt::AlignCenter, b.text());
            },
            steps);
        // The badge is a button only to reuse the painting. Disabled, it takes no clicks, and its
        // paint function ignores the enabled state, so it looks the same. The arrow cursor undoes
        // the pointing hand set by the constructor.
        badge->setEnabled(false);
        badge->setCursor(Qt::ArrowCursor);
        row->addWidget(badge);
        auto* text = makeLabel(qtText(texts.steps[i]), 14, FontWeight::regular,
                               toQColor(secondaryTextColor()), steps);
        text->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        row->addWidget(text, 1);
        stepList->addLayout(row);
    }
    column->addWidget(steps);

    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(12);
    const QString openText = qtText(texts.openSystemSettings);
    const QFont openFont = kit::systemFont(15, FontWeight::semibold);
    // The added 24 is 12 above and 12 below the text. The button's width is fixed at 280 whatever
    // the text, so a longer translation has to fit into that.
    openSettings_ = new PaintedButton(
        openText, {280, QFontMetrics(openFont).height() + 24},
        [openFont](QPainter& p, const QRectF& r, const QAbstractButton& b) {
            QLinearGradient fill(r.topLeft(), r.topRight());
            fill.setColorAt(0, white(0.98));
            fill.setColorAt(1, white(0.9));
            p.fillPath(kit::continuousRoundedRect(r, r.height() / 2), fill);
            const QColor ink = hexColor("16111F");
            const int textWidth = QFontMetrics(openFont).horizontalAdvance(b.text());
            // The 24 is the icon's 16 and a gap of 8. With a text 160 wide the group measures 184,
            // so left is 140 - 92 = 48, the text starts at 72 and ends at 232, which leaves 48 on
            // the right too.
            const double left = r.center().x() - (textWidth + 24) / 2.0;
            kit::paintSymbol(p, "gearshape.fill", QRectF(left, r.top(), 16, r.height()), 15,
                             QBrush(ink));
            p.setPen(ink);
            p.setFont(openFont);
            p.drawText(QRectF(left + 24, r.top(), textWidth + 2, r.height()), Qt::AlignVCenter,
                       b.text());
        },
        this);
    openSettings_->setObjectName(QStringLiteral("openSystemSettings"));
    connect(openSettings_, &QAbstractButton::clicked, this,
            [&permissions] { permissions.openFullDiskAccessSettings(); });
    buttons->addWidget(openSettings_, 0, Qt::AlignHCenter);
    recheck_ = textButton(qtText(texts.recheck), kit::systemFont(13, FontWeight::medium),
                          toQColor(secondaryTextColor()), this);
    recheck_->setObjectName(QStringLiteral("recheckAccess"));
    connect(recheck_, &QAbstractButton::clicked, this, [onRecheck] {
        // Calling an empty std::function throws, so a guide without a callback simply ignores the
        // click.
        if (onRecheck) {
            onRecheck();
        }
    });
    buttons->addWidget(recheck_, 0, Qt::AlignHCenter);
    column->addLayout(buttons);
}

// Runs each time the guide is shown. The flag set here is what isPulsing() reports, and it stays
// set when the guide is hidden.
void PermissionGuideView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    pulsing_ = true;
    lock_->startPulsing();
}

// Wraps the guide in a card with a margin of 28. Both callbacks may be empty: the recheck one is
// passed on to the guide, and the close one is checked on the click.
PermissionGuideOverlay::PermissionGuideOverlay(PermissionManager& permissions,
                                               std::function<void()> onClose,
                                               std::function<void()> onRecheck, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("permissionGuideOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    guide_ = new PermissionGuideView(permissions, std::move(onRecheck), this);
    guide_->setMaximumWidth(520);
    layout->addWidget(guide_);
    // The guide's 520 plus the 28 margin on both sides, so that the card stops growing together
    // with its content.
    setMaximumWidth(520 + 56);
    // This button is not added to the layout, so it takes no room from the guide; paintEvent gives
    // it its place.
    close_ = new PaintedButton(
        QString(), {30, 30},
        [](QPainter& p, const QRectF& r, const QAbstractButton&) {
            p.setPen(QPen(white(0.1), 1));
            p.setBrush(white(0.08));
            p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            kit::paintSymbol(p, "xmark", r, 13, QBrush(toQColor(secondaryTextColor())));
        },
        this);
    close_->setObjectName(QStringLiteral("closePermissionGuide"));
    connect(close_, &QAbstractButton::clicked, this, [onClose] {
        if (onClose) {
            onClose();
        }
    });
    new kit::ShadowCaster(
        this, [](const QRectF& r) { return kit::continuousRoundedRect(r, 18); },
        QColor(0, 0, 0, 89), 40, QPointF(0, 20));
}

void PermissionGuideOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = kit::continuousRoundedRect(QRectF(rect()), 18);
    // The material goes down first and the dark tint over it. With an alpha of 228 out of 255 the
    // tint lets only a little of the material through.
    kit::paintMaterial(painter, card, Material::ultraThin);
    painter.fillPath(card, QColor(22, 18, 32, 228));
    // The close button rides on the card's top-trailing corner, 18 in.
    close_->move(width() - 18 - close_->width(), 18);
    close_->raise();
}

// The contents sit in an inner strip, and it is the strip that gets hidden, not the banner. The
// banner itself can therefore still receive show events and check again while nothing is
// displayed.
FullDiskAccessBanner::FullDiskAccessBanner(PermissionManager& permissions, bool forced,
                                           QWidget* parent)
    : QWidget(parent), permissions_(permissions), forced_(forced) {
    setObjectName(QStringLiteral("fullDiskAccessBanner"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    strip_ = new QWidget(this);
    strip_->setAttribute(Qt::WA_TranslucentBackground);
    outer->addWidget(strip_);
    const FullDiskAccessBannerTexts texts = fullDiskAccessBannerTexts();
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    auto* icon = new PaintedButton(
        QString(), {22, 22},
        [](QPainter& p, const QRectF& r, const QAbstractButton&) {
            kit::paintSymbol(p, "exclamationmark.shield.fill", r, 18, QBrush(hexColor("FFD166")));
        },
        strip_);
    icon->setEnabled(false);
    icon->setCursor(Qt::ArrowCursor);
    row->addWidget(icon);
    auto* texts_column = new QVBoxLayout();
    texts_column->setSpacing(2);
    texts_column->addWidget(
        makeLabel(qtText(texts.title), 14, FontWeight::bold, white(0.95), strip_));
    texts_column->addWidget(
        makeLabel(qtText(texts.subtitle), 12, FontWeight::medium, white(0.62), strip_));
    row->addLayout(texts_column);
    // Takes up the spare width, which keeps the icon and texts on the leading side and both
    // buttons at the trailing end.
    row->addStretch(1);
    const QFont grantFont = kit::systemFont(13, FontWeight::semibold);
    const QString grantText = qtText(texts.grant);
    grant_ = new PaintedButton(
        grantText, textSize(grantText, grantFont, 14, 7),
        [grantFont](QPainter& p, const QRectF& r, const QAbstractButton& b) {
            p.fillPath(kit::continuousRoundedRect(r, r.height() / 2), white(0.92));
            p.setPen(hexColor("16111F"));
            p.setFont(grantFont);
            p.drawText(r, Qt::AlignCenter, b.text());
        },
        strip_);
    grant_->setObjectName(QStringLiteral("grantAccess"));
    connect(grant_, &QAbstractButton::clicked, this,
            [this] { permissions_.openFullDiskAccessSettings(); });
    row->addWidget(grant_);
    recheck_ = textButton(qtText(texts.recheck), kit::systemFont(13, FontWeight::medium),
                          white(0.7), strip_);
    recheck_->setObjectName(QStringLiteral("recheckBanner"));
    // The result is dropped here because the strip is updated through the change signal connected
    // below.
    connect(recheck_, &QAbstractButton::clicked, this,
            [this] { (void)permissions_.checkFullDiskAccess(); });
    row->addWidget(recheck_);
    // The signal's argument is ignored; follow() reads the current state from the manager, so each
    // path to it decides in the same way. The connection is a member because the handler uses this
    // banner.
    accessChanges_ = permissions_.hasFullDiskAccessChanged().connect([this](bool) { follow(); });
    // Sets the strip's first state, without waiting for a change.
    follow();
}

bool FullDiskAccessBanner::isStripShown() const {
    // isHidden() tells whether the strip itself was hidden. isVisible() would also be false
    // whenever a parent is not on screen yet.
    return !strip_->isHidden();
}

void FullDiskAccessBanner::follow() {
    // Hidden, the banner takes no room.
    strip_->setVisible(fullDiskAccessBannerVisible(permissions_.hasFullDiskAccess(), forced_));
    // The tinted background is painted by the banner and not by the strip, so the banner needs a
    // repaint of its own.
    update();
}

void FullDiskAccessBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only shows caused by the program check the access again, and follow() then runs
    // even if the check signalled no change.
    if (!event->spontaneous()) {
        (void)permissions_.checkFullDiskAccess();
        follow();
    }
}

void FullDiskAccessBanner::paintEvent(QPaintEvent*) {
    if (!isStripShown()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The strip is a direct child, so its geometry is already in the banner's coordinates.
    const QRectF r = QRectF(strip_->geometry());
    painter.fillPath(kit::continuousRoundedRect(r, 12), hexColor("FFD166", 0.12));
    kit::strokeContinuousOutline(painter, r, 12, hexColor("FFD166", 0.3));
}

}  // namespace brivane::shell::ui
