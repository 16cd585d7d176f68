#include "app/kit/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"

namespace brivane::kit {

namespace {

constexpr const char* kShapeRectProperty = "brivaneFocusRingRect";
constexpr const char* kShapeRadiusProperty = "brivaneFocusRingRadius";
constexpr const char* kHostProperty = "brivaneFocusRingHost";
constexpr double kDefaultMaxRadius = 12;

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// The widget whose shape the ring follows for the focused `widget`.
QWidget* ringOwner(QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    if (auto* host = qobject_cast<QWidget*>(widget->property(kHostProperty).value<QObject*>())) {
        return host;
    }
    return widget;
}

// Where the ring is painted: a scroll area shows its content through its viewport, which
// covers the area's own painting.
QWidget* paintSurface(QWidget* owner) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(owner)) {
        return area->viewport();
    }
    return owner;
}

class FocusRing final : public QObject {
  public:
    explicit FocusRing(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
        connect(&application, &QApplication::focusChanged, this, [this] { retarget(); });
    }

    static FocusRing* instance;

    QWidget* surface() const { return surface_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
                if (watched->isWidgetType()) {
                    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                    if (isKeyboardReason(reason)) {
                        keyboard_ = true;
                    } else if (reason == Qt::MouseFocusReason) {
                        keyboard_ = false;
                    }
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // The pointer has taken over, whether or not the click moves the focus: a
                // control that takes no focus from a click must not leave the ring on the
                // one the keyboard chose before.
                if (keyboard_) {
                    keyboard_ = false;
                    retarget();
                }
                break;
            case QEvent::Paint:
                if (!painting_ && watched == surface_) {
                    paintOver(static_cast<QWidget*>(watched), event);
                    return true;
                }
                break;
            default:
                break;
        }
        return false;
    }

  private:
    void retarget() {
        QWidget* focus = QApplication::focusWidget();
        QWidget* owner =
            keyboard_ && focus != nullptr && !focus->isWindow() ? ringOwner(focus) : nullptr;
        QWidget* surface = paintSurface(owner);
        if (surface == surface_ && owner == owner_) {
            return;
        }
        if (surface_ != nullptr) {
            surface_->update();
        }
        owner_ = owner;
        surface_ = surface;
        if (surface_ != nullptr) {
            surface_->update();
        }
    }

    // The surface paints itself first, through every filter as usual; the ring goes over.
    void paintOver(QWidget* surface, QEvent* event) {
        painting_ = true;
        QCoreApplication::sendEvent(surface, event);
        painting_ = false;
        if (surface != surface_ || owner_ == nullptr) {
            return;
        }
        QRectF rect(surface->rect());
        double radius = std::min(kDefaultMaxRadius, std::min(rect.width(), rect.height()) / 2);
        if (surface == owner_.data()) {
            const QVariant shape = owner_->property(kShapeRectProperty);
            if (shape.isValid()) {
                rect = shape.toRectF();
                radius = owner_->property(kShapeRadiusProperty).toDouble();
            }
        }
        if (rect.isEmpty()) {
            return;  // a control that shows no ring
        }
        QPainter painter(surface);
        paintFocusRing(painter, rect, radius);
    }

    bool keyboard_ = false;
    bool painting_ = false;
    QPointer<QWidget> owner_;
    QPointer<QWidget> surface_;
};

FocusRing* FocusRing::instance = nullptr;

}  // namespace

void installFocusRing(QApplication& application) {
    if (FocusRing::instance == nullptr) {
        FocusRing::instance = new FocusRing(application);
        QObject::connect(FocusRing::instance, &QObject::destroyed,
                         [] { FocusRing::instance = nullptr; });
    }
}

void setFocusRingShape(QWidget* widget, const QRectF& rect, double radius) {
    widget->setProperty(kShapeRectProperty, rect);
    widget->setProperty(kShapeRadiusProperty, radius);
    widget->update();
}

void setFocusRingHost(QWidget* inner, QWidget* host) {
    inner->setProperty(kHostProperty, QVariant::fromValue<QObject*>(host));
}

QWidget* focusRingWidget() {
    return FocusRing::instance != nullptr ? FocusRing::instance->surface() : nullptr;
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A light ring with a dark one inside it, both near opaque: on dark glass the light one
    // stands out, on a white face the dark one, each by far more than 3:1.
    const QRectF ring = rect.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(white(0.96), 2));
    painter.drawPath(continuousRoundedRect(ring, std::max(0.0, radius - 1)));
    const QRectF inner = rect.adjusted(3, 3, -3, -3);
    painter.setPen(QPen(QColor(16, 16, 22, 235), 2));
    painter.drawPath(continuousRoundedRect(inner, std::max(0.0, radius - 3)));
    painter.restore();
}

}  // namespace brivane::kit
