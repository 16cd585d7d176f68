/*
 * Delegates to the shared Qt test helper, passing the dark appearance as its setup callback.
 */
#include "app_test_application.h"

#include "app/appearance.h"
#include "support_qt/qt_application.h"

namespace brivane::app::testing {

QApplication& application() {
    return brivane::testing::qtApplication([](QApplication& app) { applyDarkAppearance(app); });
}

}  // namespace brivane::app::testing
