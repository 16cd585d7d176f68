// The welcome page of the onboarding state: a symbol, a headline, what the application
// does and a "Get Started" button that leads to the dashboard.
#pragma once

#include <QWidget>

#include "app/core/app_router.h"

class QAbstractButton;

namespace brivane::shell::ui {

class OnboardingView final : public QWidget {
    Q_OBJECT
  public:
    explicit OnboardingView(AppRouter& router, QWidget* parent = nullptr);

    QAbstractButton* startButton() const { return start_; }

  private:
    QAbstractButton* start_;
};

}  // namespace brivane::shell::ui
