// Pictures for the similar-image tests, written with Qt's image writers.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace brivane::testing {

// A smooth "photo" with fine noise, so it has structure for the difference hash and
// does not compress to nothing. `seed` changes the picture; `blocks` repeats each pixel
// blocks x blocks times (an exact enlargement of the picture at size/blocks).
inline QImage photo(int width, int height, int seed, int blocks = 1) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bx = x / blocks;
            const int by = y / blocks;
            const double base =
                128 + 90 * std::sin(bx * 0.045 + seed) * std::cos(by * 0.061 - seed);
            std::uint32_t noise = static_cast<std::uint32_t>(
                bx * 73856093u ^ by * 19349663u ^ static_cast<std::uint32_t>(seed) * 83492791u);
            noise = (noise ^ (noise >> 13)) * 0x5bd1e995u;
            const int jitter = static_cast<int>(noise % 9) - 4;
            const int r = std::clamp(static_cast<int>(base) + jitter, 0, 255);
            const int g = std::clamp(static_cast<int>(255 - base) + jitter, 0, 255);
            const int b = std::clamp(static_cast<int>(base / 2) + 60 + jitter, 0, 255);
            image.setPixel(x, y, qRgb(r, g, b));
        }
    }
    return image;
}

inline std::string saveImage(const QImage& image, const std::string& path, const char* format,
                             int quality = -1) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImageWriter writer(QString::fromStdString(path), format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << path << ": " << writer.errorString().toStdString();
    return path;
}

}  // namespace brivane::testing
