// The animated colour field behind the whole window: the theme's first colour, three soft
// glows of its other colours drifting on slow circles, and a faint frost over them. The
// glows' phases come from the frame clock's time, so rebuilding the view never makes them
// jump; a theme change cross-fades the colours over 1.5 s.
// The field is all soft gradients, so it is worked out small and scaled up into a picture
// the paints copy from; it is worked out anew a few times a second, often enough for glows
// that take twenty seconds and more for a turn, and not at all while the window is hidden.
// What lies over the field stays still meanwhile: a step lays it down from pictures.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "app/core/app_router.h"
#include "platform/core/signal.h"

namespace brivane::kit {
class AnimatedValue;
class StillLayers;
}  // namespace brivane::kit

namespace brivane::shell::ui {

// The field's colours, each channel in 8.8 fixed point, packed in one word a pixel.
struct AmbientField {
    int width = 0;
    int height = 0;
    std::vector<std::uint64_t> pixels;
};

class AmbientBackgroundView final : public QWidget {
    Q_OBJECT
  public:
    // The field's picture is drawn at this fraction of the view's size.
    static constexpr int kGlowDownscale = 8;
    // Seconds between two pictures of the drifting field: at most about one part in twenty
    // of a colour changes from one to the next, and each is copied to the whole window.
    static constexpr double kGlowInterval = 1.0 / 4;

    explicit AmbientBackgroundView(AppRouter& router, QWidget* parent = nullptr);
    ~AmbientBackgroundView() override;

    // The four colours drawn now, mid-fade during a theme change.
    std::array<QColor, 4> displayedColors() const;

    // Bytes of the field and its pictures held.
    qsizetype fieldBytes() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Hidden, nothing shows the field: it goes, and is worked out again at the next paint.
    void hideEvent(QHideEvent* event) override;

  private:
    void themeChanged();
    void stepSoon();
    // Draws the field at the frame clock's moment into the picture, at the view's size.
    void renderField();

    AppRouter& router_;
    std::array<QColor, 4> from_;
    std::array<QColor, 4> to_;
    kit::AnimatedValue* fade_;
    kit::StillLayers* layers_;  // what lies over the field, kept still while it moves
    std::uint64_t frames_ = 0;
    AmbientField field_;               // small, with a pixel more around it
    std::vector<std::uint16_t> wide_;  // its rows widened to the view's width
    QImage picture_;                   // scaled up to the view's size; the paints copy from it
    bool stale_ = true;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::shell::ui
