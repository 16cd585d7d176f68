// The one application window. Its root content holds the page stack (today the dashboard
// frame; the application shell comes in its place), the overlay host above it and the
// launch focus clearer; each appearance runs the root view's start: the screenshot
// switch's chrome hiding, or the Trash watcher and the helper bootstrap.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app_router.h"
#include "app/core/helper_bootstrap.h"
#include "app/core/self_updater.h"

namespace brivane::kit {
class OverlayHost;
class PageStack;
}  // namespace brivane::kit

namespace brivane::app {

inline constexpr int kDefaultWindowWidth = 1320;
inline constexpr int kDefaultWindowHeight = 820;
inline constexpr int kMinimumContentWidth = 1200;
inline constexpr int kMinimumContentHeight = 740;

// Every member has a default, so callers name only what they give.
struct MainWindowServices {
    // The process arguments; read from the process when empty.
    std::vector<std::string> arguments = {};
    // Shared by every window; made here when none is given.
    std::shared_ptr<AppRouter> router = {};
    Updater* updater = nullptr;
    std::function<void()> startTrashWatcher = {};
    std::shared_ptr<HelperBootstrap> helperBootstrap = {};
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(MainWindowServices services = {}, QWidget* parent = nullptr);

    AppRouter& router() const { return *services_.router; }
    kit::PageStack* pages() const { return pages_; }
    kit::OverlayHost* overlays() const { return overlays_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildMenus();
    void onRootAppear();

    MainWindowServices services_;
    kit::PageStack* pages_ = nullptr;
    kit::OverlayHost* overlays_ = nullptr;
};

}  // namespace brivane::app
