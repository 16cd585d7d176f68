// How far apart two pictures of a widget are, for tests that ask whether a state shows
// (a focus ring, a hover) or leaves a picture as it was.
#pragma once

class QImage;
class QWidget;

namespace brivane::testing {

// The pixels that differ; pictures of different sizes differ in every pixel of the larger.
int differingPixels(const QImage& a, const QImage& b);

// The largest difference of one colour channel between two pictures; 255 for different
// sizes. For pictures made two ways that should look alike but may round apart.
int largestChannelDifference(const QImage& a, const QImage& b);

// The top-level window as its backing store holds it: what its last paint put on screen.
QImage shownPicture(QWidget& window);
// The window painted afresh, every widget as it is now.
QImage paintedPicture(QWidget& window);

}  // namespace brivane::testing
