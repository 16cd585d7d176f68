// One node of the particle cloud drawn in place: the application's disc with its icon, a
// category hub with its kind symbol, or a resource core, each with its glow, selection
// ring, lock badge and caption. The canvas calls it for every node it shows, with the
// node's hover, selection and dimming as they animate (0 to 1).
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "radar/particle.h"
#include "radar/ui/radar_sprite_cache.h"

namespace brivane::radar::ui {

struct NodeLook {
    double hovered = 0;
    double selected = 0;
    double dimmed = 0;
    double appear = 1;  // the entrance: opacity, and a scale from 55 %
};

// Soft glows and rings, blurred once per size and colour.
class NodeImageCache {
  public:
    const QImage& disc(double diameter, QColor color, double blur, qreal ratio);
    const QImage& ring(double diameter, double width, QColor color, double blur, qreal ratio);
    std::size_t size() const { return images_.size(); }

  private:
    using Key = std::tuple<int, int, int, QRgb, int, int>;
    std::map<Key, QImage> images_;
};

// A node at rest (fully in, neither hovered nor selected, dimmed or not) is copied from a
// picture: its key, the extent it covers (content points) and the drawing that makes it.
struct NodePicture {
    SpriteCache::Key key;
    double extent = 0;
    const Particle* particle = nullptr;
    NodeLook look;
    const QImage* appIcon = nullptr;
    NodeImageCache* images = nullptr;
    void paint(QPainter& painter) const;
};
// None while the node animates.
std::optional<NodePicture> restingNodePicture(const Particle& particle, const NodeLook& look,
                                              const QImage* appIcon, NodeImageCache& images);

// Safe off the GUI thread: the application's icon comes as an image (72 × 72 points).
void paintParticleNode(QPainter& painter, const Particle& particle, QPointF centre,
                       const NodeLook& look, const QImage* appIcon, NodeImageCache& images);

// What a node drawn in place at `centre` may cover, in content points: its body grown
// with the hover or selection, and its caption.
QRectF particleNodeBounds(const Particle& particle, QPointF centre, const NodeLook& look);

// The caption a node shows while hovered or selected; none for the application.
std::optional<QString> nodeCaptionText(const Particle& particle);

}  // namespace brivane::radar::ui
