// The frosted card behind a block of content: the translucent material with the glass
// fill over it, clipped to continuous corners, a hairline that is brightest at the top
// left and fades out towards the bottom right, and a soft shadow below. Lay the content
// out inside it; the padding is the caller's.
#pragma once

#include <QWidget>

namespace brivane::kit {

class GlassCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kShadowRadius = 10;
    static constexpr double kShadowOffsetY = 5;

    // The preferences and self-update cards use a radius of 16.
    explicit GlassCard(double cornerRadius = 16, QWidget* parent = nullptr);
    double cornerRadius() const { return cornerRadius_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double cornerRadius_;
};

}  // namespace brivane::kit
