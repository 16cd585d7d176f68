// The manager screens' compact drop-down menu ("Sort:" followed by the current choice):
// a label with the title, the value and its own chevron that lights up under the pointer,
// opening the caller's menu. The menu draws in the dark scheme.
#pragma once

#include <QColor>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <optional>

#include "app/core/manager_menu_label_state.h"

namespace brivane::kit {

class HoverState;

struct ManagerMenuLabelSpec {
    QString title;
    QString value;
    QColor titleColor = Qt::white;
    QColor valueColor = Qt::white;
    double fontSize = 12;
    double cornerRadius = 10;
    double idleOpacity = 0;
    double hoverOpacity = 0.1;
    double horizontalPadding = 10;
    double verticalPadding = 6;
};

// The label's size and face, shared by the label and the menu button.
QSize managerMenuLabelSize(const ManagerMenuLabelSpec& spec);
void paintManagerMenuLabel(QPainter& painter, const QRectF& rect, const ManagerMenuLabelSpec& spec,
                           bool active);

class ManagerMenuLabel : public QWidget {
    Q_OBJECT
  public:
    explicit ManagerMenuLabel(ManagerMenuLabelSpec spec,
                              std::optional<bool> isActiveOverride = std::nullopt,
                              QWidget* parent = nullptr);
    bool isActive() const;
    QSize sizeHint() const override { return managerMenuLabelSize(spec_); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ManagerMenuLabelSpec spec_;
    ManagerMenuLabelState state_;
    HoverState* hover_;
};

class ManagerMenuButton : public QToolButton {
    Q_OBJECT
  public:
    // The menu's items are the caller's, each with its own action.
    ManagerMenuButton(ManagerMenuLabelSpec spec, QMenu* menu, QWidget* parent = nullptr);
    void setValue(const QString& value);
    bool isActive() const;
    const ManagerMenuLabelSpec& spec() const { return spec_; }
    QSize sizeHint() const override { return managerMenuLabelSize(spec_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ManagerMenuLabelSpec spec_;
    HoverState* hover_;
};

}  // namespace brivane::kit
