// The clutter page: shows the screen the view model names (scanning, review, the manager
// or the cleanup card; nothing while idle), moves between them, and owns the restart
// confirmation that discards a finished scan.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "clutter/ui/clutter_screen_rules.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

namespace brivane {
class AppRouter;
}
namespace brivane::kit {
class PageStack;
}
namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::clutter_ui {

class ClutterView final : public QWidget {
    Q_OBJECT
  public:
    ClutterView(std::shared_ptr<ClutterViewModel> viewModel, AppRouter& router,
                shell::ui::HeroLinkRegistry* heroLinks, QWidget* parent = nullptr);
    ~ClutterView() override;

    PageChild shownChild() const { return shown_; }
    QWidget* currentScreen() const { return current_; }
    kit::PageStack* stack() const { return stack_; }
    // The restart confirmation while it shows.
    QMessageBox* restartAlert() const { return alert_; }

  private:
    void sync();
    void syncAlert();
    QWidget* makeScreen(PageChild child);

    std::shared_ptr<ClutterViewModel> viewModel_;
    AppRouter& router_;
    shell::ui::HeroLinkRegistry* heroLinks_;
    kit::PageStack* stack_;
    PageChild shown_ = PageChild::none;
    QPointer<QWidget> current_;
    QPointer<QMessageBox> alert_;
    platform::ScopedConnection connection_;
};

}  // namespace brivane::clutter_ui
