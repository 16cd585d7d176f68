#include "platform/qt/qt_main_executor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <utility>

namespace brivane::platform::qt {
namespace {

using Clock = std::chrono::steady_clock;

// How often runUntil looks at its predicate: it may turn true without a Qt event.
constexpr int predicatePollMilliseconds = 5;

QCoreApplication* requireApplication(const char* what) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        throw std::logic_error(std::string(what) + " needs a QCoreApplication");
    }
    if (!isMainThread()) {
        throw std::logic_error(std::string(what) + " must be called on the main thread");
    }
    return app;
}

}  // namespace

void QtMainExecutor::post(DispatchTask task) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // Queued calls to one object keep their posting order.
    QMetaObject::invokeMethod(
        app, [task = std::move(task)] { detail::runReportingErrors("the main queue", task); },
        Qt::QueuedConnection);
}

bool QtMainExecutor::runUntil(const std::function<bool()>& predicate,
                              std::chrono::nanoseconds timeout) {
    requireApplication("runUntil");
    if (predicate()) {
        return true;
    }
    const auto deadline = detail::deadlineAfter(timeout);
    if (Clock::now() >= deadline) {
        return false;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(predicatePollMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate() || Clock::now() >= deadline) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return predicate();
}

void installQtMainExecutor() {
    auto* app = requireApplication("installQtMainExecutor");
    auto executor = std::make_shared<QtMainExecutor>();
    setMainExecutor(executor);
    // Once the application is gone its event loop runs nothing more; hand the main queue back
    // to the default run loop rather than drop what is posted during shutdown.
    QObject::connect(app, &QObject::destroyed, [weak = std::weak_ptr<MainExecutor>(executor)] {
        if (const auto installed = weak.lock(); installed && installed == mainExecutor()) {
            setMainExecutor(nullptr);
        }
    });
}

}  // namespace brivane::platform::qt
