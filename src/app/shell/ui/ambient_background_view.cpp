#include "app/shell/ui/ambient_background_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/kit/animated_value.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/still_layers.h"
#include "app/shell/animation_transaction.h"

namespace brivane::shell::ui {

namespace {

std::array<QColor, 4> themeColors(ThemeColor theme) {
    const auto stops = themeGradientColors(theme);
    return {kit::toQColor(stops[0]), kit::toQColor(stops[1]), kit::toQColor(stops[2]),
            kit::toQColor(stops[3])};
}

QColor mix(const QColor& a, const QColor& b, double amount) {
    const double k = std::clamp(amount, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * k),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * k),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * k),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
}

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb rgb(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF()};
}

// A shape of the glow field: its colour at 0.6 out to 0.55 of its radius, then fading to
// nothing 180 beyond its edge, which stands in for the blur of radius 180 over the group.
struct Glow {
    double cx = 0, cy = 0;
    double stretch = 1;  // rx / ry: distances along y count this much more
    float solid = 0;     // full strength up to here
    float reach = 1;     // nothing from here on
    Rgb color;

    // Given the squares of the distances from the centre along x and (stretched) y.
    float strengthAt(float dx2, float dy2) const {
        const float d = std::sqrt(dx2 + dy2);
        if (d >= reach) {
            return 0;
        }
        return d <= solid ? 0.6f : 0.6f * (reach - d) / (reach - solid);
    }
    float dx2(double x) const { return static_cast<float>((x - cx) * (x - cx)); }
    float dy2(double y) const {
        const double dy = (y - cy) * stretch;
        return static_cast<float>(dy * dy);
    }
};

Glow glow(double cx, double cy, double rx, double ry, const QColor& color) {
    return {cx,
            cy,
            rx / std::max(ry, 1.0),
            static_cast<float>(0.55 * rx),
            static_cast<float>(rx + 180),
            rgb(color)};
}

// The three glows at time t in a field of w x h.
std::array<Glow, 3> glowsAt(double t, double w, double h, const std::array<QColor, 4>& c) {
    const double p1 = 0.225 * t;
    const double p2 = 0.3 * t;
    const double p3 = 0.15 * t;
    const double diameter = std::min(0.6 * w, h);
    return {
        glow(w / 2 + w * (0.2 * std::cos(p1) - 0.1), h / 2 + h * (0.2 * std::sin(p1) - 0.1),
             0.6 * w, 0.6 * h, c[1]),
        glow(w / 2 + w * (0.2 - 0.3 * std::sin(p2)), h / 2 + h * (0.2 + 0.3 * std::cos(p2)),
             0.5 * w, 0.5 * h, c[2]),
        glow(w / 2 + 0.3 * w * std::sin(p3), h / 2 + h * (0.2 - 0.3 * std::cos(p3)), diameter / 2,
             diameter / 2, c[3]),
    };
}

// A colour in 8.8 fixed point per channel, the three channels in lanes of 21 bits of one
// word, so one multiplication blends all three: a blend of two colours with weights that
// add up to 16 stays below 2^20 in each lane. The scaling keeps the fraction, so the
// picture's steps of one level follow the field's own curves rather than its grid.
constexpr int kLane = 21;
constexpr std::uint64_t kLaneMask = 0xffff;

std::uint64_t channel(float value) {
    return static_cast<std::uint64_t>(
        std::clamp(static_cast<int>(value * 65280.0f + 0.5f), 0, 65280));
}

std::uint64_t pack(const float rgb[3]) {
    return channel(rgb[0]) << (2 * kLane) | channel(rgb[1]) << kLane | channel(rgb[2]);
}

// a (16 - weight) + b weight, each lane divided by 16 again.
inline std::uint64_t blend(std::uint64_t a, std::uint64_t b, std::uint64_t weight) {
    const std::uint64_t sum = (a * (16 - weight) + b * weight) >> 4;
    return sum & (kLaneMask << (2 * kLane) | kLaneMask << kLane | kLaneMask);
}

