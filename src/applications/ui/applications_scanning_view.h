// The screen of a running applications scan: the floating hero picture, the title and the
// path the scan is looking at. No controls: the window's hero button stops a scan.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/core/signal.h"

class QLabel;

namespace brivane {
class ApplicationsViewModel;
}

namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::apps_ui {

class ApplicationsScanningView : public QWidget {
  public:
    static constexpr int kHeroWidth = 430;
    static constexpr int kHeroHeight = 330;

    // Registers its picture as the target of the landing's "applicationsHeroIcon".
    ApplicationsScanningView(ApplicationsViewModel& viewModel,
                             shell::ui::HeroLinkRegistry* heroLinks, QWidget* parent = nullptr);
    ~ApplicationsScanningView() override;

    QWidget* hero() const { return hero_; }
    QLabel* pathLabel() const { return path_; }
    // The path that was, fading out under the new one; hidden once they have crossed.
    QLabel* outgoingPathLabel() const { return pathOut_; }
    // How far the newest path has faded in, 0 to 1.
    double pathFade() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void sync();
    void place();
    void applyPathFade();

    ApplicationsViewModel& viewModel_;
    QWidget* hero_;
    QLabel* title_;
    QLabel* path_;
    QLabel* pathOut_;
    kit::AnimatedValue* pathFade_;
    std::string shownPath_;
    QImage shadow_;
    double bob_ = 0;
    std::uint64_t subscription_ = 0;
    platform::ScopedConnection changed_;
};

}  // namespace brivane::apps_ui
