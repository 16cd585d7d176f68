/*
 * Builds the page and the scope picker over the host's shared view model; both are made without a
 * parent, so the caller has to take ownership.
 */
#include "clutter/ui/clutter_screens.h"

#include "clutter/ui/clutter_scope_picker.h"
#include "clutter/ui/clutter_view.h"

namespace brivane::clutter_ui {

QWidget* makeClutterPage(const ClutterPageHost& host) {
    // The page holds the router by reference, so it needs one.
    if (host.viewModel == nullptr || host.router == nullptr)
        return nullptr;
    return new ClutterView(host.viewModel, *host.router, host.heroLinks);
}

QWidget* makeClutterScopePicker(const ClutterPageHost& host) {
    if (host.viewModel == nullptr)
        return nullptr;
    auto folders = host.folders ? host.folders : std::make_shared<DialogFolderPicker>();
    return new ClutterScopePicker(host.viewModel, std::move(folders));
}

}  // namespace brivane::clutter_ui
