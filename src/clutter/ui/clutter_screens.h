// What the window builds the clutter feature from: its module, its page and the landing's
// scope picker, all over one view model.
#pragma once

#include <QWidget>
#include <memory>

#include "clutter/ui/clutter_feature_module.h"
#include "clutter/ui/clutter_folder_picker.h"

namespace brivane {
class AppRouter;
}
namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::clutter_ui {

struct ClutterPageHost {
    std::shared_ptr<ClutterViewModel> viewModel;
    AppRouter* router = nullptr;
    shell::ui::HeroLinkRegistry* heroLinks = nullptr;
    // The desktop's folder dialog when null.
    std::shared_ptr<FolderPicker> folders;
};

// The pieces of a window (its clutter module, router and hero links) the page needs.
template <class Window>
ClutterPageHost clutterPageHost(Window& window) {
    return {clutterViewModelOf(*window.shellView().modules().clutter), &window.router(),
            &window.heroLinks(), nullptr};
}

// Null without a view model (the window's clutter module is a stand-in).
QWidget* makeClutterPage(const ClutterPageHost& host);
QWidget* makeClutterScopePicker(const ClutterPageHost& host);

}  // namespace brivane::clutter_ui
