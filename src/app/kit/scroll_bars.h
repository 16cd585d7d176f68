// Thin light scroll bars with no arrows, for scroll areas on the dark panels.
#pragma once

class QWidget;

namespace brivane::kit {

void useDarkScrollBars(QWidget* scrollArea);

}  // namespace brivane::kit
