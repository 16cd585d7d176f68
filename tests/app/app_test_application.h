// The one application object of the window tests, with the application's dark look.
#pragma once

#include <QApplication>

namespace brivane::app::testing {

QApplication& application();

}  // namespace brivane::app::testing
