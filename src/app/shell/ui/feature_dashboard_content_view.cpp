/*
 * Builds a landing page as a centred row: an illustration on the left, a text column on the right.
 * The illustration is either a still picture registered for the flight to the scanning page, or a
 * parallax picture without that link. The column's width has to be known before its text is laid
 * out, so the capability labels are made and measured first and placed later, each beside its
 * tile. The page is put together once in the constructor; nothing here rebuilds it when its
 * content or availability changes.
 */
#include "app/shell/ui/feature_dashboard_content_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <vector>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "app/shell/feature_module.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/parallax_image_view.h"
#include "app/shell/ui/shell_widgets.h"

namespace brivane::shell::ui {

namespace {

using kit::qtText;
using kit::toQColor;

constexpr double kCapabilityFontSize = 16;

// The static illustration of a feature page: the picture with its coloured shadow. The
// identity its scanning page matches is kept as properties, for the flight between them.
class MatchedIllustration final : public QWidget {
  public:
    MatchedIllustration(const FeatureDashboardContent& content, QWidget* parent)
        : QWidget(parent), imageName_(content.imageName) {
        setAttribute(Qt::WA_TranslucentBackground);
        setProperty("heroNamespace", static_cast<int>(content.heroNamespace));
        setProperty("heroNamespaceID", qtText(content.heroNamespaceID));
        // The list may be empty, and front() on an empty list is undefined, so a fixed colour
        // stands in.
        shadow_ = content.accentColors.empty() ? QColor(175, 82, 222)
                                               : toQColor(content.accentColors.front());
        shadow_.setAlphaF(0.38f);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // The shadow's shape is inset so that it has room to spread inside the widget, which clips
        // its painting. At 420 x 360 it is 268.8 x 230.4 at (75.6, 64.8); moved down by 18 its
        // lower edge is at 313.2, leaving 46.8 below.
        const QRectF r(width() * 0.18, height() * 0.18, width() * 0.64, height() * 0.64);
        outline.addRoundedRect(r, 40, 40);
        // Painted before the picture, so the picture covers all of the shadow but what shows
        // around or through it.
        kit::paintShadow(painter, outline, shadow_, 34, QPointF(0, 18));
        painter.drawPixmap(0, 0, ui::illustration(imageName_, size()));
    }

  private:
    std::string imageName_;
    QColor shadow_;
};

// A capability's symbol on its gradient tile.
class CapabilityTile final : public QWidget {
  public:
    CapabilityTile(std::string icon, QColor first, QColor last, QWidget* parent)
        : QWidget(parent), icon_(std::move(icon)), first_(first), last_(last) {
        setFixedSize(static_cast<int>(kCapabilityTileSize), static_cast<int>(kCapabilityTileSize));
        QColor shadow = last_;
        shadow.setAlphaF(0.26f);
        // The outline is the one paintEvent fills, with the same 8; change both together or the
        // shadow no longer fits the tile.
        new kit::ShadowCaster(
            this, [](const QRectF& rect) { return kit::continuousRoundedRect(rect, 8); }, shadow,
            10, QPointF(0, 4));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // The alphas go on copies, so the stored colours stay as given. The fill thins from 0.48
        // at the top left to 0.24 at the bottom right.
        QColor from = first_;
        from.setAlphaF(0.48f);
        QColor to = last_;
        to.setAlphaF(0.24f);
        QLinearGradient fill(r.topLeft(), r.bottomRight());
        fill.setColorAt(0, from);
        fill.setColorAt(1, to);
        painter.fillPath(kit::continuousRoundedRect(r, 8), fill);
        kit::paintSymbol(painter, icon_, r, 14, QBrush(kit::white(0.9)));
    }

