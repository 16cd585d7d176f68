// The narrow icon column at the window's leading edge: one entry per feature, Preferences
// at the bottom, the selected entry on its tile in the item's accent pair. Labels are
// tooltips only. Each entry is a Tab stop (a click does not take the focus).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <map>

#include "app/core/app_router.h"
#include "platform/core/signal.h"

class QPainter;

namespace brivane::shell::ui {

class SidebarItemButton final : public QAbstractButton {
    Q_OBJECT
  public:
    SidebarItemButton(AppRouter& router, AppSidebarItem item, QWidget* parent = nullptr);

    AppSidebarItem item() const { return item_; }
    bool isSelectedItem() const;
    QSize sizeHint() const override { return {64, 64}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintFace(QPainter& painter, const QColor& primary, const QColor& secondary,
                   bool selected);

    AppRouter& router_;
    AppSidebarItem item_;
    // What the item shows, drawn for these.
    struct PictureKey {
        bool selected = false;
        QRgb primary = 0;
        QRgb secondary = 0;
        double ratio = 0;
        QSize size;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey pictureKey_;
    QImage picture_;
};

class SidebarView final : public QWidget {
    Q_OBJECT
  public:
    // `onChoose` runs for a list entry (the window's sidebar action), `onPreferences` for
    // the Preferences entry.
    SidebarView(AppRouter& router, std::function<void(AppSidebarItem)> onChoose,
                std::function<void()> onPreferences, QWidget* parent = nullptr);

    SidebarItemButton* button(AppSidebarItem item) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // What the sidebar lays over the window's field, for its size and pixel ratio.
    const QImage& backdrop();

    std::map<AppSidebarItem, SidebarItemButton*> buttons_;
    QImage backdrop_;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::shell::ui
