// The clutter landing's scope chooser: a capsule with the chosen folder's symbol and
// name that opens a menu of the preset folders and "Choose Another Folder...". It only
// writes the view model's scope; it never starts a scan.
#pragma once

#include <QMenu>
#include <QToolButton>
#include <memory>

#include "clutter/ui/clutter_folder_picker.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

namespace brivane::clutter_ui {

class ClutterScopePicker final : public QToolButton {
    Q_OBJECT
  public:
    ClutterScopePicker(std::shared_ptr<ClutterViewModel> viewModel,
                       std::shared_ptr<FolderPicker> folders, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QMenu* scopeMenu() const { return menu_; }
    // Shows the menu below the capsule (what a click or Space does).
    void openMenu();
    // What the menu's last item runs, after the menu has closed.
    void chooseOtherFolder();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuildMenu();

    std::shared_ptr<ClutterViewModel> viewModel_;
    std::shared_ptr<FolderPicker> folders_;
    QMenu* menu_;
    platform::ScopedConnection connection_;
};

// A symbol drawn as a menu icon.
QIcon symbolIcon(std::string_view symbol, const QColor& color);

}  // namespace brivane::clutter_ui
