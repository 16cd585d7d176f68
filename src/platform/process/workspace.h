// Hands a URL to the desktop: a settings pane, a web page or a document opens in the
// application the user's session has for it.
#pragma once

#include <functional>
#include <string>

namespace brivane::platform {

// Returns whether the desktop accepted the URL. Runs xdg-open with the URL as its one
// argument (no shell); an empty URL or one that starts with "-" is refused.
bool openURL(const std::string& url);

// Replaces what openURL does until destroyed, so a test can see the URL without
// starting anything.
class ScopedURLOpener {
  public:
    explicit ScopedURLOpener(std::function<bool(const std::string&)> opener);
    ~ScopedURLOpener();
    ScopedURLOpener(const ScopedURLOpener&) = delete;
    ScopedURLOpener& operator=(const ScopedURLOpener&) = delete;

  private:
    std::function<bool(const std::string&)> previous_;
};

}  // namespace brivane::platform
