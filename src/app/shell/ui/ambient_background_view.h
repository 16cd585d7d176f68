// The colour field behind the whole window: the theme's first colour, three soft glows of
// its other colours, and a faint frost over them. The glows stand where their slow circles
// had them at the view's first paint and move no more: a field that drifted would repaint
// the whole window a few times a second for a change nobody follows, and keep a window at
// rest from resting. A theme change cross-fades the colours over 1.5 s.
// The field is all soft gradients, so it is worked out small and scaled up into a picture
// the paints copy from; it is worked out anew only for a new size or a step of the fade,
// and let go while the window is hidden. What lies over the field stays still during the
// fade: a step lays it down from pictures.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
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

    explicit AmbientBackgroundView(AppRouter& router, QWidget* parent = nullptr);
    ~AmbientBackgroundView() override;

    // The four colours drawn now, mid-fade during a theme change.
    std::array<QColor, 4> displayedColors() const;

    // Places the glows where their circles have them at `moment` (seconds on the frame
    // clock's scale), for good: the field is drawn anew there.
    void placeGlowsAt(double moment);

    // Bytes of the field and its pictures held.
    qsizetype fieldBytes() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Hidden, nothing shows the field: it goes, and is worked out again at the next paint.
    void hideEvent(QHideEvent* event) override;

  private:
    void themeChanged();
    void stepSoon();
    // Draws the field at its moment into the picture, at the view's size.
    void renderField();

    AppRouter& router_;
    std::array<QColor, 4> from_;
    std::array<QColor, 4> to_;
    kit::AnimatedValue* fade_;
    kit::StillLayers* layers_;  // what lies over the field, kept still while it moves
    // The frame clock's moment at the first paint, where the glows stand from then on.
    std::optional<double> moment_;
    AmbientField field_;               // small, with a pixel more around it
    std::vector<std::uint16_t> wide_;  // its rows widened to the view's width
    QImage picture_;                   // scaled up to the view's size; the paints copy from it
    bool stale_ = true;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::shell::ui
