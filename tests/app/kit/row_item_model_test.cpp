#include "app/kit/row_item_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>
#include <string>

#include "app/kit/kit_color.h"
#include "kit_test_support.h"
#include "platform/observe/list_model.h"
#include "platform/observe/tree_model.h"

namespace brivane::kit {
namespace {

using platform::kRootRow;
using platform::RowCell;
using platform::RowCheckState;

struct Finding {
    std::string name;
    bool selected = false;
};

class FindingTree : public platform::TreeModel<Finding> {
  public:
    int columnCount() const override { return 2; }
    std::string headerText(int column) const override { return column == 0 ? "Name" : "Kind"; }
    bool setCheck(platform::RowId row, int column, RowCheckState state) override {
        if (column != 0) {
            return false;
        }
        update(row, [&](Finding& f) { f.selected = state == RowCheckState::checked; });
        return true;
    }

  protected:
    RowCell describe(const Finding& f, int column) const override {
        if (column == 1) {
            return {.text = "file", .symbol = "doc.fill"};
        }
        return {.text = f.name,
                .toolTip = "about " + f.name,
                .check = f.selected ? RowCheckState::checked : RowCheckState::unchecked,
                .checkable = true};
    }
};

TEST(RowItemModel, FollowsEveryChangeOfTheRowModel) {
    testing::application();
    FindingTree tree;
    tree.enableAudit();
    RowItemModel model(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();

    const auto groups = tree.insert(kRootRow, 0, {{"Caches"}, {"Logs"}});
    const auto caches = tree.insert(groups[0], 0, {{"a"}, {"b"}, {"c"}});
    tree.append(caches[1], {"b1"});
    view.expandAll();
    EXPECT_EQ(model.rowCount(), 2);
    const QModelIndex cachesIndex = model.index(0, 0);
    ASSERT_EQ(model.rowCount(cachesIndex), 3);
    const QModelIndex b = model.index(1, 0, cachesIndex);
    EXPECT_EQ(model.data(b).toString(), "b");
    EXPECT_EQ(model.parent(b), cachesIndex);
    EXPECT_EQ(model.rowId(b), caches[1]);
    EXPECT_EQ(model.indexOf(caches[1]), b);
    EXPECT_EQ(model.data(b, Qt::ToolTipRole).toString(), plainToolTip("about b"));
    EXPECT_EQ(model.data(model.index(1, 1, cachesIndex), RowItemModel::SymbolRole).toString(),
              "doc.fill");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Kind");

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(b, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(b, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(b) & Qt::ItemIsUserCheckable);

    tree.remove(groups[0], 0, 2);
    EXPECT_EQ(model.rowCount(cachesIndex), 1);
    EXPECT_EQ(model.data(model.index(0, 0, cachesIndex)).toString(), "c");
    tree.rebuild([&] { tree.append(kRootRow, {"fresh"}); });
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(tree.checkConsistency(), "");
}

class Names : public platform::ListModel<std::string> {
  protected:
    RowCell describe(const std::string& s, int) const override { return {.text = s}; }
};

TEST(RowItemModel, ShowsAFlatList) {
    testing::application();
    Names names;
    RowItemModel model(names);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    names.assign({"one", "two"});
    names.insertAt(1, {"one and a half"});
    names.removeAt(0);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "one and a half");
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_FALSE(model.index(2, 0).isValid());
}

}  // namespace
}  // namespace brivane::kit
