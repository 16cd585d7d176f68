// The manager screens' top bar: a Back button at the leading edge, the title in the
// middle of the space left (nothing when it is empty) and the caller's trailing view,
// with a 1-pixel divider along the bottom.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app/core/manager_style.h"

namespace brivane::kit {

// The bar's Back button: the chevron and "Back", the whole inset rectangle clickable.
class ManagerBackButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ManagerBackButton(const ManagerStyle& style, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ManagerStyle style_;
};

class ManagerTopBar : public QWidget {
    Q_OBJECT
  public:
    ManagerTopBar(const ManagerStyle& style, const QString& title, QWidget* rightSlot = nullptr,
                  QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    ManagerBackButton* backButton() const { return back_; }

  signals:
    void backClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ManagerStyle style_;
    ManagerBackButton* back_;
    QLabel* title_;
};

}  // namespace brivane::kit
