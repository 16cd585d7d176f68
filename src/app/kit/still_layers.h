// Keeps the widgets stacked over a moving backdrop still while only the backdrop moves. A
// widget has no picture of its own: whenever anything below it is repainted, Qt paints it
// again, so a backdrop that changes a few times a second makes every translucent card, text
// and shadow over it paint the whole window again each time. Here each widget above the
// backdrop (its later siblings, and theirs up the parents) is drawn once into a picture; a
// step of the backdrop repaints the window with the backdrop drawn afresh and those pictures
// laid over it, and their widgets' own painting skipped. Whatever is painted for any other
// reason (a widget that changed, moved, showed or hid) is painted as usual and marks that
// part of its picture to be drawn again before the next step, so a step never shows what is
// gone: a step first paints what waits to be painted. Where most of the backdrop is covered
// by widgets painted live, little would come from pictures and that first paint would paint
// what moves twice: a step then repaints the backdrop as any widget is repainted. Below a
// pixel ratio of 1, where Qt paints no widget as a picture of it would show, a step paints
// everything as usual.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace brivane::kit {

class StillLayers final : public QObject {
  public:
    // A child of the backdrop, which deletes it.
    explicit StillLayers(QWidget* backdrop);
    ~StillLayers() override;

    // Repaints the whole backdrop now, with what lies over it laid down from pictures.
    // Called from a frame of the clock, never from within a paint.
    void step();
    // The same a turn later, once: whatever else the frame moves is painted with it.
    void stepSoon();

    // A widget left out of the pictures, painted live over the backdrop at each step, with
    // what it holds: one whose look depends on what lies below it (a blend other than plain
    // translucency), or one that moves at its own pace and paints from a picture of its own.
    // What lies above it and over it still comes from the pictures, below it.
    static void paintLive(QWidget* widget);
    // Repaints a live widget now, over the backdrop and the pictures as they are, without
    // painting anything else again, or with the step to come if one is pending; a widget
    // over no backdrop is updated as usual. Called from a frame of the clock, never from
    // within a paint.
    static void repaintLive(QWidget* widget);

    // Pixels of pictures drawn again, in all; at rest, none.
    long long redrawnPixels() const { return redrawnPixels_; }
    // Bytes of the pictures held, here and in every backdrop's layers.
    qsizetype pictureBytes() const;
    static qsizetype allPictureBytes();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Picture {
        QPointer<QWidget> widget;
        QImage image;   // the widget and all it holds, at the device's pixel ratio
        QRegion stale;  // in the widget's coordinates
        bool live = false;
    };
    struct Owner {
        Picture* picture = nullptr;
        bool live = false;  // inside a widget painted live
    };

    // Paints what waits, then the region of the backdrop with what is over it laid down.
    void layDownOver(const QRegion& region);
    void collect();
    // Notes the widgets Qt paints a background for, in a picture or painted live, and
    // where, in the backdrop, widgets are painted live; the widget lies at `at` in it.
    void survey(QWidget* widget, QPoint at, bool live, QRegion& liveArea);
    void redraw(Picture& picture);
    Owner ownerOf(QWidget* widget);
    void layDown(Picture& picture, const QRegion& region);
    // Lets the picture of a widget that hid go, or all of them when the backdrop hid.
    void release(QWidget* widget);

    QPointer<QWidget> backdrop_;
    std::vector<Picture> pictures_;
    QHash<const QWidget*, std::size_t> index_;
    // The widgets whose backgrounds Qt fills itself before their paint: those in the
    // pictures, and those painted live over them.
    std::vector<QPointer<QWidget>> ownBackgrounds_;
    std::vector<QPointer<QWidget>> liveBackgrounds_;
    enum class Mode { live, layingDown, drawing };
    Mode mode_ = Mode::live;
    bool stepPending_ = false;
    // Over half the backdrop is painted live: a step repaints it as usual.
    bool mostlyLive_ = false;
    long long redrawnPixels_ = 0;
};

}  // namespace brivane::kit
