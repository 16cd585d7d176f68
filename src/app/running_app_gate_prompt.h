// Shows the running-application gate's question over a window's overlays: the prompt's
// card while a question is pending, its quit states as they change, and the card's
// answers sent back to the gate. One per window serves every feature that asks the gate.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "platform/core/signal.h"

namespace brivane {
class RunningAppGate;
}

namespace brivane::settings {
class RunningAppGateOverlay;
}

namespace brivane::app {

class MainWindow;

class RunningAppGatePrompt final : public QObject {
    Q_OBJECT
  public:
    RunningAppGatePrompt(MainWindow& window, std::shared_ptr<RunningAppGate> gate);

    settings::RunningAppGateOverlay* overlay() const;

  private:
    void sync();

    std::shared_ptr<RunningAppGate> gate_;
    QPointer<settings::RunningAppGateOverlay> overlay_;  // the window's overlays own it
    platform::ScopedConnection changes_;
};

// Installs the gate's prompt on the window; it lives as long as the window.
RunningAppGatePrompt* installRunningAppGatePrompt(MainWindow& window,
                                                  std::shared_ptr<RunningAppGate> gate);

}  // namespace brivane::app
