// The screen of an uninstall run and of its result: the breathing hero picture, the app
// being removed with a counter and a bar, Stop; then the outcome, a summary in its
// colour, the first detail lines, the time taken, View Log, Manage More Items and Done.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

#include "platform/core/signal.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace brivane {
class ApplicationsViewModel;
}

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::apps_ui {

class AppIconBadge;
class ExecutionButton;
class HeroPicture;
class ProgressBar;

class ApplicationsUninstallProgressView : public QWidget {
  public:
    explicit ApplicationsUninstallProgressView(ApplicationsViewModel& viewModel,
                                               QWidget* parent = nullptr);
    ~ApplicationsUninstallProgressView() override;

    QLabel* titleLabel() const { return title_; }
    // The title that was, fading out over the new one while they cross; hidden after.
    QLabel* outgoingTitleLabel() const { return titleOut_; }
    QAbstractButton* stopButton() const;
    QAbstractButton* doneButton() const;
    QAbstractButton* manageMoreButton() const;
    QAbstractButton* viewLogButton() const;
    HeroPicture* hero() const { return hero_; }
    // 0 while running (breathing), 1 at rest once done; springs between.
    double heroBlend() const;
    // The batch bar's fill in points; 0 without a bar.
    double barFill() const;
    // Whether the hero takes frames: while it breathes or springs, never at rest.
    bool followsFrameClock() const { return subscription_ != 0; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void sync();
    void rebuildSection();
    void frame(double now);
    void followFrameClock();

    ApplicationsViewModel& viewModel_;
    QWidget* card_;
    QWidget* heroBox_;
    HeroPicture* hero_;
    QLabel* title_;
    QLabel* titleOut_;
    QWidget* section_ = nullptr;
    QVBoxLayout* column_;
    ProgressBar* bar_ = nullptr;
    QWidget* runningBar_;
    QWidget* doneBar_;
    ExecutionButton* stop_;
    ExecutionButton* manageMore_;
    ExecutionButton* done_;
    QAbstractButton* viewLog_;
    kit::AnimatedValue* heroScale_;
    kit::AnimatedValue* titleFade_;
    QImage shadow_;
    std::string sectionKey_;
    bool running_ = false;
    double heroT_ = 0;
    std::uint64_t subscription_ = 0;
    platform::ScopedConnection changed_;
};

}  // namespace brivane::apps_ui
