// One module's card on the Smart Care screen: the glass surface, the bottom wash, the
// sweeping band and glows while the module runs, the bobbing picture, and one of four
// layouts of texts (running, waiting, completed, result) with the checkbox and the View
// button of the review. It paints what the view model's rules give for its module, role
// and phase; the grid around it paints its shadow.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "smartcare/any_scanner_module.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane::kit {
class AnimatedValue;
class HoverState;
}  // namespace brivane::kit

namespace brivane::smartcare::ui {

class CleaningMiniProgressCard;
class SmartCareCapsuleButton;
class SmartCareCardCheckBox;

class SmartCareTaskCard : public QWidget {
    Q_OBJECT
  public:
    SmartCareTaskCard(AnyScannerModulePtr module, std::function<void()> onOpenDetails,
                      QWidget* parent = nullptr);
    ~SmartCareTaskCard() override;

    // Re-reads the module; a new phase moves the surface by its spring.
    void update(SmartCareCardRole role, SmartCareCardPhase phase, const std::string& displayPath);

    const AnyScannerModulePtr& module() const { return module_; }
    SmartCareCardRole role() const { return role_; }
    SmartCareCardPhase phase() const { return phase_; }
    bool isHovering() const;
    // The surface's opacity as drawn now.
    double surfaceOpacity() const;
    SmartCareCardCheckBox* checkBox() const { return checkBox_; }
    SmartCareCapsuleButton* viewButton() const { return viewButton_; }
    CleaningMiniProgressCard* miniProgress() const { return mini_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeChildren();
    void paintBackdrop(QPainter& painter, double t);
    void paintIllustration(QPainter& painter, double t);
    void paintContent(QPainter& painter);

    AnyScannerModulePtr module_;
    std::function<void()> onOpenDetails_;
    SmartCareCardRole role_ = SmartCareCardRole::wide;
    SmartCareCardPhase phase_ = SmartCareCardPhase::dimmed;
    std::string displayPath_;
    double bandStart_ = 0;
    double bobPhase_ = 0;
    kit::AnimatedValue* opacity_;
    kit::HoverState* hover_;
    SmartCareCardCheckBox* checkBox_;
    SmartCareCapsuleButton* viewButton_;
    CleaningMiniProgressCard* mini_;
    std::uint64_t frames_ = 0;
};

}  // namespace brivane::smartcare::ui
