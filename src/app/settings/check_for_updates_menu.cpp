/*
 * Builds the application menu and its update item, whose enabled state follows a view model owned
 * by the item. The view model reports when a check can start, and choosing the item goes straight
 * to the updater. The updater is held as a plain pointer, so it must outlive the menu.
 */
#include "app/settings/check_for_updates_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <memory>

#include "app/core/self_updater.h"
#include "app/kit/kit_color.h"
#include "app/preferences/check_for_updates_view_model.h"
#include "platform/text/localization.h"

namespace brivane::settings {

namespace {

// Keeps the item's view model for as long as the item lives.
class CheckForUpdatesAction final : public QAction {
  public:
    CheckForUpdatesAction(Updater* updater, QObject* parent)
        : QAction(kit::qtText(platform::L("self_update.check_for_updates", "Check for Updates...")),
                  parent) {
        setObjectName(QStringLiteral("checkForUpdates"));
        // Returns before a view model or a connection exists, so nothing can later enable the
        // item.
        if (updater == nullptr) {
            setEnabled(false);
            return;
        }
        viewModel_ = std::make_unique<CheckForUpdatesViewModel>(*updater);
        viewModel_->canCheckForUpdatesChanged.connect([this](bool can) { setEnabled(can); });
        // The signal above tells of changes only; the state at the start has to be read once.
        setEnabled(viewModel_->canCheckForUpdates());
        connect(this, &QAction::triggered, this, [updater] { updater->checkForUpdates(); });
    }

  private:
    std::unique_ptr<CheckForUpdatesViewModel> viewModel_;
};

}  // namespace

QAction* addCheckForUpdatesItem(QMenu* menu, Updater* updater) {
    auto* action = new CheckForUpdatesAction(updater, menu);
    menu->addAction(action);
    return action;
}

QMenu* installApplicationMenu(QMenuBar* menuBar, Updater* updater,
                              std::function<void()> showAbout) {
    QMenu* menu = menuBar->addMenu(QStringLiteral("Brivane"));
    menu->addAction(kit::qtText(platform::L("common.about", "About Brivane")), menu,
                    [showAbout = std::move(showAbout)] {
                        // Calling an empty std::function would throw, so without a callback the
                        // item does nothing.
                        if (showAbout) {
                            showAbout();
                        }
                    });
    menu->addSeparator();
    addCheckForUpdatesItem(menu, updater);
    return menu;
}

}  // namespace brivane::settings
