// One module's card on the Smart Care screen: the glass surface, the bottom wash, the
// sweeping band and glows while the module runs, the bobbing picture, and one of four
// layouts of texts (running, waiting, completed, result) with the checkbox and the View
// button of the review. It paints what the view model's rules give for its module, role
// and phase; the grid around it paints its shadow.
// What stands still is drawn once into pictures (the surface below, the texts above, the
// picture's halo and shadow); a frame only lays them down again where something moved, and
// only as often as that motion needs, painted by Qt where it changed. A resting card
// repaints around its picture. A running card keeps its layers composed in one picture
// (SmartCareRunningCompositor): its soft glows and halo, screened onto the glass, step only
// when they have moved far enough to show, and a frame of the band's sweep or of the
// picture's bob only blends the rows or the patch that changed. A result card keeps its
// texts clear of its button and its picture (resultCardLayout).
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/pictured_texts.h"
#include "smartcare/any_scanner_module.h"
#include "smartcare/ui/smart_care_card_geometry.h"
#include "smartcare/ui/smart_care_card_pictures.h"
#include "smartcare/ui/smart_care_running_compositor.h"
#include "smartcare/viewmodel/smart_care_card_backdrop.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane::kit {
class AnimatedValue;
class HoverState;
}  // namespace brivane::kit

namespace brivane::smartcare::ui {

class CleaningMiniProgressCard;
class SmartCareCapsuleButton;
class SmartCareCardCheckBox;

class SmartCareTaskCard : public QWidget, public kit::PicturedTexts {
    Q_OBJECT
  public:
    SmartCareTaskCard(AnyScannerModulePtr module, std::function<void()> onOpenDetails,
                      QWidget* parent = nullptr);
    ~SmartCareTaskCard() override;

    // Re-reads the module; a new phase moves the surface by its spring, and a new layout
    // fades the old texts out and the new ones in.
    void update(SmartCareCardRole role, SmartCareCardPhase phase, const std::string& displayPath);

