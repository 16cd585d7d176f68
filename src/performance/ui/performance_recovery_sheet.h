// The Disabled Items sheet: the backups of disabled background items and the records of
// removed login items, each with Remove from List and Restore; the BTM switch; the
// sheet's own toast; Clear All and Done. A white card shown over the page; Escape closes
// it and Return is Done. Rows are kept by record and updated in place; removing records
// asks first, in an alert over the sheet.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/signal.h"
#include "platform/core/uuid.h"

class QAbstractButton;
class QLabel;
#include <QMessageBox>
class QVBoxLayout;

namespace brivane {
class PerformanceOptimizationViewModel;
}
namespace brivane::kit {
class ParagraphLabel;
}

namespace brivane::performance::ui {

class PerformanceRecoveryRow;

class PerformanceDisabledItemsSheet : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceDisabledItemsSheet(std::shared_ptr<PerformanceOptimizationViewModel> model,
                                           QWidget* parent = nullptr);
    ~PerformanceDisabledItemsSheet() override;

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
    QString btmTitle() const;
    // The rows in the order shown, background items first.
    std::vector<PerformanceRecoveryRow*> rows() const;
    QMessageBox* confirmation() const { return confirmation_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void syncRows();
    void syncConfirmation();

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    platform::ScopedConnection subscription_;
    QWidget* toast_ = nullptr;
    QLabel* toastText_ = nullptr;
    QAbstractButton* switch_ = nullptr;
    QLabel* btmTitle_ = nullptr;
    kit::ParagraphLabel* btmBody_ = nullptr;
    QWidget* scrollArea_ = nullptr;
    QWidget* listArea_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QWidget* backgroundHeader_ = nullptr;
    QLabel* backgroundCount_ = nullptr;
    QWidget* loginHeader_ = nullptr;
    QLabel* loginCount_ = nullptr;
    QWidget* empty_ = nullptr;
    QAbstractButton* clearAll_ = nullptr;
    QAbstractButton* done_ = nullptr;
    std::map<platform::Uuid, PerformanceRecoveryRow*> launchRows_;
    std::map<platform::Uuid, PerformanceRecoveryRow*> loginRows_;
    QPointer<QMessageBox> confirmation_;
    std::optional<platform::Uuid> confirmationShown_;
};

// One record of the sheet: its name, path and meta line, and its two buttons.
class PerformanceRecoveryRow : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceRecoveryRow(QWidget* parent = nullptr);
    struct Values {
        QString title;
        QString path;
        QString meta;
        QString blockedStatus;
        QString removeHelp;
        QString restoreHelp;
        bool blocked = false;
        bool inFlight = false;
    };
    void set(const Values& values);
    QAbstractButton* removeButton() const { return remove_; }
    QAbstractButton* restoreButton() const { return restore_; }
    QString title() const;
    QString blockedStatus() const;

  private:
    QLabel* title_ = nullptr;
    QLabel* path_ = nullptr;
    QLabel* meta_ = nullptr;
    QLabel* status_ = nullptr;
    QAbstractButton* remove_ = nullptr;
    QAbstractButton* restore_ = nullptr;
    QString fullPath_;
};

}  // namespace brivane::performance::ui
