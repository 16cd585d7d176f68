// The dashboard: the landing page of the sidebar item on show, sliding vertically to the
// next one when the selection changes, in the sidebar's order. The page follows the
// router's selection one main-queue turn later, with the slide's direction already set.
#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "app/core/app_router.h"
#include "app/shell/dashboard_pages.h"
#include "platform/core/signal.h"

namespace brivane::kit {
class PageStack;
}

namespace brivane::shell::ui {

class HeroLinkRegistry;

class DashboardPagerView final : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        // Whether the feature behind an item's page has landed.
        std::function<bool(AppSidebarItem)> isAvailable;
        // The clutter page's title accessory (the scan-scope chooser); none until the
        // clutter screens give one.
        std::function<QWidget*()> makeClutterScopePicker;
        // Where the landing illustrations register for their flight to the scanning pages.
        HeroLinkRegistry* heroLinks = nullptr;
    };

    DashboardPagerView(AppRouter& router, Options options, QWidget* parent = nullptr);

    AppSidebarItem displayedSidebarItem() const { return displayed_; }
    PagerDirection currentPageDirection() const { return direction_; }
    QWidget* currentPage() const;

  private:
    void selectionChanged(AppSidebarItem item);
    void display(AppSidebarItem item);
    QWidget* pageFor(AppSidebarItem item);

    AppRouter& router_;
    Options options_;
    AppSidebarItem known_;
    AppSidebarItem displayed_;
    PagerDirection direction_ = PagerDirection::forward;
    kit::PageStack* stack_;
    std::map<AppSidebarItem, QWidget*> pages_;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::shell::ui
