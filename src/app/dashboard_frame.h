// The window's page until the application shell takes its place: the current theme's
// gradient behind a glass card that shows the palette, the page themes and the type
// sizes the screens are drawn with.
#pragma once

#include <QWidget>

#include "app/core/app_router.h"
#include "platform/core/signal.h"

namespace brivane::app {

class DashboardFrame final : public QWidget {
    Q_OBJECT
  public:
    explicit DashboardFrame(AppRouter& router, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppRouter& router_;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::app
