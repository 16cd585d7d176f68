// The keyboard's way round a screen: Tab from one control onwards until the focus comes
// back to it, and the texts of the buttons it passed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <set>

namespace brivane::testing {

inline std::set<QString> tabRound(QWidget* first, int limit = 80) {
    std::set<QString> seen;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < limit; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr)
            break;
        if (auto* button = qobject_cast<QAbstractButton*>(focus))
            seen.insert(button->text());
        QTest::keyClick(focus, Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            break;
    }
    return seen;
}

}  // namespace brivane::testing
