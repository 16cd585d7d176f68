/*
 * Draws the clutter cards' shared parts: the glass background, the secondary button, the glyph
 * badge and the file badge with its shadow. A file badge's picture is loaded in two steps:
 * decoding and icon lookup run in the background, then the pixmap is made on the main thread and a
 * signal asks for a repaint. Until then the badge shows the symbol of the file's kind. The drawing
 * functions are separate from the widgets, so a badge or button can also be painted inside another
 * widget's paint event.
 */
#include "clutter/ui/clutter_card_chrome.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <memory>

#include "app/kit/button_state.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "clutter/ui/clutter_screen_rules.h"
#include "platform/image/image_decoder.h"
#include "platform/qt/file_icons.h"

namespace brivane::clutter_ui {

namespace {

// Shared by the badge's clip, outline and shadow shape, which must have the same corners to line
// up.
constexpr double kBadgeRadius = 12;

QImage toQImage(const platform::RasterImage& raster) {
    // Premultiplied RGBA, as the decoder gives it.
    QImage image(raster.pixels.data(), raster.width, raster.height, raster.width * 4,
                 QImage::Format_RGBA8888_Premultiplied);
    // The image above only borrows the raster's memory. The deep copy lets it outlive the raster,
    // which is gone once the background step ends.
    return image.copy();
}

// The icon the file manager shows for the file, or the style's plain file icon.
QPixmap workspaceIcon(const platform::qt::IconSource& source, int size) {
    QIcon icon = platform::qt::makeIcon(source);
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon.pixmap(size, size);
}

}  // namespace

// ---- Glass card

ClutterGlassCard::ClutterGlassCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ClutterGlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QPainterPath shape = kit::continuousRoundedRect(box, kCornerRadius);
    kit::paintMaterial(painter, shape, Material::ultraThin, 0.4);
    painter.fillPath(shape, kit::white(0.07));
    // The half-pixel inset keeps the outline inside the widget; centred on the very edge, half of
    // the stroke would be cut off.
    kit::strokeContinuousOutline(
        painter, box.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
        QBrush(kit::diagonalGradient(box, {{0, kit::white(0.18)}, {1, kit::white(0.05)}})));
}

// ---- Secondary button

namespace {
QFont secondaryFont() {
    return kit::systemFont(14, FontWeight::bold);
}
}  // namespace

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent) {
    kit::showPointingHandWhileEnabled(this);
    setFocusPolicy(Qt::StrongFocus);
}

void PlainButton::setCapsuleFocusRing(QMarginsF inset) {
    capsuleInset_ = inset;
    // Applies the ring at once for the current size, since no resize may follow. The null event
    // marks this direct call, and resizeEvent() then skips the base class.
    resizeEvent(nullptr);
}

void PlainButton::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) {
        QAbstractButton::resizeEvent(event);
    }
    if (capsuleInset_) {
        // The ring follows the button's size: a 40-high button with insets of 4 above and below
        // gives a capsule 32 high with end radius 16.
        const QRectF capsule = QRectF(rect()).marginsRemoved(*capsuleInset_);
        kit::setFocusRingShape(this, capsule, capsule.height() / 2);
    }
}

QSize ClutterSecondaryButtonStyle::size(const QString& label) {
    const QFontMetricsF metrics(secondaryFont());
    // Leaves 20 at each side of the label and 9 above and below it. Rounding up keeps a fractional
    // text width from being clipped.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(label) + 40)),
            static_cast<int>(std::ceil(metrics.height() + 18))};
}

double ClutterSecondaryButtonStyle::opacity(bool enabled, bool down) {
    const kit::ButtonFace face = kit::buttonFace(enabled, down);
    return face.opacity * (face.pressed ? kPressedOpacity : 1.0);
}

void ClutterSecondaryButtonStyle::paint(QPainter& painter, const QRectF& rect, const QString& label,
                                        bool enabled, bool down) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity, so a fade set by the caller still applies;
    // restore() gives it back afterwards.
    painter.setOpacity(painter.opacity() * opacity(enabled, down));
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(kit::continuousRoundedRect(box, 10), kit::white(0.12));
    kit::strokeContinuousOutline(painter, box, 10, kit::white(0.16));
    painter.setFont(secondaryFont());
    painter.setPen(kit::white(0.92));
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}

ClutterSecondaryButton::ClutterSecondaryButton(const QString& text, QWidget* parent)
    : PlainButton(parent) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ClutterSecondaryButton::sizeHint() const {
    return ClutterSecondaryButtonStyle::size(text());
}

double ClutterSecondaryButton::drawnOpacity() const {
    return ClutterSecondaryButtonStyle::opacity(isEnabled(), isDown());
}

void ClutterSecondaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ClutterSecondaryButtonStyle::paint(painter, QRectF(rect()), text(), isEnabled(), isDown());
}

// ---- Glyph badge

ClutterGlyphBadge::ClutterGlyphBadge(std::string symbol, std::string tintHex, double opacity,
                                     QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tintHex_(std::move(tintHex)), opacity_(opacity) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(static_cast<int>(kSide), static_cast<int>(kSide));
    // The shadow colour carries the badge's opacity itself, because the opacity set in
    // paintEvent() affects only that painter. At opacity 0.5 the shadow's alpha is 0.175.
    new kit::ShadowCaster(
        this, [](const QRectF& r) { return kit::continuousRoundedRect(r, 12); },
        kit::hexColor(tintHex_, 0.35 * opacity_), 12, QPointF(0, 5));
}

void ClutterGlyphBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF box(0, 0, kSide, kSide);
    painter.fillPath(kit::continuousRoundedRect(box, 12),
                     QBrush(kit::diagonalGradient(
                         box, {{0, kit::hexColor(tintHex_)}, {1, kit::hexColor(tintHex_, 0.58)}})));
    kit::paintSymbol(painter, symbol_, box, 22, Qt::white);
}

// ---- Badge picture

BadgePicture::BadgePicture(ClutterFileItem item, double size, platform::Scheduler& scheduler,
                           QObject* parent)
    : QObject(parent), item_(std::move(item)), size_(size), scheduler_(scheduler) {}

void BadgePicture::load() {
    // Each load takes a new number, and a result is accepted only if its number is still the
    // current one, so a slow earlier load cannot replace a later one.
    const std::uint64_t generation = ++generation_;
    const std::string path = item_.url.path();
    const bool isImage = isImageFile(item_);
    const int pixels = badgeThumbnailPixels(size_);
    // The posted work uses copies of everything it needs and does not touch this object in the
    // background, as the object may be deleted meanwhile. The weak pointer is checked only back on
    // the main thread. The scheduler is held as a plain pointer and must outlive the work.
    QPointer<BadgePicture> self(this);
    platform::Scheduler* scheduler = &scheduler_;
    scheduler_.postBackground(platform::QualityOfService::userInitiated, [=] {
        std::optional<platform::RasterImage> thumbnail;
        if (isImage)
            thumbnail = platform::imageDecoder()->thumbnail(path, pixels);
        // Shared pointers let the main-thread step use the results without copying them. A null
        // image stands for "no thumbnail".
        auto image = std::make_shared<QImage>();
        if (thumbnail && thumbnail->isValid())
            *image = toQImage(*thumbnail);
        auto icon = std::make_shared<platform::qt::IconSource>();
        // The icon is looked up for a file that is not an image and also for an image whose
        // thumbnail could not be made.
        if (image->isNull())
            *icon = platform::qt::resolveIconSource(platform::qt::IconRequest::file(path));
        scheduler->postMain([=] {
            if (self == nullptr || self->generation_ != generation)
                return;  // the badge went or loads again
            // Pixmaps and icons are made here rather than in the background because they belong to
            // the GUI thread.
            self->image_ =
                image->isNull() ? workspaceIcon(*icon, pixels) : QPixmap::fromImage(*image);
            // The photo look follows the extension alone.
            self->usesPhotoPreview_ = isImage;
            emit self->changed();
        });
    });
}

// ---- Badge drawing

BadgeShadow badgeShadow(bool showsChrome) {
    return showsChrome ? BadgeShadow{0.16, 12, 6} : BadgeShadow{0.26, 13, 8};
}

QPainterPath badgeShadowCaster(const QRectF& rect, const BadgePicture& picture, bool showsChrome) {
    // The shadow follows what is drawn: the rounded tile when there is chrome or a picture,
    // otherwise the outline of the bare symbol. The size 24 must match the one paintFileBadge()
    // draws the symbol with.
    return showsChrome || picture.hasImage()
               ? kit::continuousRoundedRect(rect, kBadgeRadius)
               : kit::symbolPath(kindSymbol(picture.item().kind), 24, rect);
}

