#include "app/kit/alert.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "app/kit/disk_text.h"

namespace brivane::kit {

namespace {

using Role = AlertButton::Role;

// Swallows Escape when the alert has no cancel button: the message box would otherwise
// press a lone button of any kind, a destructive one included.
class NoEscape final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Cancel)) {
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
        }
        return false;
    }
};

int firstWith(const std::vector<AlertButton>& buttons, bool (*test)(const AlertButton&)) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (test(buttons[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

int alertDefaultButton(const std::vector<AlertButton>& buttons) {
    for (auto test : {+[](const AlertButton& b) { return b.isDefault; },
                      +[](const AlertButton& b) { return b.role == Role::standard; },
                      +[](const AlertButton& b) { return b.role == Role::cancel; }}) {
        if (const int index = firstWith(buttons, test); index >= 0) {
            return index;
        }
    }
    return -1;
}

int alertCancelButton(const std::vector<AlertButton>& buttons) {
    const int cancel =
        firstWith(buttons, [](const AlertButton& b) { return b.role == Role::cancel; });
    if (cancel >= 0) {
        return cancel;
    }
    return buttons.size() == 1 && buttons.front().role != Role::destructive ? 0 : -1;
}

QPointer<QMessageBox> openAlert(QWidget* parent, const AlertSpec& spec,
                                std::function<void(int chosen)> chosen) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QString::fromStdString(spec.title));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(spec.title));
    box->setInformativeText(QString::fromStdString(spec.message));
    // The informative text has a label of its own that guesses at rich text and opens
    // links: names from disk go into it as written.
    for (auto* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    const int defaultIndex = alertDefaultButton(spec.buttons);
    const int cancelIndex = alertCancelButton(spec.buttons);
    std::vector<QAbstractButton*> buttons;
    for (const auto& button : spec.buttons) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == Role::cancel) {
            role = QMessageBox::RejectRole;
        } else if (button.role == Role::destructive) {
            role = QMessageBox::DestructiveRole;
        }
        // A button text may carry a name from disk: its "&" must not become a shortcut.
        QPushButton* added = box->addButton(actionText(QString::fromStdString(button.text)), role);
        // Only the default button answers Return, wherever the focus is.
        added->setAutoDefault(false);
        buttons.push_back(added);
    }
    if (defaultIndex >= 0) {
        box->setDefaultButton(
            static_cast<QPushButton*>(buttons[static_cast<std::size_t>(defaultIndex)]));
    }
    if (cancelIndex >= 0) {
        box->setEscapeButton(buttons[static_cast<std::size_t>(cancelIndex)]);
    } else {
        box->installEventFilter(new NoEscape(box));
    }
    // The answer is the button really pressed: a box closed otherwise counts as cancelled
    // (the message box would name a lone button of any kind as pressed).
    auto pressed = std::make_shared<int>(cancelIndex);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, pressed](QAbstractButton* b) {
        const auto found = std::find(buttons.begin(), buttons.end(), b);
        if (found != buttons.end()) {
            *pressed = static_cast<int>(found - buttons.begin());
        }
    });
    QObject::connect(box, &QMessageBox::finished, box, [pressed, chosen = std::move(chosen)](int) {
        if (chosen) {
            chosen(*pressed);
        }
    });
    box->open();
    return box;
}

}  // namespace brivane::kit
