// What the tests of the real application entry share: a stand-in for the service manager,
// and the alerts over the window.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/service/service_manager.h"

namespace brivane::app::entry_testing {

// Only a net for a broken build: each wait ends as soon as what it waits for happens.
inline constexpr int kPatienceMs = 20'000;

// Stands in for systemd and pkexec: it records what is asked of it and registers at once.
class RecordingServiceManager final : public platform::ServiceManager {
  public:
    platform::DaemonServiceState status(const platform::DaemonService&) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("status");
        return {registered_ ? platform::DaemonServiceStatus::enabled
                            : platform::DaemonServiceStatus::notRegistered,
                {}};
    }
    void registerDaemon(const platform::DaemonService& service) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("register " + service.plistName);
        registered_ = true;
    }
    void unregisterDaemon(const platform::DaemonService&) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("unregister");
        registered_ = false;
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    bool registered_ = false;
};

// The visible alert over the window whose title starts with `title`.
inline QMessageBox* alertOn(QWidget& window, const QString& title) {
    for (auto* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible() && box->text().startsWith(title)) {
            return box;
        }
    }
    return nullptr;
}

// Waits for start-up's notice of kept files, checks it names each of `kept`, keeps its
// picture under `picture` and answers it; false when it never showed.
inline bool answerKeptFilesNotice(MainWindow& window, const std::vector<std::string>& kept,
                           const std::string& picture) {
    QMessageBox* notice = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (notice = alertOn(window, "Some of Brivane's files could not be read")) !=
                   nullptr;
        },
        kPatienceMs));
    if (notice == nullptr)
        return false;
    for (const std::string& path : kept)
        EXPECT_TRUE(notice->informativeText().contains(QString::fromStdString(path))) << path;
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    painter.drawImage((image.width() - notice->width()) / 2, 120, notice->grab().toImage());
    painter.end();
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((folder / picture).string()));
    notice->buttons().front()->click();
    return true;
}

}  // namespace brivane::app::entry_testing
