// The uninstall list: one painted line per application of the view model's list, and
// under an expanded one its resources by category with keep-or-remove check boxes. Item
// view over the view model's row model; no widget per row. Clicks end in the view
// model's selection and expansion operations.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <map>
#include <vector>

namespace brivane::kit {
class Spinner;
}

#include "applications/viewmodel/applications_screen_values.h"
#include "platform/core/signal.h"

namespace brivane {
class ApplicationsViewModel;
}

namespace brivane::apps_ui {

// The lines of the list, rebuilt from the view model's row model and expansion.
class UninstallListItems final : public QAbstractListModel {
  public:
    explicit UninstallListItems(ApplicationsViewModel& viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const UninstallListEntry& entry(int row) const {
        return entries_[static_cast<std::size_t>(row)];
    }
    const ApplicationModel& app(int position) const;
    const std::vector<ResourceSection>& sections(int position) const;
    ApplicationsViewModel& viewModel() const { return viewModel_; }
    // Re-reads the view model: a reset when the lines changed, else a repaint of all.
    void refresh();

  private:
    ApplicationsViewModel& viewModel_;
    std::vector<UninstallListEntry> entries_;
    // Sections of the expanded applications only, by position.
    std::map<int, std::vector<ResourceSection>> sections_;
    platform::ScopedConnection changed_;
};

class UninstallListRowDelegate final : public QStyledItemDelegate {
  public:
    explicit UninstallListRowDelegate(UninstallListItems& items, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The tool tip of a line, plain.
    QString toolTip(const QModelIndex& index) const;
    void setHoveredRow(int row) { hovered_ = row; }

  private:
    void paintApp(QPainter& painter, const QRect& rect, const UninstallListEntry& entry) const;
    void paintDetail(QPainter& painter, const QRect& rect, const UninstallListEntry& entry) const;

    UninstallListItems& items_;
    int hovered_ = -1;
};

class UninstallListView final : public QListView {
  public:
    explicit UninstallListView(ApplicationsViewModel& viewModel, QWidget* parent = nullptr);

    UninstallListItems& items() const { return *items_; }
    // Acts as a click at this point of the line does.
    void clickLine(int row, QPoint inLine);
    QRect lineRect(int row) const;
    // The spinners turning on the calculating lines in sight, one per line.
    std::vector<kit::Spinner*> shownSpinners() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void activate(int row, QPoint inLine);
    // Puts a spinner on each calculating line in sight and hides the rest.
    void placeSpinners();

    UninstallListItems* items_;
    UninstallListRowDelegate* delegate_;
    std::vector<kit::Spinner*> spinners_;  // children of the viewport, reused
};

}  // namespace brivane::apps_ui
