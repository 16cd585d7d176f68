// The cleaning log over the dimmed window: the Smart Care picture beside a list of what
// the last clean did to each item of every module, and Done. It reads the modules' logs
// once, when made; the window makes a new one each time the log opens.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "platform/core/signal.h"
#include "platform/observe/list_model.h"
#include "smartcare/viewmodel/smart_care_cleaning_log.h"

class QAbstractButton;
class QLabel;
class QListView;

namespace brivane::kit {
class RowItemModel;
}

namespace brivane::smartcare::ui {

// The log's rows, one per entry of every module, in the modules' order.
class CleaningLogRowList final : public platform::ListModel<CleaningLogRow> {
  protected:
    platform::RowCell describe(const CleaningLogRow& row, int column) const override;
};

class SmartCareLogOverlay : public QWidget {
    Q_OBJECT
  public:
    // Done runs `onDismiss` once per click and nothing else: closing is the caller's.
    SmartCareLogOverlay(const std::vector<AnyScannerModulePtr>& modules,
                        std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~SmartCareLogOverlay() override;

    const CleaningLogRowList& rows() const { return rows_; }
    QListView* list() const { return list_; }
    QAbstractButton* doneButton() const { return done_; }
    // "No tasks were run", shown in place of the list when there are no rows.
    QLabel* emptyLabel() const { return empty_; }
    // The card itself, inside the overlay's margin.
    QWidget* card() const { return card_; }

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    CleaningLogRowList rows_;
    std::function<void()> onDismiss_;
    QWidget* card_;
    QWidget* illustration_;
    QListView* list_;
    kit::RowItemModel* itemModel_;
    QLabel* empty_;
    QAbstractButton* done_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::smartcare::ui
