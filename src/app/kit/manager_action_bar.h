// The manager screens' bottom bar: the selection summary (and a second line when there is
// one) at the leading edge, the caller's primary control at the trailing edge, on a dark
// band with a divider along its top.
#pragma once

#include <QLabel>
#include <QWidget>
#include <optional>

#include "app/core/manager_style.h"

namespace brivane::kit {

class ManagerActionBar : public QWidget {
    Q_OBJECT
  public:
    ManagerActionBar(const ManagerStyle& style, QWidget* primaryButton = nullptr,
                     QWidget* parent = nullptr);

    // The secondary line shows only when it is present and not empty.
    void setSummaries(const QString& selectionSummary,
                      const std::optional<QString>& secondarySummary = std::nullopt);
    QLabel* selectionSummaryLabel() const { return selection_; }
    QLabel* secondarySummaryLabel() const { return secondary_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ManagerStyle style_;
    QLabel* selection_;
    QLabel* secondary_;
};

}  // namespace brivane::kit
