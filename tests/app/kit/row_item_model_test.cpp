/*
 * Checks that RowItemModel shows the platform's row models correctly to Qt views, and that
 * LongListTreeView repaints its visible rows after a change over a long range. Small models turn
 * their values into cells in describe(); the tests change them and read the result through
 * RowItemModel, while QAbstractItemModelTester watches that signals and indexes agree. The last
 * test does without RowItemModel: ChangingRows announces a range as changed and CountingDelegate
 * records the texts painted.
 */
#include "app/kit/row_item_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QApplication>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <string>

#include "app/kit/kit_color.h"
#include "app/kit/long_list_tree_view.h"
#include "kit_test_support.h"
#include "platform/observe/flat_list_model.h"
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

// A tree with a checkable name in column 0 and a fixed kind with a symbol in column 1.
class FindingTree : public platform::TreeModel<Finding> {
  public:
    int columnCount() const override { return 2; }
    std::string headerText(int column) const override { return column == 0 ? "Name" : "Kind"; }
    // Refuses columns without a check box. Otherwise the change goes through update(), which lets
    // the model announce it; writing the value directly would leave views with the old state.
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
    // Attached before the first insert, so it follows each change from the start; Fatal ends the
    // run at the first broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();

    // insert() returns the ids of the new rows, which then serve as parents for deeper ones.
    const auto groups = tree.insert(kRootRow, 0, {{"Caches"}, {"Logs"}});
    const auto caches = tree.insert(groups[0], 0, {{"a"}, {"b"}, {"c"}});
    // Gives "b" a child, so that removing "b" later takes a whole subtree and not just a leaf.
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
    // The check travels from setData through setCheck and update, and must come back as exactly
    // one dataChanged.
    EXPECT_TRUE(model.setData(b, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(b, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(b) & Qt::ItemIsUserCheckable);

    // Removes "a" and "b", the latter with "b1", so "c" moves up to row 0. The index b must not be
    // used from here on, but cachesIndex still holds, as its own row has not moved.
    tree.remove(groups[0], 0, 2);
    EXPECT_EQ(model.rowCount(cachesIndex), 1);
    EXPECT_EQ(model.data(model.index(0, 0, cachesIndex)).toString(), "c");
    // A rebuild starts from an empty tree: only "fresh" is left of the root's rows, and indexes
    // taken earlier are void.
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
    // The list goes from one, two to one, one and a half, two; dropping row 0 then leaves two
    // rows.
    names.insertAt(1, {"one and a half"});
    names.removeAt(0);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "one and a half");
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_FALSE(model.index(2, 0).isValid());
}

// The using declarations make assign and replaceAt callable from outside the class.
class FlatNames : public platform::FlatListModel<std::string> {
  public:
    using FlatListModel::assign;
    using FlatListModel::replaceAt;

