#include "app/main_window.h"

#include <QAction>
#include <QMenuBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/launch_options.h"
#include "app/dashboard_frame.h"
#include "app/kit/alert.h"
#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/launch_focus_clearer.h"
#include "app/window_chrome.h"
#include "platform/core/process_arguments.h"
#include "platform/text/localization.h"

namespace brivane::app {

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
    if (services_.arguments.empty()) {
        services_.arguments = platform::processArguments();
    }
    if (!services_.router) {
        services_.router = std::make_shared<AppRouter>(services_.arguments);
    }
    setWindowTitle(QStringLiteral("Brivane"));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("mainContent"));
    content->setMinimumSize(kMinimumContentWidth, kMinimumContentHeight);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new kit::PageStack(content);
    pages_->addPage(new DashboardFrame(*services_.router));
    layout->addWidget(pages_);
    overlays_ = new kit::OverlayHost(content);
    new LaunchFocusClearer(content);
    setCentralWidget(content);

    buildMenus();
    resize(kDefaultWindowWidth, kDefaultWindowHeight);
}

void MainWindow::buildMenus() {
    auto* menu = menuBar()->addMenu(QStringLiteral("Brivane"));
    menu->addAction(QStringLiteral("About Brivane"), this, [this] {
        kit::openAlert(this, {"Brivane", "A maintenance utility.", {{"OK"}}}, {});
    });
    auto* check = menu->addAction(QString::fromStdString(
        platform::L("self_update.check_for_updates", "Check for Updates...")));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    Updater* updater = services_.updater;
    check->setEnabled(updater != nullptr && updater->canCheckForUpdates());
    if (updater != nullptr) {
        connect(check, &QAction::triggered, this, [updater] { updater->checkForUpdates(); });
        // The connection lives as long as the action; the updater outlives the window.
        auto connection = updater->canCheckForUpdatesChanged.connect(
            [check = QPointer<QAction>(check)](bool can) {
                if (check != nullptr) {
                    check->setEnabled(can);
                }
            });
        connect(check, &QObject::destroyed, [connection]() mutable { connection.disconnect(); });
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        onRootAppear();
    }
}

void MainWindow::onRootAppear() {
    if (hasLaunchOption(services_.arguments, kWebsiteScreenshotOption)) {
        hideWindowChromeSoon();
        return;
    }
    if (services_.startTrashWatcher) {
        services_.startTrashWatcher();
    }
    if (services_.helperBootstrap) {
        services_.helperBootstrap->start();
    }
}

}  // namespace brivane::app
