// The strip above the page: the dry-run badge while the process runs in dry run, and the
// selected sidebar item's title in the middle.
#pragma once

#include <QRectF>
#include <QWidget>
#include <optional>

#include "app/core/app_router.h"
#include "platform/core/signal.h"

class QLabel;

namespace brivane::shell::ui {

struct TopBarLayout {
    QRectF badge;  // empty without one
    QRectF title;
};

inline constexpr double kTopBarSideMargin = 24;
inline constexpr double kTopBarTopMargin = 16;
inline constexpr double kTopBarBottomMargin = 8;
inline constexpr double kTopBarSpacing = 6;

// Where the badge and the title go in a bar of `bar` points: the badge at the leading
// margin, the title centred on the bar whatever the badge does, moved right only as far as
// it must to keep clear of the badge, and never past the trailing margin; both centred
// between the top and bottom margins.
TopBarLayout topBarLayout(QSizeF bar, std::optional<QSizeF> badge, QSizeF title);
// The bar's height for its items.
double topBarHeight(std::optional<QSizeF> badge, QSizeF title);

class TopBarView final : public QWidget {
    Q_OBJECT
  public:
    TopBarView(AppRouter& router, bool dryRun, QWidget* parent = nullptr);

    QString titleText() const;
    QLabel* titleLabel() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Null without the dry-run switch.
    QLabel* dryRunBadge() const { return badge_; }

  protected:
    // The title lies on the window's field: a capsule of the material keeps it readable.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::optional<QSizeF> badgeSize() const;
    void place();

    AppRouter& router_;
    QLabel* title_;
    QLabel* badge_ = nullptr;
    platform::ScopedConnection routerChanges_;
};

}  // namespace brivane::shell::ui
