// What the junk root hands its pages: the view model, the review controller, and the way
// a page's button runs its action inside the action's animation so the root moves to the
// new page by it. A page redraws itself from the view model on refresh().
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/animation.h"

namespace brivane {
class JunkCleanupViewModel;
class JunkReviewController;
}  // namespace brivane

namespace brivane::junk::ui {

struct JunkPageContext {
    JunkCleanupViewModel& model;
    JunkReviewController& controller;
    // Runs the action inside the animation (none: without one), then brings the root in line.
    std::function<void(const std::optional<Animation>&, const std::function<void()>&)> perform;
};

class JunkPage : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    // Re-reads the view model; `animation` is the change's, for what moves with it.
    virtual void refresh(const std::optional<Animation>& animation) { (void)animation; }
};

}  // namespace brivane::junk::ui
