// The product's window on a fixture home, page by page: the landing pages, the preferences
// and each feature's review and manager after a real scan of the home. The keyboard's way
// round each page reaches every button that shows; the shell's own controls must all be
// reached, and what a feature's screen leaves out is listed for its owner.
#include <QAbstractButton>
#include <iostream>
#include <set>
#include <string>

#include "app/pages/product_window_pages.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "support_qt/tab_round.h"

namespace brivane::app {
namespace {

using pages::saveArtifact;
using pages::settle;

// The shell's own widgets, as opposed to a feature's screens.
bool isShells(const QWidget* widget) {
    const std::string name = widget->metaObject()->className();
    return name.starts_with("brivane::shell::") || name.starts_with("brivane::settings::");
}

std::string describe(const QAbstractButton* button) {
    std::string text = button->metaObject()->className();
    if (!button->objectName().isEmpty()) {
        text += " #" + button->objectName().toStdString();
    }
    if (!button->text().isEmpty()) {
        text += " \"" + button->text().toStdString() + "\"";
    } else if (!button->accessibleName().isEmpty()) {
        text += " [" + button->accessibleName().toStdString() + "]";
    } else if (!button->toolTip().isEmpty()) {
        text += " (" + button->toolTip().toStdString() + ")";
    }
    return text;
}

class PageTabOrder : public pages::ProductWindowPages {
  protected:
    // The keyboard's round from the first sidebar item; every button shown is on it, or is
    // listed when it belongs to a feature.
    void checkRound(const std::string& page) {
        SCOPED_TRACE(page);
        saveArtifact(*window->centralWidget(), page);
        QWidget* first = window->sidebar()->button(AppSidebarItem::smartCare);
        const std::set<QWidget*> round = brivane::testing::tabRoundWidgets(first, 600);
        int shown = 0;
        std::set<std::string> missed;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled()) {
                continue;
            }
            ++shown;
            if (round.contains(button)) {
                continue;
            }
            if (isShells(button)) {
                ADD_FAILURE() << "not reached: " << describe(button);
            }
            missed.insert(describe(button));
        }
        // Anything else that takes a click: it should be a Tab stop too.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(widget) != nullptr || !widget->isVisible() ||
                !widget->isEnabled() || !widget->testAttribute(Qt::WA_SetCursor) ||
                widget->cursor().shape() != Qt::PointingHandCursor) {
                continue;
            }
            bool reached = false;
            for (QWidget* up = widget; up != nullptr && !reached; up = up->parentWidget()) {
                reached = round.contains(up);
            }
            if (reached) {
                continue;
            }
            if (isShells(widget)) {
                ADD_FAILURE() << "clickable, not reached: " << widget->metaObject()->className();
            }
            missed.insert(std::string("(clickable) ") + widget->metaObject()->className() +
                          (widget->objectName().isEmpty()
                               ? std::string()
                               : " #" + widget->objectName().toStdString()));
        }
        EXPECT_TRUE(round.contains(window->heroButton()) || !window->heroButton()->isVisible());
        // A picture with the ring on one of the page's own controls.
        for (QWidget* widget : round) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (button != nullptr && !isShells(button) && button->isVisible()) {
                button->setFocus(Qt::TabFocusReason);
                settle();
                saveArtifact(*window->centralWidget(), page + " focused");
                break;
            }
        }
        std::cout << "[tab order] " << page << ": " << shown << " buttons shown, " << missed.size()
                  << " not reached\n";
        for (const std::string& button : missed) {
            std::cout << "[tab order]     " << button << "\n";
        }
    }
};

TEST_F(PageTabOrder, TheLandingPagesAndThePreferences) {
    for (const auto& [item, name] : {std::pair{AppSidebarItem::smartCare, "smart care landing"},
                                     {AppSidebarItem::systemJunk, "junk landing"},
                                     {AppSidebarItem::performance, "performance landing"},
                                     {AppSidebarItem::applications, "applications landing"},
                                     {AppSidebarItem::clutter, "clutter landing"}}) {
        show(item, AppState::dashboard);
        checkRound(name);
    }
    show(AppSidebarItem::preferences, AppState::preferences);
    checkRound("preferences");
}

TEST_F(PageTabOrder, JunkReviewAndManager) {
    junkReviewAndManager([this](const std::string& page) { checkRound(page); });
}

TEST_F(PageTabOrder, PerformanceReviewAndManager) {
    performanceReviewAndManager([this](const std::string& page) { checkRound(page); });
}

TEST_F(PageTabOrder, ApplicationsReviewAndManager) {
    applicationsReviewAndManager([this](const std::string& page) { checkRound(page); });
}

TEST_F(PageTabOrder, ClutterReviewAndManager) {
    clutterReviewAndManager([this](const std::string& page) { checkRound(page); });
}

}  // namespace
}  // namespace brivane::app
