/*
 * Makes the shared labels and draws the illustrations in code instead of loading image files. A
 * request for a picture first looks in a cache keyed by name and exact size; on a miss the name
 * selects symbols and colours, the picture is painted, and a copy is kept at its cost in bytes.
 * The cache is one object for the whole program, and nothing here locks it.
 */
#include "app/shell/ui/shell_widgets.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"

namespace brivane::shell::ui {

using kit::hexColor;
using kit::white;

QLabel* makeLabel(const QString& text, double size, FontWeight weight, QColor color,
                  QWidget* parent, FontDesign design) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // names and texts show as written
    label->setText(text);
    label->setFont(kit::systemFont(size, weight, design));
    // A copy of the label's palette is changed and set back, so the other colour roles keep their
    // values.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

namespace {

struct Artwork {
    const char* symbol;
    const char* light;
    const char* dark;
    const char* secondSymbol;
};

// Picks symbols and colours by exact, case-sensitive name. The returned pointers refer to string
// literals, so they stay valid for the whole run. A name without an entry, the empty one included,
// gets the grey set at the end.
Artwork artworkFor(const std::string& name) {
    if (name == "SmartCare_IntroAppearance") {
        return {"checkmark.shield.fill", "F7B4FF", "9A00D5", "sparkles"};
    }
    if (name == "Trash_Can") {
        return {"trash.fill", "D6FFE8", "00A83E", "archivebox.fill"};
    }
    if (name == "Settings_MaintenanceWindow") {
        return {"gearshape.fill", "FFE18A", "EF4A16", "wrench.and.screwdriver.fill"};
    }
    if (name == "Apps_AppGrid") {
        return {"square.grid.3x3.square", "D5F0FF", "6B5BFF", "app.fill"};
    }
    if (name == "Clutter_FilesFolder") {
        return {"folder.fill", "F3C8FF", "9D5BFF", "doc.on.doc.fill"};
    }
    return {"sparkles", "FFFFFF", "808080", "sparkles"};
}

// Our own artwork: a glowing glass plate with the feature's symbol standing on it.
QPixmap drawIllustration(const std::string& name, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const Artwork art = artworkFor(name);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    // All proportions hang on the shorter side, so the plate stays square. At 400 by 300 the unit
    // is 300, and the plate is 204 wide and starts at (98, 48).
    const double unit = std::min(bounds.width(), bounds.height());

    QRadialGradient glow(bounds.center(), unit * 0.5);
    glow.setColorAt(0, hexColor(art.dark, 0.55));
    glow.setColorAt(1, hexColor(art.dark, 0));
    painter.fillRect(bounds, glow);

    const QRectF plate(bounds.center().x() - unit * 0.34, bounds.center().y() - unit * 0.34,
                       unit * 0.68, unit * 0.68);
    const QPainterPath plateShape = kit::continuousRoundedRect(plate, unit * 0.16);
    QLinearGradient plateFill(plate.topLeft(), plate.bottomRight());
    plateFill.setColorAt(0, white(0.22));
    plateFill.setColorAt(1, white(0.04));
    painter.fillPath(plateShape, plateFill);
    kit::strokeContinuousOutline(painter, plate, unit * 0.16, white(0.3));

    QLinearGradient symbolFill(plate.topLeft(), plate.bottomLeft());
    symbolFill.setColorAt(0, hexColor(art.light));
    symbolFill.setColorAt(1, hexColor(art.dark));
    kit::paintSymbol(painter, art.symbol, plate.adjusted(10, 10, -10, -10), unit * 0.4,
                     QBrush(symbolFill));

    // The badge hangs over the plate's top right corner by 0.06 of the unit. With the unit at 300
    // and the plate's corner at (302, 48), it spans 254 to 320 across and 30 to 96 down.
    const QRectF badge(plate.right() - unit * 0.16, plate.top() - unit * 0.06, unit * 0.22,
                       unit * 0.22);
    painter.setBrush(hexColor(art.dark, 0.9));
    painter.setPen(QPen(white(0.5), 1.5));
    painter.drawEllipse(badge);
    kit::paintSymbol(painter, art.secondSymbol, badge, unit * 0.11, QBrush(white(0.95)));
    return pixmap;
}

}  // namespace

namespace {

// A picture on its spring passes through a new size every frame, and each would stay:
// the least recently drawn go past this many bytes.
constexpr qsizetype kIllustrationCacheBytes = 4 << 20;

QCache<QString, QPixmap>& illustrations() {
    static QCache<QString, QPixmap> cache(kIllustrationCacheBytes);
    return cache;
}

}  // namespace

QPixmap illustration(const std::string& imageName, QSize size) {
    auto& cache = illustrations();
    const QString key = QString::fromStdString(imageName) +
                        QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
    if (const QPixmap* found = cache.object(key)) {
        // QPixmap shares its data implicitly, so this copy is cheap and stays valid after the
        // cache drops its entry.
        return *found;
    }
    QPixmap drawn = drawIllustration(imageName, size);
    // The cast comes before the multiplication so that the product is not computed in int. A 300
    // by 200 picture of depth 32 costs 240000 bytes, so 17 of them fit under the limit.
    const qsizetype bytes =
        static_cast<qsizetype>(drawn.width()) * drawn.height() * std::max(drawn.depth() / 8, 1);
    // QCache owns the inserted object and deletes it at once if its cost exceeds the whole limit,
    // as 1200 by 900 at depth 32 does with 4320000 bytes. That is why the local pixmap is returned
    // and the inserted pointer is not used again.
    cache.insert(key, new QPixmap(drawn), bytes);
    return drawn;
}

qsizetype illustrationCacheBytes() {
    return illustrations().totalCost();
}

void clearIllustrationCache() {
    // Pixmaps already handed out keep their data; only the cache's own copies go.
    illustrations().clear();
}

}  // namespace brivane::shell::ui
