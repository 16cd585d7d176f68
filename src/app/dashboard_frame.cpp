/*
 * Builds a page that shows the palette, the page themes and a few text sizes on a glass card, over
 * a gradient that fills the widget. The constructor creates the card's contents once; a swatch row
 * keeps one paint callback for each swatch and runs it at every repaint. Each change the router
 * signals schedules a repaint of the page, and paintEvent then asks the router for the theme of
 * that moment.
 */
#include "app/dashboard_frame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "app/kit/glass_card.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/pill_button.h"

namespace brivane::app {

namespace {

using kit::toQColor;

// The colour goes in through the palette's WindowText role, which QLabel draws its text with; the
// rest of the label's palette is kept. The parent owns the label, so callers need not delete it.
QLabel* textLabel(const QString& text, double size, FontWeight weight, const Color& color,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kit::systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(color));
    label->setPalette(palette);
    return label;
}

// A row of swatches, each a filled shape with its name below.
class Swatches final : public QWidget {
  public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;

    explicit Swatches(std::vector<std::pair<QString, Paint>> items, QWidget* parent)
        : QWidget(parent), items_(std::move(items)) {
        // The height follows from paintEvent: the swatch covers 4 to 36 and the name 40 to 56,
        // which leaves 2 below. Change them together.
        setFixedHeight(58);
        // Asks for 74 pixels an item, so a row of ten needs at least 740.
        setMinimumWidth(static_cast<int>(items_.size()) * 74);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Cells share the real width evenly and grow with the row: seven items across 700 pixels
        // get 100 each.
        const double width =
            static_cast<double>(this->width()) / static_cast<double>(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const QRectF cell(width * static_cast<double>(i), 0, width, height());
            // A 32 pixel square centred in its cell: a first cell 74 wide has its centre at 37, so
            // the swatch runs from 21 to 53.
            const QRectF swatch(cell.center().x() - 16, 4, 32, 32);
            // The fill comes first, so that the outline lies over its edge. The outline's radius
            // of 8 matches the one used in filled() and gradient().
            items_[i].second(painter, swatch);
            kit::strokeContinuousOutline(painter, swatch, 8, toQColor(glassStrokeColor()));
            painter.setPen(toQColor(tertiaryTextColor()));
            // The font must be set before the name is drawn, since the eliding below measures with
            // the painter's font.
            painter.setFont(kit::systemFont(10, FontWeight::medium));
            painter.drawText(QRectF(cell.left(), 40, cell.width(), 16),
                             Qt::AlignHCenter | Qt::AlignTop,
                             kit::elidedMiddle(items_[i].first, painter.font(),
                                               static_cast<int>(cell.width()) - 4));
        }
    }

  private:
    std::vector<std::pair<QString, Paint>> items_;
};

// The colour is captured by value because the callback stays in the row and runs long after this
// call has returned.
Swatches::Paint filled(const Color& color) {
    return [color](QPainter& painter, const QRectF& r) {
        painter.fillPath(kit::continuousRoundedRect(r, 8), toQColor(color));
    };
}

// Captures only the theme; its stops are looked up at each repaint.
Swatches::Paint gradient(ThemeColor theme) {
    return [theme](QPainter& painter, const QRectF& r) {
        const auto stops = themeGradientColors(theme);
        QGradientStops gradientStops;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            // Dividing by 3 spreads four stops over 0, 1/3, 2/3 and 1. The divisor is the number
            // of stops less one and has to change with it.
            gradientStops.append({static_cast<double>(i) / 3.0, toQColor(stops[i])});
        }
        painter.fillPath(kit::continuousRoundedRect(r, 8), kit::diagonalGradient(r, gradientStops));
    };
}

}  // namespace

DashboardFrame::DashboardFrame(AppRouter& router, QWidget* parent)
    : QWidget(parent), router_(router) {
    // update() only queues a repaint, so several router changes in a row can end in one. The
    // handler captures `this`, so the connection must not outlive the page; it is held in a
    // member.
    routerChanges_ = router_.changed.connect([this](AppRouter::Property) { update(); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(48, 48, 48, 48);
    auto* card = new kit::GlassCard(16, this);
    card->setMaximumWidth(980);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    // Labels, swatches and the button get the card as parent, since the column is the card's
    // layout and the card draws behind them.
    column->addWidget(
        textLabel(QStringLiteral("Brivane"), 28, FontWeight::bold, primaryTextColor(), card));
    column->addWidget(textLabel(QString::fromStdString(topBarTitle(router.selectedSidebarItem())),
                                13, FontWeight::medium, secondaryTextColor(), card));

    // Each filled() call copies its palette colour. Translucent ones, such as the glass fill at
    // 0.08, let the card show through.
    column->addWidget(new Swatches({{"night", filled(nightPurpleColor())},
                                    {"deep", filled(deepPurpleColor())},
                                    {"magenta", filled(accentMagentaColor())},
                                    {"vivid", filled(vividPurpleColor())},
                                    {"royal", filled(royalPurpleColor())},
                                    {"glass fill", filled(glassFillColor())},
                                    {"glass stroke", filled(glassStrokeColor())},
                                    {"primary", filled(primaryTextColor())},
                                    {"secondary", filled(secondaryTextColor())},
                                    {"tertiary", filled(tertiaryTextColor())}},
                                   card));
    column->addWidget(new Swatches({{"Smart Care", gradient(ThemeColor::smartCare)},
                                    {"System Junk", gradient(ThemeColor::systemJunk)},
                                    {"Performance", gradient(ThemeColor::performance)},
                                    {"Archive", gradient(ThemeColor::archive)},
                                    {"Applications", gradient(ThemeColor::applications)},
                                    {"Clutter", gradient(ThemeColor::clutter)},
                                    {"Radar", gradient(ThemeColor::radar)}},
                                   card));

    // The colour is held by reference, which works because the palette functions return statics
    // that outlast this array.
    const struct {
        double size;
        FontWeight weight;
        const Color& color;
    } ladder[] = {{18, FontWeight::semibold, primaryTextColor()},
                  {14, FontWeight::semibold, primaryTextColor()},
                  {13, FontWeight::medium, secondaryTextColor()},
                  {11, FontWeight::semibold, tertiaryTextColor()}};
    // A whole size prints without decimals: 18.0 gives "18 px: ...".
    for (const auto& step : ladder) {
        column->addWidget(textLabel(
            QStringLiteral("%1 px: Smart Care scans junk, performance, applications and clutter")
                .arg(step.size),
            step.size, step.weight, step.color, card));
    }
    // With an alignment the button keeps its own preferred width; without one the column would
    // stretch it across the card.
    column->addWidget(new kit::PillButton("sparkles", QStringLiteral("Smart Care"), card), 0,
                      Qt::AlignLeft);
    // Centring lets the card take its preferred size, up to the maximum of 980, instead of filling
    // the page.
    page->addWidget(card, 0, Qt::AlignCenter);
}

// The order matters: the gradient runs from corner to corner, then black at alpha 120 of 255,
// about 47%, goes over it. A channel at 255 ends near 135. The card is a child widget, so it is
// drawn after both and is not darkened.
void DashboardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto stops = themeGradientColors(router_.currentTheme());
    QLinearGradient background(rect().topLeft(), rect().bottomRight());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        background.setColorAt(static_cast<double>(i) / 3.0, toQColor(stops[i]));
    }
    painter.fillRect(rect(), background);
    // The window is dark: the theme glows through a deep shade.
    painter.fillRect(rect(), QColor(0, 0, 0, 120));
}

}  // namespace brivane::app