// A row of the picture from the two widened rows about it, `weight` sixteenths of the way
// from the first to the second. Built for AVX2 too, where the processor has it: sixteen
// lanes an instruction in place of eight.
__attribute__((target_clones("avx2", "default"))) void blendRows(const std::uint16_t* above,
                                                                 const std::uint16_t* below,
                                                                 std::uint16_t weight,
                                                                 std::uint8_t* out,
                                                                 std::size_t lanes) {
    const auto rest = static_cast<std::uint16_t>(16 - weight);
    // At most 255·16·16 + 128, within 16 bits.
    for (std::size_t k = 0; k < lanes; ++k) {
        out[k] = static_cast<std::uint8_t>(
            static_cast<std::uint16_t>(above[k] * rest + below[k] * weight + 128) >> 8);
    }
}

// Scales the small field up eight times into `picture`, bilinearly: its pixel (i, j) is
// the field at ((i - 1 + 0.5) 8, (j - 1 + 0.5) 8), so each output pixel lies 1/16, 3/16,
// ... 15/16 of the way between two of them. The rows are widened first (into `wide`), to
// 8.4 fixed point in 16-bit lanes laid out as the picture's bytes (blue, green, red,
// alpha), so each output row is two widened rows blended lane by lane, sixteen lanes to
// an instruction: the whole window's pixels go through this loop at every step.
void scaleUp(const AmbientField& small, QImage& picture, std::vector<std::uint16_t>& wide) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the lanes follow the pixels' bytes");
    const int w = picture.width();
    const int h = picture.height();
    const std::size_t lanes = static_cast<std::size_t>(w) * 4;
    wide.resize(lanes * small.height);
    const auto toLane = [](std::uint64_t value, int shift) {
        return static_cast<std::uint16_t>((((value >> shift) & kLaneMask) + 8) >> 4);
    };
    for (int j = 0; j < small.height; ++j) {
        const std::uint64_t* in = &small.pixels[static_cast<std::size_t>(j) * small.width];
        std::uint16_t* out = &wide[static_cast<std::size_t>(j) * lanes];
        for (int x = 0; x < w; ++x) {
            const int i = (x + 4) >> 3;
            const std::uint64_t v = blend(in[i], in[i + 1], 2 * ((x + 4) & 7) + 1);
            out[4 * x] = toLane(v, 0);
            out[4 * x + 1] = toLane(v, kLane);
            out[4 * x + 2] = toLane(v, 2 * kLane);
            out[4 * x + 3] = 255 << 4;
        }
    }
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* above = &wide[static_cast<std::size_t>((y + 4) >> 3) * lanes];
        blendRows(above, above + lanes, static_cast<std::uint16_t>(2 * ((y + 4) & 7) + 1),
                  picture.scanLine(y), lanes);
    }
}

}  // namespace

AmbientBackgroundView::AmbientBackgroundView(AppRouter& router, QWidget* parent)
    : QWidget(parent),
      router_(router),
      from_(themeColors(router.currentTheme())),
      to_(from_),
      fade_(new kit::AnimatedValue(this, 1)),
      layers_(new kit::StillLayers(this)) {
    setObjectName(QStringLiteral("ambientBackground"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A step comes a turn later: a jump of the fade may come amid a change of the window,
    // and what else a frame of the clock moves (the hero's aura) is painted with it. Only
    // the fade steps the field: the glows stand still, so a window at rest takes no frames
    // for its background and repaints nothing but what moves over it.
    connect(fade_, &kit::AnimatedValue::changed, this, &AmbientBackgroundView::stepSoon);
    routerChanges_ = router_.changed.connect([this](AppRouter::Property property) {
        if (property == AppRouter::Property::currentTheme) {
            themeChanged();
        }
    });
}

AmbientBackgroundView::~AmbientBackgroundView() = default;

std::array<QColor, 4> AmbientBackgroundView::displayedColors() const {
    std::array<QColor, 4> colors;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        colors[i] = mix(from_[i], to_[i], fade_->value());
    }
    return colors;
}

void AmbientBackgroundView::themeChanged() {
    const auto target = themeColors(router_.currentTheme());
    if (target == to_) {
        return;
    }
    from_ = displayedColors();
    to_ = target;
    fade_->setValue(0);
    fade_->animateTo(1, animations::themeChange());
}

void AmbientBackgroundView::placeGlowsAt(double moment) {
    if (moment_ == moment) {
        return;
    }
    moment_ = moment;
    stepSoon();
}

void AmbientBackgroundView::stepSoon() {
    stale_ = true;
    layers_->stepSoon();
}

qsizetype AmbientBackgroundView::fieldBytes() const {
    return picture_.sizeInBytes() +
           static_cast<qsizetype>(field_.pixels.capacity() * sizeof(std::uint64_t) +
                                  wide_.capacity() * sizeof(std::uint16_t));
}

void AmbientBackgroundView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    picture_ = QImage();
    field_ = AmbientField{};
    std::vector<std::uint16_t>().swap(wide_);
    stale_ = true;
}

