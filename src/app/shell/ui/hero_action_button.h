// The floating round action button of the window: the title of the page's main action on
// a glowing animated core, drawn frame by frame from the frame clock. Taps and the
// scan-conflict confirmation go to the hero controller.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <cstdint>
#include <optional>

#include "app/core/animation.h"

#include "app/shell/hero_action_controller.h"
#include "platform/core/signal.h"

#include <QMessageBox>

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::shell::ui {

class HeroActionButton final : public QAbstractButton {
    Q_OBJECT
  public:
    // The drawn frame; the widget is larger, so the glow is not cut at the frame's edge.
    static constexpr int kFrameWidth = 198;
    static constexpr int kFrameHeight = 156;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 250;
    // Seconds between two pictures of the slowly turning, breathing aura (3 degrees of
    // turn).
    static constexpr double kAuraInterval = 1.0 / 8;

    HeroActionButton(HeroActionController& controller, QWidget* parent = nullptr);
    ~HeroActionButton() override;

    HeroActionController& controller() const { return controller_; }
    // The frame in the widget, bottom-aligned.
    QRectF frameRect() const;
    bool isHovering() const { return hovering_; }
    // The alert shown while a scan conflict is pending, if any.
    QMessageBox* conflictAlert() const { return alert_; }

    // Re-reads the controller: title, enabled state.
    void refresh();
    // Shows or hides the button; inside an animation it scales from 0.96 and fades.
    void setPresented(bool presented, const std::optional<Animation>& animation);
    bool isPresented() const { return presented_; }

    // The aura is drawn at 1 / this of the resolution and scaled up.
    static constexpr int kAuraDownscale = 4;
    void setAuraDownscale(int downscale);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void conflictChanged();
    void invalidate();
    enum class Layers { aura, core, title };
    // Drawn as it stands at clock time `t`.
    void paintButton(QPainter& painter, Layers layers, double t);

    HeroActionController& controller_;
    bool hovering_ = false;
    bool presented_ = true;
    kit::AnimatedValue* hover_;
    kit::AnimatedValue* presence_;
    std::uint64_t frames_ = 0;
    QImage picture_;          // the button as last drawn
    double pictureTime_ = 0;  // the clock's time it was drawn at
    QImage aura_;             // its aura, at a fraction of the resolution
    int auraDownscale_ = kAuraDownscale;
    bool stale_ = true;
    // The core, drawn again only for another theme.
    static constexpr int kCoreMargin = 24;
    QImage core_;
    std::optional<ThemeColor> coreTheme_;
    QPointer<QMessageBox> alert_;
    platform::ScopedConnection conflictChanges_;
};

}  // namespace brivane::shell::ui
