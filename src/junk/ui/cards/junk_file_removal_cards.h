// The modal cards of a junk-file removal: the confirmation with its method and safety
// lines, the progress with its bar, and the result with its counts, released space and
// the first failure and protection. Each is built from plain values and callbacks and
// keeps no state; the presenter decides when it shows, on the window's overlay host
// inside the junk modal frame (`junkModalCard`).
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "app/kit/overlay_host.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"

class QBoxLayout;

namespace brivane::junk::ui {

class JunkButton;

// The panel content of a card: a fixed width, its buttons named for tests, and the keys'
// actions for the overlay host (Escape dismisses; Return presses the default button).
class JunkCardContent : public QWidget {
    Q_OBJECT
  public:
    explicit JunkCardContent(int width, QWidget* parent = nullptr);
    JunkButton* dismissButton() const { return dismiss_; }
    JunkButton* actionButton() const { return action_; }
    const kit::CardActions& actions() const { return actions_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The result cards' row: Close leading (also Return and Escape), Rescan trailing.
    void addCloseAndRescan(QBoxLayout* column, std::function<void()> onClose,
                           std::function<void()> onRescan);

    JunkButton* dismiss_ = nullptr;
    JunkButton* action_ = nullptr;
    kit::CardActions actions_;
};

class JunkFileRemovalConfirmationCard : public JunkCardContent {
    Q_OBJECT
  public:
    // Return gives Cancel: confirming removes for good and takes a click or Space. In a
    // dry run it says that nothing will be deleted.
    JunkFileRemovalConfirmationCard(JunkCleanupManagerCategory category,
                                    const std::vector<JunkFileRemovalTarget>& targets, bool dryRun,
                                    std::function<void()> onCancel, std::function<void()> onConfirm,
                                    QWidget* parent = nullptr);
};

class JunkFileRemovalProgressCard : public JunkCardContent {
    Q_OBJECT
  public:
    JunkFileRemovalProgressCard(JunkCleanupManagerCategory category, int total, int completed,
                                const QString& activeName, QWidget* parent = nullptr);
};

class JunkFileRemovalResultCard : public JunkCardContent {
    Q_OBJECT
  public:
    JunkFileRemovalResultCard(const JunkFileRemovalReport& report, bool dryRun,
                              std::function<void()> onClose, std::function<void()> onRescan,
                              QWidget* parent = nullptr);
};

// The frame around a card's content, shown on `host` with the content's key actions; it
// comes in scaling from 0.98 and fading in.
QWidget* presentJunkCard(kit::OverlayHost& host, JunkCardContent* content, int z);
// Sends a presented frame out the same way, then off the host and deleted.
void dismissJunkCard(kit::OverlayHost* host, QWidget* frame);

}  // namespace brivane::junk::ui
