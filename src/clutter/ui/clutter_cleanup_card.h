// The removal run on the clutter page: the countdown with Stop, the progress while files
// go to the Trash, and the result with its log and Done. The texts come from the run's
// presentation; the card keeps only whether the log shows.
#pragma once

#include <QAbstractButton>
#include <QListView>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/core/manager_style.h"
#include "clutter/ui/clutter_screen_rules.h"
#include "clutter/viewmodel/clutter_cleanup_texts.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

class QLabel;
class QStackedLayout;

namespace brivane::kit {
class AnimatedValue;
class RowItemModel;
class Spinner;
}  // namespace brivane::kit

namespace brivane::clutter_ui {

// The folder picture: it pulses and bobs on the frame clock while the run is active, and
// springs larger and to the left once it ends; then it rests.
class CleanupImage final : public QWidget {
    Q_OBJECT
  public:
    CleanupImage(QColor accent, QWidget* parent = nullptr);
    void setActive(bool active);
    ImagePose pose() const;
    // Whether the frame clock drives the picture now.
    bool isMoving() const { return subscription_ != 0; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void updateSubscription();

    QColor accent_;
    bool active_ = true;
    kit::AnimatedValue* finish_;  // 0 active, 1 finished
    std::uint64_t subscription_ = 0;
    QImage shadow_;
};

class ClutterCleanupCard final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterCleanupCard(std::shared_ptr<ClutterViewModel> viewModel,
                                QWidget* parent = nullptr);
    ~ClutterCleanupCard() override;

    const ClutterCleanupTexts& texts() const { return texts_; }
    bool isShowingLog() const { return showingLog_; }
    // How far the status row or log that the toggle brought in has faded in, 0 to 1.
    double logSwapOpacity() const;
    QAbstractButton* logToggle() const { return logToggle_; }
    QAbstractButton* doneButton() const { return done_; }
    QAbstractButton* stopButton() const { return stop_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* moveAllCopiesButton() const { return confirmAll_; }
    QListView* log() const { return log_; }
    CleanupImage* image() const { return image_; }

  private:
    void refresh();
    void toggleLog();
    void applyLogSwapOpacity();

    std::shared_ptr<ClutterViewModel> viewModel_;
    ManagerStyle style_;
    ClutterCleanupTexts texts_;
    bool showingLog_ = false;
    bool confirming_ = false;
    kit::AnimatedValue* logSwap_;  // the incoming one of the status row and log fades in
    CleanupImage* image_;
    QLabel* title_;
    QWidget* statusRow_;
    QLabel* primary_;
    QLabel* secondary_;
    QLabel* bytes_;
    QLabel* seconds_;
    QWidget* indicator_ = nullptr;
    kit::Spinner* spinner_;
    QWidget* symbol_;
    QListView* log_;
    kit::RowItemModel* logModel_;
    QAbstractButton* logToggle_;
    QAbstractButton* done_;
    QAbstractButton* stop_;
    QAbstractButton* cancel_;
    QAbstractButton* confirmAll_;
    platform::ScopedConnection connection_;
};

}  // namespace brivane::clutter_ui
