// The soft shadow of a widget, cast on its parent: a widget cannot draw outside itself,
// so the caster draws on the parent, after the parent's own painting and before any
// child's, wherever the widget is. The shadow takes no room in any layout.
#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace brivane::kit {

class ShadowCaster final : public QObject {
  public:
    // The shape is the widget's, in its own coordinates, from its rectangle.
    using Shape = std::function<QPainterPath(const QRectF& rect)>;

    ShadowCaster(QWidget* widget, Shape shape, QColor color, double radius, QPointF offset);

    // For a shadow that changes with its widget's state (a pressed button's is lighter).
    void setColor(QColor color);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchParent();
    void repaintParent();
    QRect shadowRect() const;

    QPointer<QWidget> widget_;
    QPointer<QWidget> parent_;
    Shape shape_;
    QColor color_;
    double radius_;
    QPointF offset_;
    QRect lastRect_;
    bool painting_ = false;
};

}  // namespace brivane::kit
