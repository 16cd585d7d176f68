// The screenshot switch's window chrome: every open window loses its frame, with its
// buttons and title.
#pragma once

namespace brivane::app {

void hideWindowChrome();
// Hands hideWindowChrome to the event loop and returns at once.
void hideWindowChromeSoon();

}  // namespace brivane::app
