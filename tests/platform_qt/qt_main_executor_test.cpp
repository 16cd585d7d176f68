/*
 * Checks that tasks posted to the main queue run in Qt's event loop on the main thread once
 * QtMainExecutor is installed. The executor is process-wide and needs a living application object,
 * so the order is application first, install second, and removal before or with the application's
 * end.
 */
#include "platform/qt/qt_main_executor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "support/main_queue_checks.h"

#include "qt_test_arguments.h"

namespace brivane::platform::qt {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// GoogleTest calls SetUp after the members are built and TearDown before they are destroyed, so
// app exists for as long as the executor is installed.
class QtMainExecutorTest : public ::testing::Test {
  protected:
    void SetUp() override { installQtMainExecutor(); }
    void TearDown() override { setMainExecutor(nullptr); }

    QCoreApplication app{testing::qtArgc, testing::qtArgv};
};

TEST_F(QtMainExecutorTest, WorkFromEightThreadsRunsOnTheMainThreadInOrderPerPoster) {
    ASSERT_NE(std::dynamic_pointer_cast<QtMainExecutor>(mainExecutor()), nullptr);
    testing::expectPostsRunOnTheMainThreadInOrderPerPoster(8, 200, kPatience);
}

TEST_F(QtMainExecutorTest, TasksRunInTheQtEventLoopIncludingThoseQueuedBeforeInstalling) {
    // Takes out the executor that SetUp installed, so that task 1 is queued without it and has to
    // be carried over by the second install.
    setMainExecutor(nullptr);
    std::vector<int> ran;
    mainQueue().async([&] { ran.push_back(1); });
    installQtMainExecutor();
    std::thread([&] {
        mainQueue().async([&] {
            ran.push_back(2);
            QCoreApplication::quit();
        });
    }).join();
    QCoreApplication::exec();  // returns only if the posted task ran inside Qt's loop
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(QtMainExecutorTest, RunUntilTimesOutWhenThePredicateNeverHolds) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runMainQueueUntil([] { return false; }, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

// A plain TEST, as the fixture would already have made an application and the first install could
// not throw.
TEST(QtMainExecutor, NeedsAnApplicationAndStepsAsideWhenItIsDestroyed) {
    EXPECT_THROW(installQtMainExecutor(), std::logic_error);
    {
        QCoreApplication app(testing::qtArgc, testing::qtArgv);
        installQtMainExecutor();
        EXPECT_NE(std::dynamic_pointer_cast<QtMainExecutor>(mainExecutor()), nullptr);
    }
    EXPECT_EQ(std::dynamic_pointer_cast<QtMainExecutor>(mainExecutor()), nullptr);
    bool ran = false;
    // The queue must still be served once Qt's executor is gone.
    mainQueue().async([&] { ran = true; });
    EXPECT_TRUE(runMainQueueUntil([&] { return ran; }, kPatience));
}

}  // namespace
}  // namespace brivane::platform::qt
