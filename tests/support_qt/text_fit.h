// Walks a shown screen and names every text whose box is cut or lies over another
// control: a label beyond its parent or an ancestor (scrolling viewports aside), a
// wrapping text shorter than the height it needs at its width, a one-line label narrower
// than its text, an elided label without the whole text in its tooltip, and a label
// overlapping a visible sibling (but a backdrop under the whole of it).
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

namespace brivane::testing {

inline std::string describeWidget(const QWidget* widget) {
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        name += " '" + widget->objectName().toStdString() + "'";
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        name += " \"" + label->text().left(40).toStdString() + "\"";
    return name;
}

// Whether `widget` is a scroll area's viewport: what it clips it clips by design.
inline bool isScrollViewport(const QWidget* widget) {
    const auto* area = widget->parentWidget() != nullptr
                           ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget())
                           : nullptr;
    return area != nullptr && area->viewport() == widget;
}

// The faults found under `root`, one line each; empty when every text fits.
inline std::vector<std::string> textFitFaults(QWidget* root) {
    std::vector<std::string> faults;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A window of its own (a tooltip, a menu) is not laid out in the screen.
        if (!widget->isVisibleTo(root) || widget->width() <= 0 || widget->height() <= 0 ||
            (widget != root && widget->isWindow()))
            continue;
        auto* label = qobject_cast<QLabel*>(widget);
        const bool leafText =
            (label != nullptr && !label->text().isEmpty()) ||
            (label == nullptr && widget->hasHeightForWidth() && widget->layout() == nullptr &&
             widget->findChildren<QWidget*>().isEmpty());
        if (!leafText)
            continue;
        const std::string name = describeWidget(widget);
        // Within every ancestor up to the root, stopping at a scrolling viewport.
        QRect box = widget->rect();
        QWidget* at = widget;
        while (at != root && at->parentWidget() != nullptr && !isScrollViewport(at)) {
            box.translate(at->pos());
            at = at->parentWidget();
            if (!at->rect().adjusted(-1, -1, 1, 1).contains(box)) {
                faults.push_back(name + " is cut by " + describeWidget(at));
                break;
            }
        }
        if (widget->hasHeightForWidth() || (label != nullptr && label->wordWrap())) {
            const int needed = widget->heightForWidth(widget->width());
            if (needed > widget->height() + 1)
                faults.push_back(name + " needs " + std::to_string(needed) + " high, has " +
                                 std::to_string(widget->height()));
        } else if (label != nullptr) {
            const int tall = label->sizeHint().height();
            if (tall > label->height() + 1 && !label->hasScaledContents())
                faults.push_back(name + " needs " + std::to_string(tall) + " high, has " +
                                 std::to_string(label->height()));
            const int needed = label->sizeHint().width();
            if (needed > label->width() + 1 && label->hasScaledContents() == false &&
                !label->text().contains(QChar(0x2026)))
                faults.push_back(name + " needs " + std::to_string(needed) + " wide, has " +
                                 std::to_string(label->width()));
        }
        if (label != nullptr && label->text().contains(QChar(0x2026)) &&
            label->toolTip().isEmpty() && !label->text().endsWith(QStringLiteral("...")))
            faults.push_back(name + " is elided without its whole text in a tooltip");
        if (QWidget* parent = widget->parentWidget()) {
            bool below = true;  // siblings before the text in the parent's list lie under it
            for (QObject* object : parent->children()) {
                if (object == widget) {
                    below = false;
                    continue;
                }
                auto* sibling = qobject_cast<QWidget*>(object);
                if (sibling == nullptr || !sibling->isVisibleTo(root) || sibling->isWindow() ||
                    sibling->testAttribute(Qt::WA_TransparentForMouseEvents))
                    continue;
                // A backdrop under the whole text (a canvas the screen's texts float on) is
                // not a control the text covers.
                if (below && qobject_cast<QAbstractButton*>(sibling) == nullptr &&
                    sibling->geometry().contains(widget->geometry()))
                    continue;
                if (sibling->geometry().intersects(widget->geometry().adjusted(1, 1, -1, -1)))
                    faults.push_back(name + " overlaps " + describeWidget(sibling));
            }
        }
    }
    return faults;
}

}  // namespace brivane::testing
