// How far apart two pictures of a widget are, for tests that ask whether a state shows
// (a focus ring, a hover) or leaves a picture as it was.
#pragma once

class QImage;

namespace brivane::testing {

// The pixels that differ; pictures of different sizes differ in every pixel of the larger.
int differingPixels(const QImage& a, const QImage& b);

}  // namespace brivane::testing
