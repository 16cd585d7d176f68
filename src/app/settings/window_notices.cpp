/*
 * Turns the outcome of an update check into an alert over the window, and shows the start-up
 * notice as a one-button alert. installUpdateCheckNotices() creates a child object of the window
 * that subscribes to the updater. An outcome that yields a notice closes the alert still open from
 * an earlier check and opens its own. The index of the chosen button then decides whether the
 * release page is opened.
 */
#include "app/settings/window_notices.h"

#include <QMessageBox>
#include <QPointer>

#include "app/core/self_updater.h"
#include "app/core/startup_notices.h"
#include "app/kit/alert.h"
#include "platform/core/signal.h"
#include "platform/process/workspace.h"
#include "platform/text/localization.h"

namespace brivane::settings {

namespace {

class UpdateCheckNotices final : public QObject {
  public:
    UpdateCheckNotices(QWidget* window, Updater& updater, std::string runningVersion,
                       std::function<bool(const std::string&)> openURL)
        : QObject(window),
          window_(window),
          runningVersion_(std::move(runningVersion)),
          openURL_(std::move(openURL)) {
        if (!openURL_) {
            openURL_ = [](const std::string& url) { return platform::openURL(url); };
        }
        subscription_ = updater.checkFinished.connect(
            [this](const UpdateCheckOutcome& outcome) { show(outcome); });
    }

  private:
    void show(const UpdateCheckOutcome& outcome) {
        const auto notice = updateCheckNotice(outcome, runningVersion_);
        // An outcome with nothing to say leaves an alert that is already open untouched.
        if (!notice) {
            return;
        }
        if (alert_ != nullptr) {
            alert_->close();
        }
        kit::AlertSpec spec{notice->title, notice->message, {}};
        if (notice->pageToOpen) {
            spec.buttons = {
                {platform::L("self_update.notice.view_notes", "View Release Notes"),
                 kit::AlertButton::Role::standard, true},
                {platform::L("self_update.notice.later", "Later"), kit::AlertButton::Role::cancel}};
        } else {
            spec.buttons = {{platform::L("common.ok", "OK")}};
        }
        // The callback holds its own copies of the opener and the page, so it uses nothing of this
        // object when it runs.
        alert_ =
            kit::openAlert(window_, spec, [open = openURL_, page = notice->pageToOpen](int chosen) {
                // Index 0 is also the lone OK button, so the page must be tested as well.
                if (chosen == 0 && page) {
                    open(*page);
                }
            });
    }

    QWidget* window_;
    std::string runningVersion_;
    std::function<bool(const std::string&)> openURL_;
    QPointer<QMessageBox> alert_;
    // Declared last and so destroyed first, while the members that show() uses still exist.
    platform::ScopedConnection subscription_;
};

}  // namespace

QMessageBox* showStartupNotice(QWidget* window, const StartupNotice& notice) {
    return kit::openAlert(window,
                          {notice.title, notice.message, {{platform::L("common.ok", "OK")}}}, {});
}

void installUpdateCheckNotices(QWidget* window, Updater& updater, std::string runningVersion,
                               std::function<bool(const std::string&)> openURL) {
    // The window, as QObject parent, deletes this object, so the pointer is not kept.
    new UpdateCheckNotices(window, updater, std::move(runningVersion), std::move(openURL));
}

}  // namespace brivane::settings
