// The one application object of a screen test executable: made on first use (the set-up
// gives it its look) and closed after the last test, before the process exits, so the
// font machinery it started is closed down too while Qt's own globals still exist.
#pragma once

#include <QApplication>
#include <functional>

namespace brivane::testing {

QApplication& qtApplication(const std::function<void(QApplication&)>& setUp = {});

}  // namespace brivane::testing
