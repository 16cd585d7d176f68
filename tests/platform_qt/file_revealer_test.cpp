/*
 * Tests showing an item in the desktop's file manager, and the fallback of opening the folder that
 * holds it. FileRevealer is given a bus and a folder opener; the tests pass a fake bus whose
 * answers they trigger by hand, no bus, or an address where nothing listens, and record which
 * folders get opened. The last test runs the real background opener against a URL opener that
 * blocks until it is released.
 */
#include "platform/qt/file_revealer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/process/workspace.h"
#include "platform/qt/qt_main_executor.h"
#include "support/temp_dir.h"
#include "qt_test_arguments.h"

namespace brivane::platform::qt {
namespace {

using namespace std::chrono_literals;

// A file manager that answers when the test says so.
class FakeFileManagerBus final : public FileManagerBus {
  public:
    // The answer is stored, not called, which leaves the request open after reveal returns. Both
    // vectors grow together, so pending[i] answers calls[i].
    void showItems(const std::vector<std::string>& fileURLs,
                   std::function<void(bool)> answered) override {
        calls.push_back(fileURLs);
        pending.push_back(std::move(answered));
    }
    std::vector<std::vector<std::string>> calls;
    std::vector<std::function<void(bool)>> pending;
};

class FileRevealerTest : public ::testing::Test {
  protected:
    // The app member already exists when this runs, and TearDown removes the executor before app
    // is destroyed.
    void SetUp() override { installQtMainExecutor(); }
    void TearDown() override { setMainExecutor(nullptr); }

    // The opener captures the fixture itself, so it must not be called after the test has ended.
    FolderOpener recordingOpener() {
        return [this](const std::string& folder) { opened.push_back(folder); };
    }

    QCoreApplication app{testing::qtArgc, testing::qtArgv};
    std::vector<std::string> opened;
};

TEST_F(FileRevealerTest, TheCallGoesOutAndTheCallerReturnsBeforeAnyAnswer) {
    auto bus = std::make_shared<FakeFileManagerBus>();
    const FileRevealer revealer(bus, recordingOpener());
    revealer.reveal("/home/me/My Files/report #1.txt");
    revealer.reveal("/home/me/Pictures/");  // a folder is itself the item to select
    ASSERT_EQ(bus->calls.size(), 2u);
    // The # has to become %23, since a bare one would start a URL fragment and cut off the file
    // name.
    EXPECT_EQ(bus->calls[0],
              std::vector<std::string>{"file:///home/me/My%20Files/report%20%231.txt"});
    EXPECT_EQ(bus->calls[1], std::vector<std::string>{"file:///home/me/Pictures/"});
    EXPECT_TRUE(opened.empty());

    bus->pending[0](true);  // the file manager showed it: nothing more happens
    EXPECT_TRUE(opened.empty());
    bus->pending[1](false);  // it failed: the folder holding the item opens
    // The revealed path was "/home/me/Pictures/": its trailing slash must not count as a level, or
    // the folder itself would open instead of its parent.
    EXPECT_EQ(opened, std::vector<std::string>{"/home/me"});
}

TEST_F(FileRevealerTest, WithoutABusTheFolderOpensAtOnce) {
    const FileRevealer revealer(nullptr, recordingOpener());
    revealer.reveal("/home/me/a.txt");
    EXPECT_EQ(opened, std::vector<std::string>{"/home/me"});
}

TEST_F(FileRevealerTest, ABusNobodyListensOnFailsLaterAndTheFolderOpens) {
    testing::TempDir dir;
    const FileRevealer revealer(fileManagerBusAt("unix:path=" + dir / "no-bus", 200ms),
                                recordingOpener());
    revealer.reveal(dir / "a.txt");
    EXPECT_TRUE(opened.empty());  // the failure is reported from the event loop, not here
    // The 20 seconds are only an upper limit; waiting ends once a folder is recorded.
    ASSERT_TRUE(runMainQueueUntil([&] { return !opened.empty(); }, 20s));
    EXPECT_EQ(opened, std::vector<std::string>{dir.path()});
}

TEST_F(FileRevealerTest, TheFolderOpenerDoesNotWaitForTheDesktop) {
    // Shared with the opener, which may still be returning on its worker after the test.
    struct Desktop {
        std::mutex mutex;
        std::condition_variable changed;
        bool answer = false;
        std::vector<std::string> handed;
    };
    auto desktop = std::make_shared<Desktop>();
    ScopedURLOpener slowDesktop([desktop](const std::string& url) {
        std::unique_lock lock(desktop->mutex);
        desktop->handed.push_back(url);
        desktop->changed.notify_all();
        // Waiting releases the mutex, which lets the test thread take it and read handed while
        // this worker is blocked.
        desktop->changed.wait(lock, [&] { return desktop->answer; });
        return true;
    });
    // If the URL opener ran on this thread, the call would never return, because answer is set
    // only further down.
    backgroundFolderOpener()("/home/me/My Files");  // returns while the desktop still waits
    std::unique_lock lock(desktop->mutex);
    // The predicate also covers a worker that handed over its URL and notified before this wait
    // began.
    ASSERT_TRUE(desktop->changed.wait_for(lock, 20s, [&] { return !desktop->handed.empty(); }));
    EXPECT_EQ(desktop->handed, std::vector<std::string>{"file:///home/me/My%20Files/"});
    desktop->answer = true;
    desktop->changed.notify_all();
}

}  // namespace
}  // namespace brivane::platform::qt