void AmbientBackgroundView::paintEvent(QPaintEvent* event) {
    if (stale_ || picture_.size() != size()) {
        renderField();
        stale_ = false;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Rectangle by rectangle: clipped to the whole region, a copy is worked out span by span
    // and Qt splits it over its thread pool however short the band.
    for (const QRect& area : event->region()) {
        painter.save();
        painter.setClipRect(area);
        kit::drawInBands(painter, area, [&] { painter.drawImage(area, picture_, area); });
        painter.restore();
    }
}

void AmbientBackgroundView::renderField() {
    const int w = std::max(width(), 1);
    const int h = std::max(height(), 1);
    constexpr int k = kGlowDownscale;
    const auto c = displayedColors();
    if (!moment_) {
        moment_ = kit::FrameClock::shared().now();
    }
    const auto glows = glowsAt(*moment_, w, h, c);
    const Rgb base = rgb(c[0]);
    // The frost over it: the thin dark material at 0.4, its sheen fading down the field,
    // and white at 0.01, all at 0.4.
    constexpr float tint = 0.35f * 0.4f;
    constexpr float white = 0.01f * 0.4f;
    const float tinted[3] = {0.11f * tint, 0.11f * tint, 0.13f * tint};
    // One pixel more on each side, so the scaled-up edges sample the field, not a border.
    static_assert(k == 8, "scaleUp scales eight times");
    AmbientField& small = field_;
    small.width = (w + k - 1) / k + 2;
    small.height = (h + k - 1) / k + 2;
    small.pixels.resize(static_cast<std::size_t>(small.width) * small.height);
    std::array<std::vector<float>, 3> across;  // each glow's dx² by column
    for (std::size_t n = 0; n < glows.size(); ++n) {
        across[n].resize(static_cast<std::size_t>(small.width));
        for (int i = 0; i < small.width; ++i) {
            across[n][i] = glows[n].dx2((i - 0.5) * k);
        }
    }
    for (int j = 0; j < small.height; ++j) {
        const double y = (j - 0.5) * k;
        const float sheen =
            static_cast<float>(0.035 * 0.4 * std::clamp(1 - (y + k) / (h + 2 * k), 0.0, 1.0));
        const float down[3] = {glows[0].dy2(y), glows[1].dy2(y), glows[2].dy2(y)};
        const std::size_t line = static_cast<std::size_t>(j) * small.width;
        for (int i = 0; i < small.width; ++i) {
            Rgb v = base;
            for (std::size_t n = 0; n < glows.size(); ++n) {
                const Glow& g = glows[n];
                const float a = g.strengthAt(across[n][i], down[n]);
                v.r += g.color.r * a;
                v.g += g.color.g * a;
                v.b += g.color.b * a;
            }
            float out[3] = {std::min(v.r, 1.0f), std::min(v.g, 1.0f), std::min(v.b, 1.0f)};
            for (int n = 0; n < 3; ++n) {
                out[n] = out[n] * (1 - tint) + tinted[n];
                out[n] = out[n] * (1 - sheen) + sheen;
                out[n] = out[n] * (1 - white) + white;
            }
            small.pixels[line + i] = pack(out);
        }
    }
    if (picture_.size() != QSize(w, h)) {
        picture_ = QImage(w, h, QImage::Format_RGB32);
    }
    scaleUp(small, picture_, wide_);
}

}  // namespace brivane::shell::ui