void paintFileBadge(QPainter& painter, const QRectF& rect, const BadgePicture& picture,
                    bool showsChrome, bool withShadow) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = kit::continuousRoundedRect(rect, kBadgeRadius);
    const bool photo = picture.usesPhotoPreview();
    // Painted before the clip is set, since the shadow lies mostly outside the badge's shape and
    // would be cut away.
    if (withShadow) {
        const BadgeShadow shadow = badgeShadow(showsChrome);
        const QPainterPath caster = badgeShadowCaster(rect, picture, showsChrome);
        kit::paintShadow(painter, caster, QColor(0, 0, 0, static_cast<int>(255 * shadow.opacity)),
                         shadow.radius, QPointF(0, shadow.offsetY));
    }
    painter.setClipPath(shape);
    if (showsChrome)
        painter.fillPath(shape,
                         photo ? QColor(0, 0, 0, static_cast<int>(255 * 0.16)) : kit::white(0.08));
    if (picture.hasImage()) {
        const QPixmap& image = picture.image();
        // The pixmap's size in logical units: 128 pixels at a device ratio of 2 count as 64. Only
        // the proportions matter for the scaling below.
        const QSizeF source = QSizeF(image.size()) / image.devicePixelRatio();
        // A photo fills the badge and loses its overhang to the clip, while an icon fits inside
        // whole. In a 50 by 50 badge, a 200 by 100 picture is drawn 100 by 50 as a photo and 50 by
        // 25 as an icon, centred either way.
        const QSizeF drawn = source.scaled(
            rect.size(), photo ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - drawn.width() / 2,
                            rect.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
        painter.drawPixmap(target, image, QRectF(image.rect()));
    } else {
        kit::paintSymbol(painter, kindSymbol(picture.item().kind), rect, 24, kit::white(0.75));
    }
    // The outline is drawn without the clip, so its outer edge is not trimmed.
    painter.setClipping(false);
    if (showsChrome)
        kit::strokeContinuousOutline(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), kBadgeRadius,
                                     kit::white(photo ? 0.22 : 0.10));
    painter.restore();
}

// ---- Badge widget

ClutterFileIconBadge::ClutterFileIconBadge(const ClutterFileItem& item, double size,
                                           bool showsChrome, platform::Scheduler& scheduler,
                                           QWidget* parent)
    : QWidget(parent),
      picture_(new BadgePicture(item, size, scheduler, this)),
      showsChrome_(showsChrome) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(static_cast<int>(size), static_cast<int>(size));
    const BadgeShadow shadow = badgeShadow(showsChrome);
    // A widget cannot paint outside its own rectangle, so the shadow is left to a separate caster.
    // This one keeps the rounded tile shape whatever the picture turns out to be.
    new kit::ShadowCaster(
        this, [](const QRectF& r) { return kit::continuousRoundedRect(r, kBadgeRadius); },
        QColor(0, 0, 0, static_cast<int>(255 * shadow.opacity)), shadow.radius,
        QPointF(0, shadow.offsetY));
    connect(picture_, &BadgePicture::changed, this, [this] { update(); });
}

void ClutterFileIconBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loading waits until the badge is shown, so badges that never appear cost no decoding. Every
    // later show loads again.
    picture_->load();
}

void ClutterFileIconBadge::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    picture_->forget();
}

void ClutterFileIconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The last argument turns the painted shadow off, because the caster made in the constructor
    // already supplies it.
    paintFileBadge(painter, QRectF(rect()), *picture_, showsChrome_, false);
}

// ---- Pictures

QImage pictureShadow(const QPixmap& picture, QSizeF drawn, QColor color, double radius) {
    // Room for the blur to spread on every side. With radius 10, a picture drawn 100 by 80 gets an
    // image of 140 by 120 and sits at (20, 20) in it.
    const double margin = radius * 2;
    QImage tinted(QSize(static_cast<int>(drawn.width() + 2 * margin),
                        static_cast<int>(drawn.height() + 2 * margin)),
                  QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter tint(&tinted);
    tint.drawPixmap(QRectF(margin, margin, drawn.width(), drawn.height()), picture,
                    QRectF(picture.rect()));
    // Keeps the picture's transparency and replaces its colours, which leaves a silhouette in the
    // shadow colour.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted.rect(), color);
    // The painter must let go of the image before the blur reads it.
    tint.end();
    return kit::blurred(tinted, radius);
}

void paintPictureWithShadow(QPainter& painter, const QPixmap& picture, const QRectF& target,
                            QColor color, double radius, double offsetY, QImage& cache) {
    // The blurred shadow is made once and reused. The cache does not record what it was made from,
    // so the caller must clear it when the picture, target size, colour or radius changes;
    // position and offsetY may change freely.
    if (cache.isNull())
        cache = pictureShadow(picture, target.size(), color, radius);
    const double margin = radius * 2;
    // Moving back by the margin puts the silhouette exactly behind the picture, and offsetY then
    // lowers it.
    painter.drawImage(target.topLeft() + QPointF(-margin, -margin + offsetY), cache);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

}  // namespace brivane::clutter_ui
