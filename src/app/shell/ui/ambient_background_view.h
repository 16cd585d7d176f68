// The animated colour field behind the whole window: the theme's first colour, three soft
// glows of its other colours drifting on slow circles, and a faint frost over them. The
// glows' phases come from the frame clock's time, so rebuilding the view never makes them
// jump; a theme change cross-fades the colours over 1.5 s.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "app/core/app_router.h"
#include "platform/core/signal.h"

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::shell::ui {

class AmbientBackgroundView final : public QWidget {
    Q_OBJECT
  public:
    explicit AmbientBackgroundView(AppRouter& router, QWidget* parent = nullptr);
    ~AmbientBackgroundView() override;

    // The four colours drawn now, mid-fade during a theme change.
    std::array<QColor, 4> displayedColors() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void themeChanged();

    AppRouter& router_;
    std::array<QColor, 4> from_;
    std::array<QColor, 4> to_;
    kit::AnimatedValue* fade_;
    std::uint64_t frames_ = 0;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::shell::ui
