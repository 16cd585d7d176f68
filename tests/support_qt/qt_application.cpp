/*
 * Makes the program's one QApplication on the first call, running the caller's set-up only then,
 * and deletes it when the global test environment is torn down after the last test.
 */
#include "support_qt/qt_application.h"

#include <gtest/gtest.h>

namespace brivane::testing {

namespace {

QApplication* theApplication = nullptr;

class ApplicationEnvironment final : public ::testing::Environment {
  public:
    void TearDown() override {
        delete theApplication;
        theApplication = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

QApplication& qtApplication(const std::function<void(QApplication&)>& setUp) {
    // QApplication keeps references to argc and argv, so these must outlive it.
    static int argc = 1;
    static char name[] = "screen_tests";
    static char* argv[] = {name, nullptr};
    if (theApplication == nullptr) {
        theApplication = new QApplication(argc, argv);
        if (setUp) {
            setUp(*theApplication);
        }
    }
    return *theApplication;
}

}  // namespace brivane::testing
