/*
 * Paints the application, category and resource nodes, with a caption while a node is hovered or
 * selected. `paintParticleNode` sets opacity, position and scale, has the body drawn by kind
 * around the origin, then adds the caption outside that scale. Blurred discs and rings come from
 * `NodeImageCache`, so they are not blurred again for each frame. For a node that is not changing,
 * `restingNodePicture` gives a key and an extent under which its drawing can be kept, and
 * `NodePicture::paint` goes through the same painting. Something new that the drawing depends on
 * has to enter that key, and a larger layer has to enter the extents.
 */
#include "radar/ui/radar_particle_node.h"

#include <QFontMetricsF>
#include <cmath>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "radar/particle_canvas_math.h"
#include "radar/radar_vocabulary.h"
#include "radar/ui/radar_palette.h"

namespace brivane::radar::ui {

namespace {

QRectF square(QPointF centre, double size) {
    return QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size);
}

// `extent` and `blur` are in logical units, the image in device pixels. The margin leaves room for
// the blur to fade out: extent 20 with blur 3 at ratio 2 has a margin of 11 and a side of (20 +
// 22) * 2 = 84. `restingNodePicture` counts the same margin for a resource's glow.
QImage blurredShape(double extent, qreal ratio, double blur,
                    const std::function<void(QPainter&, QPointF)>& draw) {
    const double margin = std::ceil(blur * 3 + 2);
    const int side = static_cast<int>(std::ceil((extent + 2 * margin) * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so `draw` works in logical units at whatever ratio.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is blurred or returned.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The middle of the rounded-up image, not of `extent`, so the rounding does not shift the
        // shape when it is drawn centred.
        draw(p, QPointF(side / ratio / 2, side / ratio / 2));
    }
    if (blur <= 0)
        return image;
    QImage soft = kit::blurred(image, blur * ratio);
    // `drawCentred` divides by this ratio; without it the image would be drawn too large on a
    // dense display.
    soft.setDevicePixelRatio(ratio);
    return soft;
}

void drawCentred(QPainter& painter, const QImage& image, QPointF centre) {
    // Back to logical units: 84 pixels at ratio 2 are drawn 42 wide.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                             size.width(), size.height()),
                      image);
}

// Where a node's caption sits above it and how it is set.
struct CaptionStyle {
    double rise;  // of its centre above the node's, before the entrance's scale
    double fontSize;
    double padX;
    double padY;
};
// The second style is the resource's. The application has no caption text, and both callers ask
// for a style after they have a text.
CaptionStyle captionStyle(const Particle& particle) {
    if (particle.isCategory())
        return {54, 11, 9, 4};
    return {32, 10, 8, 3};
}

// Used for painting and for the bounds, so the area reported for a caption matches its plate.
QSizeF captionSize(const QString& text, const CaptionStyle& style) {
    const QFontMetricsF metrics(kit::systemFont(style.fontSize, FontWeight::semibold));
    return {metrics.horizontalAdvance(text) + 2 * style.padX, metrics.height() + 2 * style.padY};
}

void paintCaption(QPainter& painter, const QString& text, QPointF centre, const CaptionStyle& style,
                  QColor plate, QColor outline, double opacity, double scale) {
    if (opacity <= 0.001)
        return;
    const QFont font = kit::systemFont(style.fontSize, FontWeight::semibold);
    const QSizeF size = captionSize(text, style);
    const double w = size.width();
    const double h = size.height();
    painter.save();
    // Multiplied, so the node's entrance and dimming, already set on the painter, still count.
    painter.setOpacity(painter.opacity() * opacity);
    // Moving first and scaling after makes the caption grow about its own centre.
    painter.translate(centre);
    painter.scale(scale, scale);
    const QRectF box(-w / 2, -h / 2, w, h);
    const QPainterPath shape = kit::continuousRoundedRect(box, h / 2);
    painter.fillPath(shape, plate);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

// `t` is not clamped: outside 0 to 1 the result runs past `a` or `b`.
double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// From back to front: a glow 220 wide, a dark disc of 108 with a gradient rim, then the icon in a
// rounded square of 72. Selecting widens the rim from 2 to 3.
void paintApp(QPainter& painter, const Particle& particle, QPointF c, const NodeLook& look,
              const QImage* icon) {
    const QColor purple = qColor(appNodeColor());
    const QColor teal = qColor(radarTeal());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::radialGradient(c, 12, 110,
                                         {{0, qColor(appNodeColor(), 0.42)},
                                          {0.5, qColor(radarTeal(), 0.12)},
                                          {1, QColor(0, 0, 0, 0)}}));
    painter.drawEllipse(square(c, 220));
    const QRectF disc = square(c, 108);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawEllipse(disc);
    QPen outline(QBrush(kit::diagonalGradient(disc, {{0, teal}, {1, purple}})),
                 lerp(2, 3, look.selected));
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
    // No icon, or an empty image, falls back to the symbol.
    if (icon && !icon->isNull()) {
        const QRectF box = square(c, 72);
        const QPainterPath clip = kit::continuousRoundedRect(box, 16);
        // Drawn before the clip is set, which would cut off the part outside the icon.
        kit::paintShadow(painter, clip, qColor(appNodeColor(), 0.45), 14, QPointF());
        painter.save();
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, *icon, QRectF(icon->rect()));
        painter.restore();
    } else {
        kit::paintSymbol(painter, "app.fill", square(c, 72), 40, QColor(Qt::white));
    }
    (void)particle;
}

