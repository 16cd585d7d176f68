// The application's dark appearance, with the kit's focus ring, applied once to the whole
// application.
#pragma once

class QApplication;

namespace brivane::app {

void applyDarkAppearance(QApplication& application);

}  // namespace brivane::app
