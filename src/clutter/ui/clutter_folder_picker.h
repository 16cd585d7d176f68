// The folder chooser behind "Choose Another Folder...": asks for one folder and answers
// later, without a nested event loop. Tests answer it themselves.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QFileDialog;

namespace brivane::clutter_ui {

class FolderPicker {
  public:
    using Chosen = std::function<void(std::optional<std::string> path)>;
    virtual ~FolderPicker() = default;
    // `chosen` gets the folder picked, or none when the user cancelled.
    virtual void chooseFolder(QWidget* parent, Chosen chosen) = 0;
};

// The desktop's folder dialog: folders only, no hidden ones, no New Folder, starting in
// the home folder whatever scope is selected.
class DialogFolderPicker final : public FolderPicker {
  public:
    void chooseFolder(QWidget* parent, Chosen chosen) override;
    // The dialog while it is open.
    QFileDialog* dialog() const;

  private:
    QPointer<QFileDialog> dialog_;
};

}  // namespace brivane::clutter_ui
