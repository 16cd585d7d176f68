// The clutter manager: one category of the last report to filter, search, sort, focus,
// select and remove. One rounded glass card: the top bar (Back, search, sort), the
// partial-result banner of a truncated scan, the note of folders the scan could not read,
// the category rail (when the host wants it) beside the panes (filter pane and table, or
// group pane and inspect pane), and the action bar with the selection and the primary
// button. The Smart Care detail embeds it with its own close action, no rail and a
// completion title: the primary button then only closes.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/animation.h"
#include "clutter/viewmodel/clutter_manager.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

class QGraphicsOpacityEffect;
class QMenu;

namespace brivane::kit {
class AnimatedValue;
class ManagerActionBar;
class ManagerCategoryRail;
class ManagerMenuButton;
class ManagerSearchField;
class ManagerTopBar;
}  // namespace brivane::kit

namespace brivane::clutter_ui {

class ClutterFileTablePane;
class ClutterManagerFilterPane;
class ClutterGroupPane;
class ClutterFileInspectPane;
class ClutterPartialResultBanner;
class ClutterUnreadableFoldersBanner;

class ClutterManagerView final : public QWidget {
    Q_OBJECT
  public:
    // The Clutter root passes the view model's managerCategory, no close action, the rail
    // and no completion title.
    ClutterManagerView(std::shared_ptr<ClutterViewModel> viewModel, ClutterManagerCategory category,
                       std::function<void()> onClose = {}, bool showsCategoryRail = true,
                       std::optional<std::string> completionTitle = std::nullopt,
                       QWidget* parent = nullptr);
    ~ClutterManagerView() override;

    ClutterManager& manager() { return *manager_; }
    // Local choices the user makes, as the controls make them (with their motions).
    void selectCategory(ClutterManagerCategory category);
    void selectFilter(ClutterManagerFilter filter);
    void close();

    kit::ManagerTopBar* topBar() const { return topBar_; }
    QAbstractButton* backButton() const;
    kit::ManagerSearchField* searchField() const { return search_; }
    kit::ManagerMenuButton* sortMenu() const { return sort_; }
    QMenu* sortEntries() const { return sortEntries_; }
    kit::ManagerCategoryRail* categoryRail() const { return rail_; }
    ClutterPartialResultBanner* banner() const { return banner_; }
    ClutterUnreadableFoldersBanner* unreadableBanner() const { return unreadable_; }
    ClutterManagerFilterPane* filterPane() const { return filterPane_; }
    ClutterFileTablePane* tablePane() const { return tablePane_; }
    ClutterGroupPane* groupPane() const { return groupPane_; }
    ClutterFileInspectPane* inspectPane() const { return inspectPane_; }
    kit::ManagerActionBar* actionBar() const { return actionBar_; }
    QAbstractButton* primaryButton() const { return primary_; }
    // The panes' fade after a filter or category change (1 at rest).
    double panesOpacity() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh(ClutterManager::Change change);
    void fillSortMenu();
    void fadePanes(const Animation& animation);

    std::shared_ptr<ClutterViewModel> viewModel_;
    std::function<void()> onClose_;
    bool showsCategoryRail_;
    std::unique_ptr<ClutterManager> manager_;
    kit::ManagerTopBar* topBar_ = nullptr;
    kit::ManagerSearchField* search_ = nullptr;
    kit::ManagerMenuButton* sort_ = nullptr;
    QMenu* sortEntries_ = nullptr;
    ClutterPartialResultBanner* banner_ = nullptr;
    ClutterUnreadableFoldersBanner* unreadable_ = nullptr;
    kit::ManagerCategoryRail* rail_ = nullptr;
    QWidget* railLine_ = nullptr;
    QWidget* panes_ = nullptr;
    QWidget* listPanes_ = nullptr;
    QWidget* groupPanes_ = nullptr;
    ClutterManagerFilterPane* filterPane_ = nullptr;
    ClutterFileTablePane* tablePane_ = nullptr;
    ClutterGroupPane* groupPane_ = nullptr;
    ClutterFileInspectPane* inspectPane_ = nullptr;
    kit::ManagerActionBar* actionBar_ = nullptr;
    QAbstractButton* primary_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    kit::AnimatedValue* fadeValue_ = nullptr;
    platform::ScopedConnection connection_;
};

}  // namespace brivane::clutter_ui