    const AnyScannerModulePtr& module() const { return module_; }
    SmartCareCardRole role() const { return role_; }
    SmartCareCardPhase phase() const { return phase_; }
    bool isHovering() const;
    // The surface's opacity as drawn now.
    double surfaceOpacity() const;
    // The name, result and status lines as the content picture holds them, at the card's
    // opacity.
    void paintPicturedTexts(QPainter& painter) override;
    // How far the new layout's texts have come in, 0 to 1.
    double layoutTransition() const;
    // The seconds between two of the card's frames now (0: every frame).
    double frameInterval() const { return frameInterval_; }
    // The part of the card the picture and its halo cover at the moment `t`.
    QRectF illustrationArea(double t) const;
    // The turned pictures made so far: one for each step of the rock reached.
    std::size_t turnedPictureCount() const { return pictures_.turnedCount(); }
    // The bytes of every picture the card keeps.
    std::size_t cachedPictureBytes() const;
    // While running, the moment the glows are drawn at: the frame at which they last moved
    // far enough to show.
    double glowMoment() const { return shown_.glowTime; }
    // The same for the picture's halo, which may step on its own between the glows' steps.
    double haloMoment() const { return shown_.haloTime; }
    // What the card's last frame that drew anything asked to be painted again, and how many
    // frames have drawn anything.
    const QRegion& lastFrame() const { return lastFrame_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Where a result card's texts, button and picture go now.
    const ResultCardLayout& resultLayout() const { return result_; }
    // Where a card finished while the scan goes on puts its texts now.
    const CompletedCardLayout& completedLayout() const { return completed_; }
    // The picture's side and its offset from the card's centre, where the layout puts it.
    double pictureSize() const;
    IllustrationOffset pictureOffset(double size, double bob) const;
    SmartCareCardCheckBox* checkBox() const { return checkBox_; }
    SmartCareCapsuleButton* viewButton() const { return viewButton_; }
    CleaningMiniProgressCard* miniProgress() const { return mini_; }

  signals:
    void surfaceOpacityChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeChildren();
    // Measures the result phases' texts and lays them out with the picture.
    void layoutResult();
    // How far down a completed card's texts may reach.
    double completedBottom() const;
    // Where the picture's layers go at a moment: the steps of its rock, and the device pixels
    // its pictures are centred on.
    struct IllustrationPose {
        int turn = 0;
        int shadow = 0;
        QPoint centre;
        QPoint shadowCentre;
        bool operator==(const IllustrationPose&) const = default;
    };

    void subscribeFrames();
    void frame(double now);
    void runningFrame(double now);
    void showRunningAt(double now);
    bool fitsSprites() const;
    // Where the halo goes into the light at a moment, on the card, and the scales of its
    // two pictures.
    struct HaloPlacement {
        bool drawn = false;
        QPointF centre;
        double scale = 1;
        double coreScale = 1;
    };
    HaloPlacement haloPlacement(double t) const;
    QRect haloPatch(double from, double to) const;
    void renderLight(double glowMoment, double haloMoment, const QRect& area);
    void composeRunning(const QRegion& region);
    // Asks Qt to paint `region` of the card, or the whole window where a part of it cannot
    // be painted as the rest.
    void updatePart(const QRegion& region);
    void updateWhole();
    void invalidateContent();
    bool refreshContent();
    QImage newLayer() const;
    void renderSurface();
    void renderContent();
    void drawContent(QPainter& painter);
    bool renderSprites(double size);
    bool renderRunningSprites();
    void paintRunning(QPaintEvent* event, double t);
    void paintPieces(QPainter& painter, const QRect& rect, double t);
    // `clippedToArea`: the painter's clip is `area` itself, so what lies below may be
    // blended with directly.
    void paintLayers(QPainter& painter, const QRect& area, double t, bool clippedToArea);
    void paintIllustration(QPainter& painter, const QRect& area, double t, bool clippedToArea);
    void paintIllustrationLayers(QPainter& painter, const QPointF& centre,
                                 const IllustrationMotion& motion, const IllustrationStyle& style,
                                 double f, bool withHalo);
    IllustrationPose illustrationPose(double t);
    QRegion poseChange(const IllustrationPose& from, const IllustrationPose& to);
    void paintCachedIllustration(QPainter& painter, const QRect& area, const IllustrationPose& pose,
                                 bool clippedToArea);
    void paintContent(QPainter& painter);
    void paintLayer(QPainter& painter, const QImage& layer, double opacity, double scale);

    AnyScannerModulePtr module_;
    std::function<void()> onOpenDetails_;
    SmartCareCardRole role_ = SmartCareCardRole::wide;
    SmartCareCardPhase phase_ = SmartCareCardPhase::dimmed;
    std::string displayPath_;
    double bandStart_ = 0;
    double bobPhase_ = 0;
    kit::AnimatedValue* opacity_;
    kit::HoverState* hover_;
    kit::AnimatedValue* transition_;
    SmartCareCardCheckBox* checkBox_;
    SmartCareCapsuleButton* viewButton_;
    CleaningMiniProgressCard* mini_;
    std::uint64_t frames_ = 0;
    double frameInterval_ = -1;
    QRect lastIllustration_;

    using Layer = SmartCareCardPictures::Layer;
    // The glass, the wash and, while running, the sheen; the layout's texts; the edge's line.
    const QImage& surface() const { return pictures_.layer(Layer::surface); }
    const QImage& content() const { return pictures_.layer(Layer::content); }
    const QImage& outline() const { return pictures_.layer(Layer::outline); }

    // The still pictures, each made again when what it shows changed.
    SmartCareCardPictures pictures_;
    QImage leaving_;  // the texts of the layout that fades out
    SmartCareCardLayout layout_ = SmartCareCardLayout::waiting;
    ResultCardLayout result_;
    CompletedCardLayout completed_;
    SmartCareCardLayout leavingLayout_ = SmartCareCardLayout::waiting;
    SmartCareRunningCompositor running_;
    // The texts with the outline over them, once they have settled, and what they were
    // made of.
    QImage runningCover_;
    std::pair<qint64, qint64> coverOf_;
    QRegion runningCoverArea_;  // where it is not clear
    // What a running card shows, as its last frame left it: a paint of part of the card
    // draws the same moment as the rest of it on screen.
    struct RunningFrame {
        bool valid = false;
        double time = 0;
        double glowTime = 0;
        double haloTime = 0;
        IllustrationPose pose;
    } shown_;
    // Whether a resting card's picture is drawn at `shown_.pose`, as its last frame left it.
    bool restingPosed_ = false;
    // Parts of the composed picture a frame brought up to date that are still to be painted.
    QRegion composed_;
    QRegion lastFrame_;
    std::uint64_t framesDrawn_ = 0;
};

}  // namespace brivane::smartcare::ui
