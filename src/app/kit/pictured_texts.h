// A widget that draws some of its texts into pictures of its own, kept between frames, and
// lays them down where it drew them: it draws those texts again onto any painter, in its
// own coordinates and as they stand now. What reads a window's texts (their fit, their
// contrast) sees them so, as it sees the texts widgets draw in their paint events.
#pragma once

class QPainter;

namespace brivane::kit {

class PicturedTexts {
  public:
    virtual void paintPicturedTexts(QPainter& painter) = 0;

  protected:
    ~PicturedTexts() = default;
};

}  // namespace brivane::kit
