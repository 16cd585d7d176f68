/*
 * Lays out the welcome page as one column of self-painted widgets and turns a click on the start
 * button into a state change. The symbol, headline and button each compute their own fixed or
 * minimum size up front, because the layout has nothing else to measure them by, and redraw
 * everything in their paint events. The click sets the router's state to the dashboard inside an
 * animation transaction. The view keeps no state beyond the button pointer, but it refers to the
 * router, which has to outlive it.
 */
#include "app/shell/ui/onboarding_view.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/shell_chrome.h"
#include "app/shell/ui/shell_widgets.h"

namespace brivane::shell::ui {

namespace {

using kit::hexColor;
using kit::qtText;
using kit::white;

class WandSymbol final : public QWidget {
  public:
    explicit WandSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(160, 160); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The glyph box is 100 wide in a widget of 160, which leaves 30 on each side for the glow.
        // A widget's painting is clipped to its own rectangle, so a larger box would cut the glow
        // off.
        const QRectF box(30, 30, 100, 100);
        const QPainterPath glyph = kit::symbolPath("wand.and.stars.inverse", 100, box);
        kit::paintShadow(painter, glyph, hexColor("CC33E6", 0.6), 30, QPointF(0, 0));
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, hexColor("E6CC33"));
        fill.setColorAt(1, hexColor("CC33E6"));
        painter.fillPath(glyph, fill);
    }
};

class HeadlineLabel final : public QWidget {
  public:
    HeadlineLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setFont(kit::systemFont(42, FontWeight::bold, FontDesign::rounded));
        // The font has to be set before this line, since fontMetrics() measures with the widget's
        // current font. The extra 8 and 4 leave a little room around the glyphs.
        setMinimumSize(fontMetrics().horizontalAdvance(text_) + 8, fontMetrics().height() + 4);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, white(1));
        fill.setColorAt(1, white(0.7));
        // Text is drawn with the pen, so the gradient goes into the pen's brush. It runs over the
        // widget's whole height, from full white at the top to 70 percent at the bottom.
        painter.setPen(QPen(QBrush(fill), 1));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

  private:
    QString text_;
};

class StartButton final : public QAbstractButton {
  public:
    explicit StartButton(QWidget* parent) : QAbstractButton(parent) {
        setText(qtText(onboardingStartText()));
        setObjectName(QStringLiteral("getStarted"));
        setFixedSize(220, 56);
        setCursor(Qt::PointingHandCursor);
        // The shadow's outline uses the same half-height radius as the capsule in paintEvent, 28
        // for a height of 56. Change both together or the shadow no longer fits the button.
        new kit::ShadowCaster(
            this, [](const QRectF& r) { return kit::continuousRoundedRect(r, r.height() / 2); },
            hexColor("E244E7", 0.5), 20, QPointF(0, 10));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const QPainterPath capsule = kit::continuousRoundedRect(r, r.height() / 2);
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, hexColor("E244E7"));
        fill.setColorAt(1, hexColor("9A00D5"));
        painter.fillPath(capsule, fill);
        kit::strokeContinuousOutline(painter, r, r.height() / 2, white(0.3));
        const QFont font = kit::systemFont(16, FontWeight::bold);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        // Text, a gap of 8 and a chevron of 14 are centred as one group. With a text 90 wide the
        // total is 112, so left is 110 - 56 = 54 and the chevron ends at 166, again 54 from the
        // edge.
        const double total = textWidth + 8 + 14;
        const double left = r.center().x() - total / 2;
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(QRectF(left, 0, textWidth, r.height()), Qt::AlignVCenter, text());
        kit::paintSymbol(painter, "chevron.right", QRectF(left + textWidth + 8, 0, 14, r.height()),
                         14, QBrush(Qt::white));
    }
};

}  // namespace

OnboardingView::OnboardingView(AppRouter& router, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onboarding"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 80);
    column->setSpacing(40);
    // This stretch and the equal one below the texts centre the symbol and texts in the space
    // above the button, which stays 80 from the bottom.
    column->addStretch(1);
    column->addWidget(new WandSymbol(this), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(16);
    texts->addWidget(new HeadlineLabel(qtText(onboardingTitle()), this), 0, Qt::AlignHCenter);
    texts->addWidget(makeLabel(qtText(onboardingSubtitle()), 20, FontWeight::medium,
                               kit::toQColor(tertiaryTextColor()), this),
                     0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addStretch(1);
    start_ = new StartButton(this);
    column->addWidget(start_, 0, Qt::AlignHCenter);
    // The view is the connection's context, so the connection ends with the view. The router is
    // captured by reference.
    connect(start_, &QAbstractButton::clicked, this, [&router] {
        withAnimation(animations::onboardingSpring(),
                      [&] { router.setCurrentState(AppState::dashboard); });
    });
}

}  // namespace brivane::shell::ui
