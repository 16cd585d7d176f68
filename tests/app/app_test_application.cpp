#include "app_test_application.h"

#include <gtest/gtest.h>

#include "app/appearance.h"

namespace brivane::app::testing {

namespace {

QApplication* theApplication = nullptr;

// Closes the application after the last test, before the process exits: the font
// machinery it started is closed down with it, and Qt's own globals are still there.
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

QApplication& application() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (theApplication == nullptr) {
        theApplication = new QApplication(argc, argv);
        applyDarkAppearance(*theApplication);
    }
    return *theApplication;
}

}  // namespace brivane::app::testing
