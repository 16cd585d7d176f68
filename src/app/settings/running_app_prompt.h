// The running-application gate's question as a modal card over the window's content:
// the running owners with a Quit button each, the reopen box, and Cancel, Skip Running
// and Quit All & Clean; while everything quits, a spinner instead of the answers. While
// the card is up the content under it is disabled and keyboard focus stays in the card.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "app/kit/modal_card_frame.h"
#include "app/settings/running_app_prompt_model.h"
#include "app/settings/settings_widgets.h"

class QScrollArea;
class QVBoxLayout;

namespace brivane::kit {
class AnimatedValue;
class OverlayHost;
}  // namespace brivane::kit

namespace brivane::settings {

class RunningAppOwnerRow;

class RunningAppCleanupModal : public kit::ModalCardFrame {
    Q_OBJECT
  public:
    static constexpr int kWidth = 560;
    static constexpr int kScrollingListHeight = 248;
    static constexpr std::size_t kScrollingOwnerCount = 7;

    explicit RunningAppCleanupModal(RunningAppPromptActions actions, QWidget* parent = nullptr);

    // A new state keeps the reopen box as the user left it.
    void setState(const RunningAppPromptState& state);
    const RunningAppPromptState& state() const { return state_; }

    bool relaunchAfterClean() const;
    void setRelaunchAfterClean(bool on);
    // Whether the owner list scrolls (seven owners or more).
    bool listScrolls() const;
    QScrollArea* ownerScrollArea() const { return scroll_; }
    std::vector<RunningAppOwnerRow*> rows() const;
    // The answer footer's Cancel: Escape presses it while it is on the card.
    QAbstractButton* cancelButton() const { return cancel_; }

  private:
    void rebuildRows();
    void applyState();

    RunningAppPromptActions actions_;
    RunningAppPromptState state_;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    std::vector<RunningAppOwnerRow*> rows_;
    QWidget* answerFooter_ = nullptr;
    QWidget* progressFooter_ = nullptr;
    CheckBox* relaunch_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
};

// One owner: its icon, its name as it stands, and its status (the Quit button,
// "Quitting…" or the check mark with "Quit").
class RunningAppOwnerRow : public QWidget {
    Q_OBJECT
  public:
    enum class Status { running, pending, quit };

    RunningAppOwnerRow(const RunningAppOwner& owner, const QString& iconPath,
                       std::function<void()> onQuit, QWidget* parent = nullptr);
    void setStatus(Status status, bool quitEnabled);
    Status status() const { return status_; }
    const RunningAppOwner& owner() const { return owner_; }
    QAbstractButton* quitButton() const;
    bool showsGenericIcon() const { return genericIcon_; }

  private:
    RunningAppOwner owner_;
    Status status_ = Status::running;
    bool genericIcon_ = true;
    QWidget* quitButton_ = nullptr;
    QWidget* pending_ = nullptr;
    QWidget* done_ = nullptr;
};

// Shows the card on an overlay host while a prompt is pending and nothing otherwise,
// fading it in and out. The widgets under the host (its siblings) are disabled while the
// card is up.
class RunningAppGateOverlay : public QObject {
    Q_OBJECT
  public:
    RunningAppGateOverlay(kit::OverlayHost* host, RunningAppPromptActions actions,
                          QObject* parent = nullptr);
    ~RunningAppGateOverlay() override;

    // A state shows the card (or updates it); none takes it away.
    void setPrompt(const std::optional<RunningAppPromptState>& state);
    bool isShowing() const { return showing_; }
    RunningAppCleanupModal* card() const { return card_; }

  private:
    void disableContent();
    void restoreContent();
    void fadeFinished();

    // The host while it is whole: none once it is gone or is being torn down.
    kit::OverlayHost* host() const;

    QPointer<QWidget> host_;
    RunningAppPromptActions actions_;
    QPointer<RunningAppCleanupModal> card_;  // owned here while not presented
    QPointer<kit::AnimatedValue> opacity_;   // the card's
    bool showing_ = false;
    std::vector<QPointer<QWidget>> disabled_;
};

// The entry the window calls: the overlay over `host`, answering through `actions`.
RunningAppGateOverlay* installRunningAppPrompt(kit::OverlayHost* host,
                                               RunningAppPromptActions actions);

}  // namespace brivane::settings
