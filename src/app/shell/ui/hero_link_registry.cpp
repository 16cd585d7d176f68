/*
 * Keeps one source and one target widget per namespace and identity, and animates a snapshot of
 * the first towards the place of the second. Both have to be set and laid out before fly() is
 * called. Widgets are held by QPointer, so a destroyed one reads as missing, and a flight deletes
 * itself when its animation ends.
 */
#include "app/shell/ui/hero_link_registry.h"

#include <QPainter>
#include <QPixmap>

#include "app/kit/animated_value.h"

namespace brivane::shell::ui {

namespace {

// The flying picture: drawn between two rectangles of its host as its progress moves.
class Flight final : public QWidget {
  public:
    // `from` and `to` are in the host's coordinates. The host's rectangle is taken once, so a
    // later resize is not followed.
    Flight(QWidget* host, QPixmap picture, QRectF from, QRectF to, const Animation& animation)
        : QWidget(host),
          picture_(std::move(picture)),
          from_(from),
          to_(to),
          progress_(new kit::AnimatedValue(this, 0)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(host->rect());
        connect(progress_, &kit::AnimatedValue::changed, this, [this] {
            update();
            if (!progress_->isAnimating()) {
                // Deferred, because this runs inside a signal of progress_, which the flight owns.
                deleteLater();
            }
        });
        show();
        raise();
        progress_->animateTo(1, animation);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double p = progress_->value();
        // Position and size move separately: a width going from 200 to 100 is 175 at p = 0.25.
        const auto lerp = [p](double a, double b) { return a + (b - a) * p; };
        const QRectF now(lerp(from_.x(), to_.x()), lerp(from_.y(), to_.y()),
                         lerp(from_.width(), to_.width()), lerp(from_.height(), to_.height()));
        painter.drawPixmap(now, picture_, QRectF(picture_.rect()));
    }

  private:
    QPixmap picture_;
    QRectF from_;
    QRectF to_;
    kit::AnimatedValue* progress_;
};

}  // namespace

void HeroLinkRegistry::setSource(HeroNamespace space, const QString& id, QWidget* widget) {
    sources_[{space, id}] = widget;
}

void HeroLinkRegistry::setTarget(HeroNamespace space, const QString& id, QWidget* widget) {
    targets_[{space, id}] = widget;
}

QWidget* HeroLinkRegistry::source(HeroNamespace space, const QString& id) const {
    const auto found = sources_.find({space, id});
    return found == sources_.end() ? nullptr : found->second.data();
}

QWidget* HeroLinkRegistry::target(HeroNamespace space, const QString& id) const {
    const auto found = targets_.find({space, id});
    return found == targets_.end() ? nullptr : found->second.data();
}

bool HeroLinkRegistry::fly(HeroNamespace space, const QString& id, QWidget* host,
                           const Animation& animation) {
    QWidget* from = source(space, id);
    QWidget* to = target(space, id);
    if (host == nullptr || from == nullptr || to == nullptr || from->size().isEmpty() ||
        to->size().isEmpty()) {
        return false;
    }
    // Both places are measured in the host's window, so source and target must lie inside it.
    // Subtracting the host's origin makes them local: (300, 120) with the host at (200, 40)
    // becomes (100, 80).
    const QRectF start(from->mapTo(host->window(), QPoint(0, 0)), QSizeF(from->size()));
    const QRectF end(to->mapTo(host->window(), QPoint(0, 0)), QSizeF(to->size()));
    const QPoint origin = host->mapTo(host->window(), QPoint(0, 0));
    // The snapshot is taken now, so the source may be hidden afterwards.
    flight_ = new Flight(host, from->grab(), start.translated(-origin), end.translated(-origin),
                         animation);
    return true;
}

}  // namespace brivane::shell::ui
