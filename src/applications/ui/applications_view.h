// The Applications page: shows the screen the view model names (nothing while idle,
// scanning, review, the manager, the uninstall progress), moves between them, and owns
// the restart confirmation and the single-app uninstall confirmation, which show over
// any of its screens while the view model asks for them.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <map>

#include "applications/viewmodel/applications_vocabulary.h"
#include "platform/core/signal.h"

namespace brivane {
class AppRouter;
class ApplicationsViewModel;
}  // namespace brivane

namespace brivane::kit {
class PageStack;
}

namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::shell {
class FeatureModule;
}

namespace brivane::apps_ui {

class ApplicationsView : public QWidget {
  public:
    ApplicationsView(ApplicationsViewModel& viewModel, AppRouter& router,
                     shell::ui::HeroLinkRegistry* heroLinks, QWidget* parent = nullptr);

    ApplicationsScreen shownScreen() const { return shown_; }
    QWidget* screenWidget(ApplicationsScreen screen) const;
    kit::PageStack* stack() const { return stack_; }
    QMessageBox* restartAlert() const { return restartAlert_; }
    QMessageBox* singleUninstallAlert() const { return singleAlert_; }

  private:
    void sync();
    QWidget* makeScreen(ApplicationsScreen screen);
    void syncAlerts();
    void confirmRestart();

    ApplicationsViewModel& viewModel_;
    AppRouter& router_;
    shell::ui::HeroLinkRegistry* heroLinks_;
    kit::PageStack* stack_;
    std::map<ApplicationsScreen, QWidget*> screens_;
    ApplicationsScreen shown_ = ApplicationsScreen::idle;
    bool animateChanges_ = true;
    QPointer<QMessageBox> restartAlert_;
    QPointer<QMessageBox> singleAlert_;
    platform::ScopedConnection changed_;
};

// The page for the window's applications module; null when the module is not the
// applications view model's.
QWidget* makeApplicationsPage(shell::FeatureModule& module, AppRouter& router,
                              shell::ui::HeroLinkRegistry* heroLinks);

}  // namespace brivane::apps_ui
