// The strip above the page: the dry-run badge while the process runs in dry run, and the
// selected sidebar item's title in the middle.
#pragma once

#include <QWidget>

#include "app/core/app_router.h"
#include "platform/core/signal.h"

class QLabel;

namespace brivane::shell::ui {

class TopBarView final : public QWidget {
    Q_OBJECT
  public:
    TopBarView(AppRouter& router, bool dryRun, QWidget* parent = nullptr);

    QString titleText() const;
    // Null without the dry-run switch.
    QLabel* dryRunBadge() const { return badge_; }

  protected:
    // The title lies on the window's field: a capsule of the material keeps it readable.
    void paintEvent(QPaintEvent* event) override;

  private:
    AppRouter& router_;
    QLabel* title_;
    QLabel* badge_ = nullptr;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::shell::ui