  private:
    std::string icon_;
    QColor first_;
    QColor last_;
};

}  // namespace

// The body reads content_ throughout, because the content argument has been moved from. Both
// titleAccessory and heroLinks may be null.
FeatureDashboardContentView::FeatureDashboardContentView(FeatureDashboardContent content,
                                                         QWidget* titleAccessory, bool available,
                                                         HeroLinkRegistry* heroLinks,
                                                         QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    // The bottom margin lifts the centred row: its middle lies 32 above the middle of the view.
    row->setContentsMargins(0, 0, 0, 64);
    row->setSpacing(60);
    // This stretch and the equal one at the end share the spare width, which keeps the pair
    // centred.
    row->addStretch(1);

    if (content_.usesMatchedHero) {
        illustration_ = new MatchedIllustration(content_, this);
        // Without a registry the illustration is still shown, only not registered as a source.
        if (heroLinks != nullptr) {
            heroLinks->setSource(content_.heroNamespace, qtText(content_.heroNamespaceID),
                                 illustration_);
        }
    } else {
        illustration_ = new ParallaxImageView(content_.imageName, this);
    }
    // Both kinds of illustration get the same size, so the row is laid out alike for either.
    illustration_->setFixedSize(420, 360);
    row->addWidget(illustration_, 0, Qt::AlignVCenter);

    auto* column = new QWidget(this);
    column_ = column;
    // Each capability's text as laid out: the column is made wide enough for the widest.
    std::vector<QLabel*> capabilityLabels;
    // Runs parallel to the capabilities, as capabilityLabels does; the loop that builds the lines
    // relies on that order to find each label by index.
    std::vector<double> capabilityWidths;
    for (const auto& capability : content_.capabilities) {
        capabilityLabels.push_back(makeLabel(qtText(capability.text), kCapabilityFontSize,
                                             FontWeight::semibold, toQColor(primaryTextColor()),
                                             column));
        capabilityWidths.push_back(capabilityLabels.back()->sizeHint().width());
    }
    // The width follows the accessory really shown: the clutter page's scope chooser comes
    // with the clutter screens.
    const double designedWidth = titleAccessory != nullptr ? 360 : 260;
    // Rounded up, since a fixed width is in whole pixels and cutting the fraction could leave the
    // widest line short: 260.2 gives 261.
    column->setFixedWidth(
        static_cast<int>(std::ceil(dashboardTextColumnWidth(designedWidth, capabilityWidths))));
    auto* text = new QVBoxLayout(column);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(12);
    auto* title = makeLabel(qtText(content_.title), 36, FontWeight::medium,
                            toQColor(primaryTextColor()), column);
    title->setObjectName(QStringLiteral("dashboardTitle"));
    // A long title wraps within the column rather than being cut.
    title->setWordWrap(true);
    // The title takes the width the accessory leaves, so a wide accessory makes it wrap sooner.
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    if (titleAccessory != nullptr) {
        // From here the column owns the accessory and deletes it with itself.
        titleAccessory->setParent(column);
        titleRow->addWidget(titleAccessory, 0, Qt::AlignVCenter);
    }
    text->addLayout(titleRow);
    text->addSpacing(12);

    auto* subtitle =
        new kit::ParagraphLabel(qtText(content_.subtitle), kit::systemFont(16, FontWeight::medium),
                                toQColor(secondaryTextColor()), 4, column);
    subtitle->setObjectName(QStringLiteral("dashboardSubtitle"));
    text->addWidget(subtitle);
    text->addSpacing(36);

    QColor first = kit::hexColor("9A00D5");
    QColor last = kit::hexColor("E244E7");
    // With a single accent colour, front and back are the same one, and the tile's gradient comes
    // from its two alphas alone.
    if (!content_.accentColors.empty()) {
        first = toQColor(content_.accentColors.front());
        last = toQColor(content_.accentColors.back());
    }
    auto* capabilities = new QVBoxLayout();
    capabilities->setSpacing(16);
    for (std::size_t i = 0; i < content_.capabilities.size(); ++i) {
        auto* line = new QHBoxLayout();
        line->setSpacing(static_cast<int>(kCapabilityTextSpacing));
        line->addWidget(new CapabilityTile(content_.capabilities[i].icon, first, last, column));
        line->addWidget(capabilityLabels[i]);
        // Takes up the rest of the line, so tile and label stay together at the left.
        line->addStretch(1);
        capabilities->addLayout(line);
    }
    text->addLayout(capabilities);
    // The gap is added together with the note, so an available page has no empty space at its
    // foot.
    if (!available) {
        text->addSpacing(28);
        auto* note = makeLabel(qtText(notAvailableYetText()), 13, FontWeight::semibold,
                               toQColor(tertiaryTextColor()), column);
        note->setObjectName(QStringLiteral("notAvailableYet"));
        text->addWidget(note);
    }
    row->addWidget(column, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// Qt paints a parent before its children, so this lies behind the text. The column is a direct
// child, so its geometry is already in this painter's coordinates.
void FeatureDashboardContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kit::paintTextFloor(painter, QRectF(column_->geometry()));
}

}  // namespace brivane::shell::ui
