/*
 * Turns the router's selection into page changes in a stack. A change of selection is noted at
 * once, with its direction, and the page is swapped from a zero timer; known_ is therefore the
 * latest selection and displayed_ the page last put on show, and the two differ in between. Pages
 * are built when first needed and kept for later visits.
 */
#include "app/shell/ui/dashboard_pager_view.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/kit/page_stack.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/ui/feature_dashboard_content_view.h"

namespace brivane::shell::ui {

DashboardPagerView::DashboardPagerView(AppRouter& router, Options options, QWidget* parent)
    : QWidget(parent),
      router_(router),
      options_(std::move(options)),
      known_(router.selectedSidebarItem()),
      displayed_(router.selectedSidebarItem()),
      stack_(new kit::PageStack(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // The first page is only added to the stack, with no transition asked for; displayed_ already
    // names it, so display() would return early for it.
    pageFor(displayed_);
    routerChanges_ = router_.changed.connect([this](AppRouter::Property property) {
        if (property == AppRouter::Property::selectedSidebarItem) {
            selectionChanged(router_.selectedSidebarItem());
        }
    });
}

QWidget* DashboardPagerView::currentPage() const {
    return stack_->currentPage();
}

// Gives the same widget for an item each time, so a page's scope picker is made once, together
// with the page.
QWidget* DashboardPagerView::pageFor(AppSidebarItem item) {
    auto found = pages_.find(item);
    if (found != pages_.end()) {
        return found->second;
    }
    const FeatureDashboardContent content = dashboardContent(item);
    QWidget* accessory = nullptr;
    if (content.hasTitleAccessory && options_.makeClutterScopePicker) {
        accessory = options_.makeClutterScopePicker();
    }
    // Without a callback the page counts as available and carries no note.
    const bool available = !options_.isAvailable || options_.isAvailable(item);
    auto* page = new FeatureDashboardContentView(content, accessory, available, options_.heroLinks);
    page->setObjectName(QStringLiteral("dashboardPage%1").arg(static_cast<int>(item)));
    stack_->addPage(page);
    pages_[item] = page;
    return page;
}

void DashboardPagerView::selectionChanged(AppSidebarItem item) {
    const AppSidebarItem previous = known_;
    known_ = item;
    // Measured from the last selection rather than from displayed_, which may still be waiting for
    // its timer.
    direction_ = pagerDirection(previous, item);
    // The swap comes a turn later, so the direction is in force when the page changes.
    QTimer::singleShot(0, this, [this, item] { display(item); });
}

void DashboardPagerView::display(AppSidebarItem item) {
    // Going back to the item already on show starts no slide.
    if (item == displayed_) {
        return;
    }
    displayed_ = item;
    const auto animation = animations::pagerSpring();
    // The two directions mirror each other: the same spring, with the edges swapped.
    const kit::PageTransition transition =
        direction_ == PagerDirection::forward
            ? kit::PageTransition::moveAndFade(Qt::BottomEdge, Qt::TopEdge, animation)
            : kit::PageTransition::moveAndFade(Qt::TopEdge, Qt::BottomEdge, animation);
    stack_->setCurrentPage(pageFor(item), transition);
}

}  // namespace brivane::shell::ui
