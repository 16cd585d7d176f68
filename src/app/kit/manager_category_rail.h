// The manager screens' category rail: one row per category, top to bottom, the selected
// one on a pill. A title too long for the rail wraps onto a second line (cut only after
// that). A click only reports its row; the caller decides what is selected.
#pragma once

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

#include "app/core/manager_category.h"
#include "app/core/manager_style.h"

namespace brivane::kit {

class ManagerCategoryRailRow : public QAbstractButton {
    Q_OBJECT
  public:
    ManagerCategoryRailRow(const ManagerStyle& style, ManagerCategoryRow row,
                           QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const ManagerCategoryRow& row() const { return row_; }
    // The title as drawn at the row's width: one or two lines.
    QStringList titleLines() const { return titleLines(width()); }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QStringList titleLines(int width) const;
    double subtitleWidth() const;

    ManagerStyle style_;
    ManagerCategoryRow row_;
    bool selected_ = false;
};

class ManagerCategoryRail : public QWidget {
    Q_OBJECT
  public:
    explicit ManagerCategoryRail(const ManagerStyle& style, QWidget* parent = nullptr);

    // The rows in display order and the selected one (-1: none lights up).
    void setRows(const std::vector<ManagerCategoryRow>& rows, int selectedRow);
    void setSelectedRow(int selectedRow);
    int rowCount() const { return static_cast<int>(rows_.size()); }
    ManagerCategoryRailRow* rowButton(int row) const {
        return rows_.at(static_cast<std::size_t>(row));
    }

    // Any category type the rail can list.
    template <ManagerCategoryRepresentable Category>
    void setCategories(const std::vector<Category>& categories, const Category& selected) {
        setRows(managerCategoryRows(categories), managerCategorySelectedRow(categories, selected));
    }

  signals:
    void rowClicked(int row);

  private:
    ManagerStyle style_;
    QVBoxLayout* column_;
    std::vector<ManagerCategoryRailRow*> rows_;
};

}  // namespace brivane::kit
