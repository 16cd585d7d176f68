#include "app/application_entry.h"

#include <QApplication>
#include <cstdio>

#include "app/appearance.h"
#include "app/main_window.h"
#include "platform/core/process_arguments.h"
#include "platform/qt/qt_image_decoder.h"
#include "platform/qt/qt_main_executor.h"
#include "scan/execution_mode.h"

namespace brivane::app {

int runApplication(int argc, char** argv) {
    // Status lines must appear as they are written, also when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::setProcessArguments(argc, argv);
    // Fix the dry-run switch before any worker thread can ask for it.
    (void)processExecutionMode();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brivane"));
    QApplication::setOrganizationDomain(QStringLiteral("brivane.com"));
    platform::qt::installQtMainExecutor();
    // The clutter scan and its screens decode images through the platform interface.
    platform::qt::installQtImageDecoder();
    applyDarkAppearance(application);

    MainWindow window;
    window.show();
    return application.exec();
}

}  // namespace brivane::app
