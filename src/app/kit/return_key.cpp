#include "app/kit/return_key.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace brivane::kit {

bool clickOnReturn(QAbstractButton& button, const QKeyEvent& event) {
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) ||
        event.modifiers() != Qt::NoModifier || event.isAutoRepeat()) {
        return false;
    }
    button.click();
    return true;
}

}  // namespace brivane::kit
