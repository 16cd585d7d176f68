// Smart Care in the window: one scanner, made once by the window, behind the shell's
// session so the hero button, the guide and the dashboard drive it, and its screens on
// the Smart Care page.
#pragma once

#include <functional>
#include <memory>

namespace brivane {
class SmartCareScanner;
}

namespace brivane::app {

struct MainWindowServices;

void plugInSmartCare(MainWindowServices& services,
                     std::function<std::shared_ptr<SmartCareScanner>()> makeScanner);

}  // namespace brivane::app
