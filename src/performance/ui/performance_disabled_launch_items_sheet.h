// The Disabled Items sheet: the backups of disabled background items and the records of
// removed login items, each with Remove from List and Restore; the BTM switch; the
// sheet's own toast; Clear All and Done. A white card shown over the page; Escape closes
// it and Return is Done. The records are a list view over the view model's recovery rows,
// painted by a delegate, so thousands of them scroll in the sheet; removing records asks
// first, in an alert over the sheet.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/kit/recovery_row_delegate.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "platform/core/signal.h"
#include "platform/core/uuid.h"

class QAbstractButton;
class QLabel;

namespace brivane {
class PerformanceOptimizationViewModel;
class PerformanceRecoveryListModel;
}  // namespace brivane
namespace brivane::kit {
class AnimatedValue;
class ParagraphLabel;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::performance::ui {

// The sheet's rows, painted with no widget of their own: a section's header, or a record
// with its name, path, meta line and two buttons, each with its divider; tells a press on
// a record's button.
class PerformanceRecoveryList final : public kit::RecoveryRowList {
    Q_OBJECT
  public:
    // `texts` gives a record row's texts and enabled states; none for a section row.
    PerformanceRecoveryList(PerformanceRecoveryListModel& rows,
                            std::function<std::optional<PerformanceRecoveryRowTexts>(int)> texts,
                            QWidget* parent = nullptr);
    ~PerformanceRecoveryList() override;
    PerformanceRecoveryListModel& rows() const { return rows_; }
    std::optional<PerformanceRecoveryRowTexts> texts(int row) const { return texts_(row); }

  private:
    PerformanceRecoveryListModel& rows_;
    std::function<std::optional<PerformanceRecoveryRowTexts>(int)> texts_;
    kit::RowItemModel* items_ = nullptr;
};

class PerformanceDisabledLaunchItemsSheet : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceDisabledLaunchItemsSheet(
        std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent = nullptr);
    ~PerformanceDisabledLaunchItemsSheet() override;

    void refresh();
    // Before each showing: the switch reads the stored choice again.
    void prepare();
    // Closes the sheet through the view model (the close button, Escape, Done).
    void close();

    QAbstractButton* btmSwitch() const { return switch_; }
    QAbstractButton* clearAllButton() const { return clearAll_; }
    QAbstractButton* doneButton() const { return done_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* toastStrip() const { return toast_; }
    // Says how many backups are not listed because their record cannot be read.
    QWidget* unreadableNotice() const { return unreadable_; }
    PerformanceRecoveryList* list() const { return list_; }
    QString btmTitle() const;
    QMessageBox* confirmation() const { return confirmation_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void syncToast();
    void syncConfirmation();
    void pressed(int row, PerformanceRecoveryList::Part part);

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    platform::ScopedConnection subscription_;
    QWidget* toast_ = nullptr;
    QLabel* toastText_ = nullptr;
    kit::AnimatedValue* toastPresence_ = nullptr;
    QAbstractButton* switch_ = nullptr;
    QLabel* btmTitle_ = nullptr;
    kit::ParagraphLabel* btmBody_ = nullptr;
    QWidget* unreadable_ = nullptr;
    kit::ParagraphLabel* unreadableText_ = nullptr;
    PerformanceRecoveryList* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QAbstractButton* clearAll_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    std::optional<platform::Uuid> confirmationShown_;
};

}  // namespace brivane::performance::ui
