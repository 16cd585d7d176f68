// One landing page of the dashboard laid out from plain data: the illustration beside
// the title, the subtitle and the list of capabilities on their tiles. A feature that has
// not landed says so below its capabilities.
#pragma once

#include <QWidget>

#include "app/shell/dashboard_pages.h"

namespace brivane::shell::ui {

class HeroLinkRegistry;

class FeatureDashboardContentView final : public QWidget {
    Q_OBJECT
  public:
    // `titleAccessory` (may be null) sits right of the title; `available` false adds the
    // "not available yet" line. A matched illustration registers as its identity's source
    // in `heroLinks` (may be null).
    FeatureDashboardContentView(FeatureDashboardContent content, QWidget* titleAccessory,
                                bool available, HeroLinkRegistry* heroLinks = nullptr,
                                QWidget* parent = nullptr);

    const FeatureDashboardContent& content() const { return content_; }
    QWidget* illustration() const { return illustration_; }

  protected:
    // The legible floor under the text column, which lies on the window's field.
    void paintEvent(QPaintEvent* event) override;

  private:
    FeatureDashboardContent content_;
    QWidget* illustration_ = nullptr;
    QWidget* column_ = nullptr;
};

}  // namespace brivane::shell::ui
