// The review screen's look: the frosted glass card, the cards' Check button, the glyph
// tile of a category with no files, and a found file's badge (its photo or its icon).
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "clutter/model/clutter_file_item.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/dispatch/scheduler.h"

namespace brivane::clutter_ui {

class ClutterGlassCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kCornerRadius = 24;
    explicit ClutterGlassCard(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button that draws itself; the kit's ring shows where the keyboard's focus is, and the
// pointing hand only while it is enabled.
class PlainButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PlainButton(QWidget* parent = nullptr);
    // For a button drawn as a capsule `inset` from its edge: the ring goes round the capsule.
    void setCapsuleFocusRing(QMarginsF inset = {});

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::optional<QMarginsF> capsuleInset_;
};

// The cards' button look: a label on light glass, drawn at 0.7 while pressed; disabled, at
// the kit's half strength and never pressed.
struct ClutterSecondaryButtonStyle {
    static QSize size(const QString& label);
    static double opacity(bool enabled, bool down);
    static void paint(QPainter& painter, const QRectF& rect, const QString& label, bool enabled,
                      bool down);
};

// A plain button in that style.
class ClutterSecondaryButton final : public PlainButton {
    Q_OBJECT
  public:
    explicit ClutterSecondaryButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The opacity the button is drawn at now.
    double drawnOpacity() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A 48 x 48 tile with a symbol on a gradient of the tint, centred in whatever frame the
// widget is given.
class ClutterGlyphBadge final : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kSide = 48;
    ClutterGlyphBadge(std::string symbol, std::string tintHex, double opacity,
                      QWidget* parent = nullptr);
    double opacity() const { return opacity_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    std::string tintHex_;
    double opacity_;
};

// A file's picture for a badge: its thumbnail when it is an image file, else its icon,
// loaded off the main thread each time the badge comes on screen. Until then none, and
// the badge shows the kind symbol. A load that finishes after a newer one started, or
// after the badge went, is dropped.
class BadgePicture final : public QObject {
    Q_OBJECT
  public:
    BadgePicture(ClutterFileItem item, double size, platform::Scheduler& scheduler,
                 QObject* parent = nullptr);

    const ClutterFileItem& item() const { return item_; }
    double size() const { return size_; }
    const QPixmap& image() const { return image_; }
    bool hasImage() const { return !image_.isNull(); }
    bool usesPhotoPreview() const { return usesPhotoPreview_; }
    void load();
    // Drops the load under way: the badge left the screen.
    void forget() { ++generation_; }

  signals:
    void changed();

  private:
    ClutterFileItem item_;
    double size_;
    platform::Scheduler& scheduler_;
    QPixmap image_;
    bool usesPhotoPreview_ = false;
    std::uint64_t generation_ = 0;
};

struct BadgeShadow {
    double opacity = 0;
    double radius = 0;
    double offsetY = 0;
};
// The badge's own shadow: with chrome black 0.16, radius 12, 6 down; without it black
// 0.26, radius 13, 8 down.
BadgeShadow badgeShadow(bool showsChrome);

// What casts a badge's shadow: its tile, or, without a tile and while its picture loads,
// the kind symbol alone.
QPainterPath badgeShadowCaster(const QRectF& rect, const BadgePicture& picture, bool showsChrome);

// Draws a badge into `rect`: the picture (or the kind symbol), its tile and outline with
// chrome; and its shadow when asked (a badge widget's shadow is cast on its parent).
void paintFileBadge(QPainter& painter, const QRectF& rect, const BadgePicture& picture,
                    bool showsChrome, bool withShadow);

// One size x size badge; its shadow falls on its parent.
class ClutterFileIconBadge final : public QWidget {
    Q_OBJECT
  public:
    ClutterFileIconBadge(const ClutterFileItem& item, double size, bool showsChrome,
                         platform::Scheduler& scheduler, QWidget* parent = nullptr);
    BadgePicture& picture() const { return *picture_; }
    bool showsChrome() const { return showsChrome_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    BadgePicture* picture_;
    bool showsChrome_;
};

// The shadow of a picture drawn at `drawn` size: its own outline in `color`, blurred by
// `radius`. The image has a margin of twice the radius on every side.
QImage pictureShadow(const QPixmap& picture, QSizeF drawn, QColor color, double radius);
// Draws the picture into `target` over its shadow, moved down by `offsetY`; `cache`
// keeps the blurred shadow between paints.
void paintPictureWithShadow(QPainter& painter, const QPixmap& picture, const QRectF& target,
                            QColor color, double radius, double offsetY, QImage& cache);

}  // namespace brivane::clutter_ui
