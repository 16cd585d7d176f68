// The Residual Radar page: one of four screens by the view model's state (the drop zone,
// scanning, the error, the review), cross-faded as the state changes. Owns no state.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/core/signal.h"

namespace brivane {
class ResidualRadarViewModel;
}

namespace brivane::kit {
class PageStack;
}

namespace brivane::radar::ui {

class RadarScanningView;

class ResidualRadarView : public QWidget {
    Q_OBJECT
  public:
    explicit ResidualRadarView(std::shared_ptr<ResidualRadarViewModel> model,
                               QWidget* parent = nullptr);
    ~ResidualRadarView() override;

    // The screen of the current state.
    QWidget* currentScreen() const { return current_; }

  private:
    enum class Screen { idle, scanning, failed, review };
    void sync();
    Screen screenFor() const;
    QWidget* makeScreen(Screen screen);
    void syncScanning();

    std::shared_ptr<ResidualRadarViewModel> model_;
    kit::PageStack* stack_;
    QPointer<QWidget> current_;
    Screen shown_ = Screen::idle;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::radar::ui
