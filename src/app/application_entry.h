// The application's entry: everything main() does, so main() stays one line.
#pragma once

#include <functional>

namespace brivane {
struct JunkCleanupServices;
}

namespace brivane::app {

struct MainWindowServices;

int runApplication(int argc, char** argv);

// The junk module in the window: its view model, made once by the window with the given
// services, behind the shell's interface, and its screens on the junk page.
void plugInJunkCleanup(MainWindowServices& services,
                       std::function<JunkCleanupServices()> makeServices);

}  // namespace brivane::app
