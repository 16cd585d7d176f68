/*
 * Builds the software-update card once, in the constructor, and from then on only reacts to
 * signals. Availability flows inward: the view model's change signal reaches followCanCheck, which
 * enables or dims the check button. User input flows outward: a click goes straight to the
 * updater, and a toggle goes to setAutomaticUpdateChecks with both the updater and the defaults.
 * The card owns the view model but only borrows the updater and the defaults, so both have to
 * outlive it.
 */
#include "app/settings/self_update_settings_card.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/core/self_updater.h"
#include "app/kit/kit_color.h"
#include "app/kit/pill_button.h"
#include "app/preferences/app_version.h"
#include "app/preferences/automatic_update_checks.h"
#include "app/preferences/check_for_updates_view_model.h"
#include "app/settings/settings_widgets.h"
#include "platform/plist/user_defaults.h"
#include "platform/text/localization.h"

namespace brivane::settings {

namespace {

QString cardText(std::string_view key, std::string_view english) {
    return kit::qtText(platform::L(key, english));
}

}  // namespace

// A null `defaults` is replaced by the standard store here, which is why the toggle handler can
// dereference defaults_ without a check.
SelfUpdateSettingsCard::SelfUpdateSettingsCard(std::unique_ptr<CheckForUpdatesViewModel> viewModel,
                                               Updater& updater, bool autoCheck,
                                               platform::UserDefaults* defaults, QWidget* parent)
    : kit::GlassCard(16, parent),
      viewModel_(std::move(viewModel)),
      updater_(updater),
      defaults_(defaults != nullptr ? defaults : &platform::UserDefaults::standard()) {
    setObjectName(QStringLiteral("selfUpdateSettingsCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(16);
    header->addWidget(new IconCircle("arrow.triangle.2.circlepath", primaryTextColor(), this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    texts->addWidget(textLabel(cardText("commerce.preferences.update.title", "Software Update"), 18,
                               FontWeight::semibold, primaryTextColor(), this));
    QLabel* version =
        textLabel(cardText("commerce.preferences.update.current_version_label", "Current version") +
                      " " + kit::qtText(appVersionText()),
                  13, FontWeight::medium, secondaryTextColor(), this, FontDesign::rounded);
    version->setObjectName(QStringLiteral("currentVersion"));
    texts->addWidget(version);
    header->addLayout(texts);
    header->addStretch(1);
    checkButton_ = new kit::PillButton(
        "arrow.down.circle.fill",
        cardText("commerce.preferences.update.check_now", "Check for Updates"), this);
    checkButton_->setObjectName(QStringLiteral("checkNow"));
    // The button takes ownership of the effect. It has to be installed before followCanCheck first
    // runs at the end of this constructor, because that method fetches it back and uses it
    // unchecked.
    checkButton_->setGraphicsEffect(new QGraphicsOpacityEffect(checkButton_));
    connect(checkButton_, &QAbstractButton::clicked, this, [this] { updater_.checkForUpdates(); });
    header->addWidget(checkButton_);
    column->addLayout(header);

    autoCheck_ = new ToggleSwitch(
        cardText("commerce.preferences.update.auto_check", "Automatically check for updates"),
        vividPurpleColor(), this);
    autoCheck_->setObjectName(QStringLiteral("autoCheck"));
    autoCheck_->setChecked(autoCheck);
    // Connected after seeding, so showing the card writes nothing.
    connect(autoCheck_, &QAbstractButton::toggled, this,
            [this](bool on) { setAutomaticUpdateChecks(updater_, on, *defaults_); });
    column->addWidget(autoCheck_);

    viewModel_->canCheckForUpdatesChanged.connect([this](bool can) { followCanCheck(can); });
    // Sets the button's starting look from the current value, without waiting for the first
    // change.
    followCanCheck(viewModel_->canCheckForUpdates());
}

// Defined here because the header only forward-declares the view model, and unique_ptr needs the
// complete type to delete it.
SelfUpdateSettingsCard::~SelfUpdateSettingsCard() = default;

// The cast relies on the opacity effect set in the constructor; giving the button another kind of
// effect, or none, would break it.
void SelfUpdateSettingsCard::followCanCheck(bool canCheck) {
    checkButton_->setEnabled(canCheck);
    static_cast<QGraphicsOpacityEffect*>(checkButton_->graphicsEffect())
        ->setOpacity(canCheck ? 1.0 : 0.5);
}

}  // namespace brivane::settings