void paintCategory(QPainter& painter, const Particle& particle, QPointF c, const NodeLook& look,
                   NodeImageCache& images) {
    // `std::get` throws if the particle holds another kind; `paintNodeBody` tests `isCategory`
    // first.
    const auto& payload = std::get<Particle::CategoryPayload>(particle.kind);
    const Color& colour = recommendationColor(particle.recommend);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        kit::radialGradient(c, 4, 38, {{0, qColor(colour, 0.42)}, {1, qColor(colour, 0)}}));
    painter.drawEllipse(square(c, 76));
    const QRectF core = square(c, 42);
    QPainterPath shape;
    shape.addEllipse(core);
    // The order matters: the shadow lies under the material, and the tint goes over the material
    // to colour it.
    kit::paintShadow(painter, shape, qColor(colour, 0.5), 8, QPointF());
    kit::paintMaterial(painter, shape, Material::ultraThin);
    painter.fillPath(shape, qColor(colour, 0.2));
    // The rim strengthens with the selection: at 0.5 it has opacity 0.85 and width 1.8.
    painter.setPen(
        QPen(qColor(colour, lerp(0.7, 1.0, look.selected)), lerp(1.2, 2.4, look.selected)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(core);
    kit::paintSymbol(painter, radarSymbolName(payload.kind), core, 17, qColor(colour));
    if (look.selected > 0.01) {
        painter.save();
        // The ring fades in with the selection, and the `min` holds it at full opacity if the
        // value passes 1.
        painter.setOpacity(painter.opacity() * std::min(1.0, look.selected));
        drawCentred(
            painter,
            images.ring(90, 1.2, qColor(colour, 0.55), 1.5, painter.device()->devicePixelRatioF()),
            c);
        painter.restore();
    }
}

void paintResource(QPainter& painter, const Particle& particle, QPointF c, const NodeLook& look,
                   NodeImageCache& images) {
    // Dereferenced without a test, so the particle must be a resource; `paintNodeBody` checks that
    // before calling.
    const auto& payload = *particle.resource();
    const Color& colour = recommendationColor(particle.recommend);
    const ResourceNodeSizes sizes = resourceNodeSizes(particle.visualRadius);
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The glow brightens with hover: two cached images cross-faded.
    const double base = painter.opacity();
    // At a hover of 0.25 the faint disc is drawn at 75% and the bright one at 25%. Giving each
    // step its own colour would instead add an image to the cache for each.
    painter.setOpacity(base * (1 - look.hovered));
    drawCentred(painter, images.disc(sizes.glow, qColor(colour, 0.16), 3, ratio), c);
    if (look.hovered > 0.001) {
        painter.setOpacity(base * look.hovered);
        drawCentred(painter, images.disc(sizes.glow, qColor(colour, 0.3), 3, ratio), c);
    }
    // Back to the opacity on entry, since the layers below do not fade with the hover.
    painter.setOpacity(base);
    const QRectF core = square(c, sizes.core);
    QPainterPath shape;
    shape.addEllipse(core);
    kit::paintShadow(painter, shape, qColor(colour, 0.55), 4, QPointF());
    kit::paintMaterial(painter, shape, Material::ultraThin);
    painter.fillPath(shape, qColor(colour, 0.55));
    painter.setPen(
        QPen(kit::white(lerp(0.35, 0.95, look.selected)), lerp(0.6, 1.8, look.selected)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(core);
    if (payload.requiresPrivilege) {
        // The top right corner of the square around the core, so the lock sits just off the
        // circle's edge.
        const QPointF badge(c.x() + sizes.core / 2, c.y() - sizes.core / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawEllipse(square(badge, 9));
        kit::paintSymbol(painter, "lock.fill", square(badge, 9), 6.5, qColor(radarSystemOrange()));
    }
    if (look.selected > 0.01) {
        painter.save();
        painter.setOpacity(painter.opacity() * std::min(1.0, look.selected));
        drawCentred(painter, images.ring(sizes.ring, 1.5, qColor(colour, 0.8), 0.5, ratio), c);
        painter.restore();
    }
}

// The node's own layers around (0, 0), before its caption.
void paintNodeBody(QPainter& painter, const Particle& particle, const NodeLook& look,
                   const QImage* appIcon, NodeImageCache& images) {
    const QPointF origin(0, 0);
    if (particle.isApp()) {
        paintApp(painter, particle, origin, look, appIcon);
    } else if (particle.isCategory()) {
        paintCategory(painter, particle, origin, look, images);
    } else if (particle.resource()) {
        paintResource(painter, particle, origin, look, images);
    }
}

}  // namespace

// The leading 0 in the key keeps discs apart from rings, which use 1. Sizes are rounded into whole
// numbers, so nearly equal requests share one image.
const QImage& NodeImageCache::disc(double diameter, QColor color, double blur, qreal ratio) {
    const Key key{0,
                  static_cast<int>(std::lround(diameter * 2)),
                  0,
                  color.rgba(),
                  static_cast<int>(std::lround(blur * 10)),
                  static_cast<int>(ratio * 10)};
    auto found = images_.find(key);
    if (found == images_.end()) {
        // Drawn at the rounded diameter the key stands for, not the one asked for: 10.3 becomes 21
        // halves, so 10.5. The size is then the same whichever request came first.
        const double d = std::lround(diameter * 2) / 2.0;
        found = images_
                    .emplace(key, blurredShape(d, ratio, blur,
                                               [&](QPainter& p, QPointF c) {
                                                   p.setPen(Qt::NoPen);
                                                   p.setBrush(color);
                                                   p.drawEllipse(square(c, d));
                                               }))
                    .first;
    }
    return found->second;
}

const QImage& NodeImageCache::ring(double diameter, double width, QColor color, double blur,
                                   qreal ratio) {
    // The line width enters in tenths, so rings of one diameter but different widths stay apart.
    const Key key{1,
                  static_cast<int>(std::lround(diameter * 2)),
                  static_cast<int>(std::lround(width * 10)),
                  color.rgba(),
                  static_cast<int>(std::lround(blur * 10)),
                  static_cast<int>(ratio * 10)};
    auto found = images_.find(key);
    if (found == images_.end()) {
        const double d = std::lround(diameter * 2) / 2.0;
        // The pen straddles the circle, half its width outside, so the image has to hold the
        // diameter plus one width.
        found = images_
                    .emplace(key, blurredShape(d + width, ratio, blur,
                                               [&](QPainter& p, QPointF c) {
                                                   p.setPen(QPen(color, width));
                                                   p.setBrush(Qt::NoBrush);
                                                   p.drawEllipse(square(c, d));
                                               }))
                    .first;
    }
    return found->second;
}

// The area a node may paint, as a square about its centre joined with the caption's box when one
// shows. It has to cover the layers drawn by the paint functions above.
QRectF particleNodeBounds(const Particle& particle, QPointF centre, const NodeLook& look) {
    // The widest a node grows (its glow or selection ring, hovered).
    double extent = 240;
    if (particle.isCategory())
        extent = 130;
    else if (particle.resource())
        extent = 2.4 * resourceNodeSizes(particle.visualRadius).core + 30;
    // Half the square's side, at least 90. A category gets 0.9 * 130 = 117, the application 216,
    // and a resource with a core of 10 gets 90 because 0.9 * 54 falls below it.
    const double reach = std::max(0.9 * extent, 90.0);
    QRectF bounds(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
    // The same threshold under which `paintParticleNode` leaves the caption out.
    if (std::max(look.hovered, look.selected) > 0.001) {
        if (const auto caption = nodeCaptionText(particle)) {
            const CaptionStyle style = captionStyle(particle);
            // With a pixel for the outline's pen.
            const QSizeF size = captionSize(*caption, style) + QSizeF(2, 2);
            // The rise shrinks with the entrance exactly as in `paintParticleNode`, so the box
            // follows the caption while the node appears.
            const double y = centre.y() - style.rise * nodeAppearScale(look.appear);
            bounds |= QRectF(centre.x() - size.width() / 2, y - size.height() / 2, size.width(),
                             size.height());
        }
    }
    return bounds;
}

// Empty for the application, which callers take as no caption to measure or draw.
std::optional<QString> nodeCaptionText(const Particle& particle) {
    if (const auto* category = std::get_if<Particle::CategoryPayload>(&particle.kind))
        return kit::qtText(categoryCaption(category->kind, category->count));
    if (const auto* resource = particle.resource())
        return kit::nameText(cutNodeCaption(resource->displayName));
    return std::nullopt;
}

// Gives nothing while a value is still moving, or for a node too deep to be drawn; a moving node
// has to go through `paintParticleNode`. The result points to the particle, the icon and the image
// cache without owning them, so they must outlive it.
std::optional<NodePicture> restingNodePicture(const Particle& particle, const NodeLook& look,
                                              const QImage* appIcon, NodeImageCache& images) {
    // At rest each of them is 0 or 1; the hover and the selection show the caption too.
    const auto settled = [](double v) { return v == 0 || v == 1; };
    if (particle.depth > 2 || look.appear < 1 || !settled(look.hovered) ||
        !settled(look.selected) || !settled(look.dimmed))
        return std::nullopt;
    const std::uint64_t colour = qColor(recommendationColor(particle.recommend)).rgba();
    NodePicture picture;
    if (const auto* resource = particle.resource()) {
        const ResourceNodeSizes sizes = resourceNodeSizes(particle.visualRadius);
        // Colour from bit 32 up, core size in sixteenths from bit 4, so a core of 12.5 is stored
        // as 200. Bits 1 and 2 tell the kinds apart: 0 a resource, 4 one with a lock, 2 a
        // category, 6 the application.
        picture.key.what = (colour << 32) |
                           (static_cast<std::uint64_t>(std::llround(sizes.core * 16)) << 4) |
                           (resource->requiresPrivilege ? 4u : 0u);
        // The glow is the widest layer, blurred beyond its circle.
        picture.extent = sizes.glow + 2 * std::ceil(3 * 3 + 2);
    } else if (const auto* category = std::get_if<Particle::CategoryPayload>(&particle.kind)) {
        picture.key.what = (colour << 32) | (static_cast<std::uint64_t>(category->kind) << 4) | 2u;
        // The glow's diameter in `paintCategory`; a wider glow there needs the same change here.
        // The application's 220 below matches `paintApp` in the same way.
        picture.extent = 76;
    } else {
        // The icon's own key: a new icon is a new picture.
        picture.key.what =
            ((appIcon != nullptr ? static_cast<std::uint64_t>(appIcon->cacheKey()) : 0) << 4) | 6u;
        picture.extent = 220;
    }
    // Bit 0 is left free by the three kinds above, so dimmed and undimmed pictures do not share a
    // key.
    picture.key.what |= look.dimmed == 1 ? 1u : 0u;
    if (look.hovered == 1 || look.selected == 1) {
        // 1 is hovered, 2 selected, 3 both. The caption's text joins the key here alone, so nodes
        // at rest that look alike share one picture whatever their names.
        picture.key.state = (look.hovered == 1 ? 1u : 0u) | (look.selected == 1 ? 2u : 0u);
        if (const auto caption = nodeCaptionText(particle))
            picture.key.text = *caption;
        // The extent is a square about the node's centre, but a caption can reach further to one
        // side, so the farthest side is doubled. A category whose caption stays within its reach
        // of 117 gets 234.
        const QRectF bounds = particleNodeBounds(particle, QPointF(0, 0), look);
        picture.extent =
            2 * std::max({-bounds.left(), bounds.right(), -bounds.top(), bounds.bottom()});
    }
    // Kept so that `paint` can draw the node later with the same inputs the key was made from.
    picture.particle = &particle;
    picture.look = look;
    picture.appIcon = appIcon;
    picture.images = &images;
    return picture;
}

void NodePicture::paint(QPainter& p) const {
    // Drawn about (0, 0), so the painter has to be moved to where the node's centre belongs.
    paintParticleNode(p, *particle, QPointF(0, 0), look, appIcon, *images);
}

void paintParticleNode(QPainter& painter, const Particle& particle, QPointF centre,
                       const NodeLook& look, const QImage* appIcon, NodeImageCache& images) {
    // Nodes deeper than 2, or whose entrance has not begun, paint nothing, caption included.
    if (particle.depth > 2 || look.appear <= 0)
        return;
    painter.save();
    // Dimming fades down to 0.45, not to nothing: a node half entered and fully dimmed is drawn at
    // 0.5 * 0.45 = 0.225.
    painter.setOpacity(painter.opacity() * look.appear * lerp(1, 0.45, look.dimmed));
    const double appear = nodeAppearScale(look.appear);
    // The entrance scale is kept apart from the hover and selection scale, because the caption's
    // rise below follows the entrance alone.
    const double scale = appear * nodeScale(particle.depth, look.hovered, look.selected);
    // Moved before scaling, so the node grows about its own centre and its position is not scaled.
    painter.translate(centre);
    painter.scale(scale, scale);
    paintNodeBody(painter, particle, look, appIcon, images);
    painter.restore();

    // The caption is not scaled with the node; it enters as the hover or selection does.
    const double shown = std::min(1.0, std::max(look.hovered, look.selected));
    if (shown <= 0.001)
        return;
    if (const auto caption = nodeCaptionText(particle)) {
        painter.save();
        // The `restore` above dropped the node's opacity, so it is set again for the caption.
        painter.setOpacity(painter.opacity() * look.appear * lerp(1, 0.45, look.dimmed));
        const Color& colour = recommendationColor(particle.recommend);
        const CaptionStyle style = captionStyle(particle);
        const QPointF at(centre.x(), centre.y() - style.rise * appear);
        if (particle.isCategory()) {
            // A category's caption grows from 0.85 to full size as it fades in; a resource's just
            // fades.
            paintCaption(painter, *caption, at, style, QColor(0, 0, 0, 179), qColor(colour, 0.5),
                         shown, lerp(0.85, 1, shown));
        } else {
            paintCaption(painter, *caption, at, style, QColor(0, 0, 0, 191), qColor(colour, 0.5),
                         shown, 1);
        }
        painter.restore();
    }
}

}  // namespace brivane::radar::ui
