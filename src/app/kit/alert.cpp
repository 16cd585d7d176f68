#include "app/kit/alert.h"

#include <QAbstractButton>
#include <QPushButton>

namespace brivane::kit {

QPointer<QMessageBox> openAlert(QWidget* parent, const AlertSpec& spec,
                                std::function<void(int chosen)> chosen) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QString::fromStdString(spec.title));
    box->setText(QString::fromStdString(spec.title));
    box->setInformativeText(QString::fromStdString(spec.message));
    std::vector<QAbstractButton*> buttons;
    int cancelIndex = -1;
    for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
        const auto& button = spec.buttons[i];
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == AlertButton::Role::cancel) {
            role = QMessageBox::RejectRole;
            cancelIndex = static_cast<int>(i);
        } else if (button.role == AlertButton::Role::destructive) {
            role = QMessageBox::DestructiveRole;
        }
        buttons.push_back(box->addButton(QString::fromStdString(button.text), role));
    }
    if (cancelIndex >= 0) {
        box->setEscapeButton(buttons[static_cast<std::size_t>(cancelIndex)]);
    }
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, cancelIndex, chosen = std::move(chosen)](int) {
                         int index = cancelIndex;
                         for (std::size_t i = 0; i < buttons.size(); ++i) {
                             if (box->clickedButton() == buttons[i]) {
                                 index = static_cast<int>(i);
                             }
                         }
                         if (chosen) {
                             chosen(index);
                         }
                     });
    box->open();
    return box;
}

}  // namespace brivane::kit
