// The preferences page: a header, the Full Disk Access card, the software-update card
// when there is an updater, and the feedback and contact card with the diagnostics
// export and purge. It draws its view model and forwards clicks; the preview sheet shows
// on an overlay host (its own, over the page, unless the window gives one).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/preferences/preferences_view_model.h"
#include "app/settings/desktop_actions.h"

class QLabel;

namespace brivane {
class Updater;
}

namespace brivane::kit {
class OverlayHost;
}

namespace brivane::platform {
class UserDefaults;
}

namespace brivane::settings {

class IconCircle;
class SelfUpdateSettingsCard;
class TextButton;
class Tier2DiagnosticsPreviewSheet;

struct PreferencesPageServices {
    // No card for software updates without one.
    Updater* updater = nullptr;
    // The clipboard and the file manager are filled in when left empty.
    PreferencesEnvironment environment = {};
    // The save dialog when empty.
    SavePathProvider savePath = {};
    // Where the preview sheet shows; an overlay over the page when null.
    kit::OverlayHost* sheetHost = nullptr;
    // Where the automatic-checks choice is saved; the standard defaults when null.
    platform::UserDefaults* defaults = nullptr;
};

class PreferencesView : public QWidget {
    Q_OBJECT
  public:
    explicit PreferencesView(PreferencesPageServices services = {}, QWidget* parent = nullptr);
    ~PreferencesView() override;

    PreferencesViewModel& viewModel() { return *viewModel_; }
    SelfUpdateSettingsCard* selfUpdateCard() const { return selfUpdateCard_; }
    Tier2DiagnosticsPreviewSheet* sheet() const;
    kit::OverlayHost* sheetHost() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildFullDiskAccessCard();
    QWidget* buildFeedbackCard();
    void refresh();
    void refreshSheet();
    void askWhereToSave();

    PreferencesPageServices services_;
    std::unique_ptr<PreferencesViewModel> viewModel_;
    platform::ScopedConnection changes_;
    QPointer<kit::OverlayHost> sheetHost_;

    IconCircle* accessIcon_ = nullptr;
    QLabel* accessTitle_ = nullptr;
    QLabel* accessDescription_ = nullptr;
    QWidget* accessInstructions_ = nullptr;
    SelfUpdateSettingsCard* selfUpdateCard_ = nullptr;
    TextButton* copyButton_ = nullptr;
    TextButton* reviewButton_ = nullptr;
    TextButton* purgeButton_ = nullptr;
    QLabel* purgeFailure_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QPointer<Tier2DiagnosticsPreviewSheet> sheet_;
};

// The entry the window calls for its preferences page.
QWidget* makePreferencesPage(PreferencesPageServices services, QWidget* parent = nullptr);

}  // namespace brivane::settings
