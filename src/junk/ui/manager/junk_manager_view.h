// The junk manager: a header with Back, the cleanup diagnostics entry, search and sort;
// the category rail (when the host shows it), the node list and the file table; the
// footer with the selection's counts and the Remove (or the host's completion) button;
// and over it all the one card of the removals and, above that, the confirmation before
// a select-all takes personal data. The junk page shows it for its manager screen, the
// Smart Care junk detail embeds it with its own close action and completion title.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "junk/viewmodel/junk_manager_controller.h"
#include "platform/core/signal.h"

class QLabel;

namespace brivane::kit {
class ManagerMenuButton;
class ManagerSearchField;
class OverlayHost;
}  // namespace brivane::kit

namespace brivane::junk::ui {

class JunkButton;
class JunkCardContent;
class JunkHeaderButton;
class JunkManagerLeftPane;
class JunkManagerMiddlePane;
class JunkManagerRightPane;

class JunkCleanupManagerView : public QWidget {
    Q_OBJECT
  public:
    // `perform` runs an action inside its animation (the junk page's, to move its pages
    // by it); without one the action runs plainly.
    JunkCleanupManagerView(std::shared_ptr<JunkCleanupViewModel> model, JunkManagerOptions options,
                           JunkManagerController::Perform perform = {}, QWidget* parent = nullptr);
    ~JunkCleanupManagerView() override;

    // Brings everything in line with the view model (its category, states and counts).
    void sync();

    JunkManagerController& controller() const { return *controller_; }
    JunkHeaderButton* backButton() const { return back_; }
    JunkHeaderButton* diagnosticsButton() const { return diagnostics_; }
    kit::ManagerSearchField* searchField() const { return search_; }
    kit::ManagerMenuButton* sortMenu() const { return sortMenu_; }
    JunkManagerLeftPane* rail() const { return rail_; }
    JunkManagerMiddlePane* nodeList() const { return middle_; }
    JunkManagerRightPane* fileTable() const { return right_; }
    JunkButton* footerButton() const { return footerButton_; }
    QLabel* selectedLabel() const { return selected_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* trashLabel() const { return trash_; }
    kit::OverlayHost* overlays() const { return overlays_; }
    // The card shown (content), null for none; the risky card above it.
    JunkCardContent* card() const;
    JunkCardContent* lowerCard(int layer) const;
    JunkCardContent* riskyCard() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Shown {
        QPointer<QWidget> frame;
        QPointer<JunkCardContent> content;
    };
    void refresh();
    void refreshFooter();
    void refreshSelection();
    void syncCards();
    void showCard(Shown& slot, JunkCardContent* content, int z, bool animated = true);
    void hideCard(Shown& slot);
    JunkCardContent* makeCard(const JunkManagerOverlay& overlay);

    std::shared_ptr<JunkCleanupViewModel> model_;
    std::unique_ptr<JunkManagerController> controller_;
    std::vector<platform::ScopedConnection> connections_;
    bool selectionRefreshPending_ = false;

    JunkHeaderButton* back_ = nullptr;
    JunkHeaderButton* diagnostics_ = nullptr;
    kit::ManagerSearchField* search_ = nullptr;
    kit::ManagerMenuButton* sortMenu_ = nullptr;
    QWidget* paneRow_ = nullptr;
    JunkManagerLeftPane* rail_ = nullptr;
    JunkManagerMiddlePane* middle_ = nullptr;
    JunkManagerRightPane* right_ = nullptr;
    QLabel* selected_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* trash_ = nullptr;
    JunkButton* footerButton_ = nullptr;
    kit::OverlayHost* overlays_ = nullptr;

    std::string cardKey_;
    Shown card_;
    std::string lowerKeys_[2];
    Shown lower_[2];
    bool riskyShown_ = false;
    Shown risky_;
};

}  // namespace brivane::junk::ui
