// The keyboard's way round a screen: Tab from one control onwards until the focus comes
// back to it, and the texts of the buttons it passed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <set>

namespace brivane::testing {

// The widgets themselves, for controls without a text (a close cross, a switch).
inline std::set<QWidget*> tabRoundWidgets(QWidget* first, int limit = 80) {
    std::set<QWidget*> seen;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < limit; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr)
            break;
        seen.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            break;
    }
    return seen;
}

inline std::set<QString> tabRound(QWidget* first, int limit = 80) {
    std::set<QString> seen;
    for (QWidget* widget : tabRoundWidgets(first, limit))
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            seen.insert(button->text());
    return seen;
}

}  // namespace brivane::testing