  protected:
    RowCell describe(const std::string& s, int) const override { return {.text = s}; }
};

// A view lays a long list out without asking each row for children only where none can
// ever come: a flat list's rows, never a tree's, even a tree row without children yet.
TEST(RowItemModel, TellsAViewWhichRowsNeverHaveChildren) {
    testing::application();
    FlatNames flat;
    flat.assign({"one", "two"});
    FindingTree tree;
    const auto groups = tree.insert(kRootRow, 0, {{"Caches"}, {"Logs"}});
    tree.insert(groups[0], 0, {{"a"}});
    RowItemModel flatModel(flat);
    RowItemModel treeModel(tree);
    QAbstractItemModelTester flatTester(&flatModel,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester treeTester(&treeModel,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Keeps two questions apart: whether a row has children now and whether it can ever have them.
    // "Logs" has none yet but may get some, so it must not carry the flag. The models are held by
    // reference and must outlive the cases.
    struct Case {
        const char* what;
        const RowItemModel& model;
        QModelIndex index;
        bool neverHasChildren;
        bool hasChildren;
    };
    const QModelIndex caches = treeModel.index(0, 0);
    const std::vector<Case> cases = {
        {"flat row", flatModel, flatModel.index(1, 0), true, false},
        {"tree row with children", treeModel, caches, false, true},
        {"tree row without children", treeModel, treeModel.index(1, 0), false, false},
        {"tree leaf", treeModel, treeModel.index(0, 0, caches), false, false},
        {"tree row's second column", treeModel, treeModel.index(0, 1), false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.index.isValid()) << c.what;
        EXPECT_EQ(bool(c.model.flags(c.index) & Qt::ItemNeverHasChildren), c.neverHasChildren)
            << c.what;
        EXPECT_EQ(c.model.hasChildren(c.index), c.hasChildren) << c.what;
        // Guards against ItemNeverHasChildren replacing the usual flags instead of joining them.
        EXPECT_TRUE(c.model.flags(c.index) & Qt::ItemIsEnabled) << c.what;
    }
    // With no index the question is about the root, which has rows even in a flat list.
    EXPECT_TRUE(flatModel.hasChildren());
    EXPECT_TRUE(treeModel.hasChildren());
    // Out of range or under a second column: no index, as before.
    EXPECT_FALSE(flatModel.index(2, 0).isValid());
    EXPECT_FALSE(flatModel.index(0, 1).isValid());
    EXPECT_FALSE(flatModel.index(-1, 0).isValid());
    EXPECT_FALSE(treeModel.index(0, 0, treeModel.index(0, 1)).isValid());
    // Children hang from column 0 alone: "Caches" has a child, yet its second column reports none.
    EXPECT_EQ(treeModel.rowCount(treeModel.index(0, 1)), 0);
    EXPECT_FALSE(treeModel.index(1, 0, caches).isValid());
}

// Counts the rows painted and remembers their texts.
class CountingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        texts.push_back(index.data().toString());
        QStyledItemDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const.
    mutable QStringList texts;
};

// Rows whose texts change in place, announced over a range as one change.
class ChangingRows : public QAbstractListModel {
  public:
    explicit ChangingRows(int count) {
        for (int i = 0; i < count; ++i)
            texts_.push_back(QStringLiteral("row %1").arg(i));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent is a row of the list, and those have no children; only the root counts
        // the texts.
        return parent.isValid() ? 0 : static_cast<int>(texts_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(texts_[index.row()]) : QVariant();
    }
    // Appends a mark to each text from first to last, both included and both within the list, then
    // sends one signal for them all. Marks pile up over calls, so row 1 reads row 1'' after two
    // changes.
    void change(int first, int last) {
        for (int i = first; i <= last; ++i)
            texts_[i] += QLatin1Char('\'');
        emit dataChanged(index(first), index(last));
    }
    QString text(int row) const { return texts_[row]; }

  private:
    QStringList texts_;
};

// A change over every row of a long list repaints the rows shown, new texts and all, as
// one over a few rows does.
TEST(LongListTreeView, RepaintsTheRowsShownWhenALongRangeChanges) {
    testing::application();
    ChangingRows rows(3000);
    LongListTreeView view;
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    // setItemDelegate takes no ownership, so the view is made the delegate's parent.
    auto* delegate = new CountingDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&rows);
    // Tall enough to show rows 4 and 5, the lowest ones the cases look for; a smaller view or
    // taller rows would make them fail.
    view.resize(300, 200);
    view.show();
    (void)testing::grabbed(view);
    // Lets paints still waiting from the first show run now, before the cases start recording.
    QApplication::processEvents();

    struct Case {
        const char* what;
        int first;
        int last;
    };
    const std::vector<Case> cases = {
        {"every row", 0, 2999},
        {"a few rows shown", 1, 3},
        {"a long range from below the top", 4, 2999},
        {"a range just long enough", 2, 2 + LongListTreeView::kLongRange + 1},
    };
    for (const Case& c : cases) {
        // Forgets earlier paints, so that a text found below comes from this change.
        delegate->texts.clear();
        rows.change(c.first, c.last);
        QApplication::processEvents();
        // Only the first two rows of the range are checked, since its end may lie far below the
        // view. The text is read after the change, so a row painted with its old text does not
        // match.
        EXPECT_TRUE(delegate->texts.contains(rows.text(c.first))) << c.what;
        EXPECT_TRUE(delegate->texts.contains(rows.text(c.first + 1))) << c.what;
    }
}

}  // namespace
}  // namespace brivane::kit
