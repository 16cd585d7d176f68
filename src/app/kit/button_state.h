// How a button shows whether it can be used, alike on every screen: a disabled button is
// drawn at half strength, never shows its pressed face and shows no pointing hand, so it
// cannot pass for one that would act.
#pragma once

class QAbstractButton;

namespace brivane::kit {

inline constexpr double kDisabledButtonOpacity = 0.5;

struct ButtonFace {
    double opacity = 1;    // the whole face's, before the face's own pressed dimming
    bool pressed = false;  // draw the pressed face
    bool operator==(const ButtonFace&) const = default;
};

ButtonFace buttonFace(bool enabled, bool down);
ButtonFace buttonFace(const QAbstractButton& button);

// The pointing hand while `button` is enabled and the arrow while it is not, from now on
// at every change.
void showPointingHandWhileEnabled(QAbstractButton* button);

}  // namespace brivane::kit
