/*
 * Compares what the row models announce with the rows they hold. A Recorder turns a model's
 * signals into text lines, and the tests for the tree, the list and the flat list match those
 * lines against the exact sequence of edits. Along the way checkConsistency() has to return an
 * empty string, its answer for a sound model. The last test uses HandList, which can announce
 * something other than what it does, to show that the audit names each fault. Auditing is switched
 * on before the changes it has to judge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/observe/flat_list_model.h"
#include "platform/observe/list_model.h"
#include "platform/observe/row_model.h"
#include "platform/observe/tree_model.h"

namespace brivane::platform {
namespace {

// This model and the two after it show a value as its own text in whatever column is asked for, so
// the tests can compare cells with plain strings.
class NameTree : public TreeModel<std::string> {
  protected:
    RowCell describe(const std::string& value, int) const override { return {.text = value}; }
};

class NameList : public ListModel<std::string> {
  protected:
    RowCell describe(const std::string& value, int) const override { return {.text = value}; }
};

class NameFlatList : public FlatListModel<std::string> {
  protected:
    RowCell describe(const std::string& value, int) const override { return {.text = value}; }
};

// Every announcement, as one line, in the order sent.
struct Recorder {
    // The slots capture `this`, so a Recorder must stay where it was built while it is connected.
    // Members are destroyed in reverse order, so the connections go before the lines their slots
    // write to.
    explicit Recorder(RowModel& model) {
        // Makes a slot for one kind of signal. The parent comes first, then the range with both
        // ends included: two rows inserted at the start of the root give "will-insert 0 0..1".
        const auto line = [this](const char* what) {
            return [this, what](const RowRange& r) {
                lines.push_back(std::string(what) + " " + std::to_string(r.parent) + " " +
                                std::to_string(r.first) + ".." + std::to_string(r.last));
            };
        };
        connections.emplace_back(model.rowsAboutToBeInserted.connect(line("will-insert")));
        connections.emplace_back(model.rowsInserted.connect(line("inserted")));
        connections.emplace_back(model.rowsAboutToBeRemoved.connect(line("will-remove")));
        connections.emplace_back(model.rowsRemoved.connect(line("removed")));
        connections.emplace_back(model.rowsChanged.connect(line("changed")));
        connections.emplace_back(
            model.aboutToReset.connect([this] { lines.push_back("will-reset"); }));
        connections.emplace_back(model.didReset.connect([this] { lines.push_back("reset"); }));
    }
    // Empties the log while handing it over, so the next check sees only what was announced since.
    std::vector<std::string> take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;
    std::vector<ScopedConnection> connections;
};

std::vector<std::string> texts(const NameTree& tree, RowId parent) {
    std::vector<std::string> out;
    for (RowId row : tree.children(parent)) {
        out.push_back(tree.cell(row, 0).text);
    }
    return out;
}

TEST(TreeModel, AnnouncesEveryChangeAndStaysConsistent) {
    NameTree tree;
    tree.enableAudit();
    Recorder recorder(tree);

    const auto top = tree.insert(kRootRow, 0, {"caches", "logs"});
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(tree.checkConsistency(), "");
    // Ids stay with their rows while positions move: leaves[1] is "c", at position 1 now, at 2
    // once "b" goes in before it, and at 1 again after "a" is removed.
    const auto leaves = tree.insert(top[0], 0, {"a", "c"});
    tree.insert(top[0], 1, {"b"});
    const RowId deep = tree.append(leaves[0], "a1");
    EXPECT_EQ(tree.checkConsistency(), "");
    EXPECT_EQ(texts(tree, top[0]), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(tree.parentRow(deep), leaves[0]);

    tree.replace(leaves[1], "C");
    // The whole subtree goes, but only its top row is announced: one pair for 0..0 under "caches"
    // and none for "a1".
    tree.remove(top[0], 0);  // "a" and its child go
    EXPECT_EQ(tree.checkConsistency(), "");
    EXPECT_FALSE(tree.contains(deep));
    EXPECT_EQ(texts(tree, top[0]), (std::vector<std::string>{"b", "C"}));
    EXPECT_EQ(tree.rowIndex(leaves[1]), 1);

    const std::string root = std::to_string(kRootRow);
    const std::string caches = std::to_string(top[0]);
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{
                  "will-insert " + root + " 0..1", "inserted " + root + " 0..1",
                  "will-insert " + caches + " 0..1", "inserted " + caches + " 0..1",
                  "will-insert " + caches + " 1..1", "inserted " + caches + " 1..1",
                  "will-insert " + std::to_string(leaves[0]) + " 0..0",
                  "inserted " + std::to_string(leaves[0]) + " 0..0",
                  "changed " + caches + " 2..2",  // "c" had moved to position 2
                  "will-remove " + caches + " 0..0", "removed " + caches + " 0..0"}));

    // A rebuild is one reset, whatever it inserts; ids are never handed out again.
    tree.rebuild([&] {
        // `deep` was the last id given out before the rebuild, so a higher one shows that the
        // numbering goes on instead of starting over.
        const RowId fresh = tree.append(kRootRow, "fresh");
        tree.append(fresh, "child");
        EXPECT_GT(fresh, deep);
    });
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"will-reset", "reset"}));
    EXPECT_EQ(tree.checkConsistency(), "");
    EXPECT_EQ(tree.rowCount(kRootRow), 1);

    // Requests outside the structure change nothing and announce nothing.
    tree.remove(kRootRow, 3);
    // `deep` went together with its parent, so this names a parent the tree no longer holds, and
    // the replace after it a row that is gone.
    tree.insert(deep, 0, {"orphan"});
    tree.replace(deep, "gone");
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(tree.checkConsistency(), "");
}

TEST(ListModel, ChangesByPosition) {
    NameList list;
    list.enableAudit();
    Recorder recorder(list);

    // The rows become one three, then one two three, then one two three four, then ONE two three
    // four. Removing positions 1 and 2 leaves ONE four. Filling the list is announced as a reset,
    // not as an insertion.
    list.assign({"one", "three"});
    list.insertAt(1, {"two"});
    list.append("four");
    list.replaceAt(0, "ONE");
    list.removeAt(1, 2);
    EXPECT_EQ(list.checkConsistency(), "");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0), "ONE");
    EXPECT_EQ(list.at(1), "four");
    EXPECT_EQ(list.cell(list.idAt(1), 0).text, "four");
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"will-reset", "reset", "will-insert 0 1..1",
                                        "inserted 0 1..1", "will-insert 0 3..3", "inserted 0 3..3",
                                        "changed 0 0..0", "will-remove 0 1..2", "removed 0 1..2"}));
}

TEST(FlatListModel, RefillsGiveNewIdsAndChangesAnnounceTheirRow) {
    NameFlatList list;
    list.enableAudit();
    Recorder recorder(list);

    list.assign({"one", "two"});
    const RowId first = list.idAt(0);
    const RowId second = list.idAt(1);
    // A replacement keeps the row's id and position and is announced as a change of that row,
    // whereas assign() resets the list and gives new ids.
    list.replaceAt(1, "TWO");
    EXPECT_EQ(list.cell(second, 0).text, "TWO");
    EXPECT_EQ(list.rowIndex(second), 1);
    list.assign({"three", "four", "five"});
    EXPECT_EQ(list.checkConsistency(), "");
    // The old rows are gone, and no new row takes one of their ids.
    EXPECT_EQ(list.rowIndex(first), -1);
    EXPECT_EQ(list.rowIndex(second), -1);
    // A view may still hold an id from before the refill; it gets an empty cell and the index -1,
    // not the contents of some new row.
    EXPECT_EQ(list.cell(second, 0), RowCell{});
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_NE(list.idAt(i), first);
        EXPECT_NE(list.idAt(i), second);
        EXPECT_EQ(list.rowIndex(list.idAt(i)), i);
        EXPECT_EQ(list.parentRow(list.idAt(i)), kRootRow);
    }
    // Three rows fill positions 0 to 2, so 3 is just past the end. The root's id stands for "no
    // such row" here.
    EXPECT_EQ(list.idAt(3), kRootRow);
    EXPECT_EQ(list.rowCount(list.idAt(0)), 0);
    // Emptying the list is a reset too, which makes three resets and one change in the log.
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.checkConsistency(), "");
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"will-reset", "reset", "changed 0 1..1", "will-reset",
                                        "reset", "will-reset", "reset"}));
}

// A list written by hand, with switches for the faults a view model can make.
class HandList : public RowModel {
  public:
    // Only the root has children, so the model is flat and any other parent has no rows.
    int rowCount(RowId parent) const override {
        return parent == kRootRow ? static_cast<int>(rows.size()) : 0;
    }
    RowId childRow(RowId parent, int position) const override {
        return parent == kRootRow && position >= 0 && position < static_cast<int>(rows.size())
                   ? rows[position]
                   : kRootRow;
    }
    RowId parentRow(RowId) const override { return kRootRow; }
    // With wrongIndex set, a row that is found claims the position after its own: row 2, held at
    // position 1, says 2. An unknown id still gives -1.
    int rowIndex(RowId row) const override {
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            if (rows[i] == row) {
                return wrongIndex ? i + 1 : i;
            }
        }
        return -1;
    }
    RowCell cell(RowId, int) const override { return {}; }

    // Changes the rows with no signal at all, so only a comparison with the announced state can
    // reveal it.
    void appendQuietly(RowId id) { rows.push_back(id); }
    // The row goes to the end whatever position is claimed, so the announcement is true only when
    // claimedFirst equals the row count before the call.
    void appendAnnouncing(RowId id, int claimedFirst) {
        beginInsertRows(kRootRow, claimedFirst, claimedFirst);
        rows.push_back(id);
        endInsertRows();
    }
    // Exactly one row goes, the last, so the claim is true only when both ends name its position.
    // There must be a row to remove, as pop_back() on an empty vector is undefined.
    void removeLastClaiming(int claimedFirst, int claimedLast) {
        beginRemoveRows(kRootRow, claimedFirst, claimedLast);
        rows.pop_back();
        endRemoveRows();
    }
    void changeOutOfRange() { announceRowsChanged(kRootRow, 5, 5); }

    std::vector<RowId> rows;
    bool wrongIndex = false;
};

TEST(RowModel, AuditNamesChangesThatWereNotAnnouncedAsTheyHappened) {
    struct Case {
        const char* name;
        void (*mutate)(HandList&);
        const char* expected;  // a piece of the fault text
    };
    // Each case starts with rows 1 and 2 at positions 0 and 1. Inserting at 4 or removing at 2
    // therefore lies outside, while a claimed removal of 0..1 fits the range but takes one row
    // more than really goes.
    const Case cases[] = {
        {"silent append", [](HandList& l) { l.appendQuietly(9); },
         "differ from what was announced"},
        {"insertion past the end", [](HandList& l) { l.appendAnnouncing(9, 4); },
         "past the 2 rows"},
        {"removal claims two rows", [](HandList& l) { l.removeLastClaiming(0, 1); },
         "differ from what was announced"},
        {"removal outside", [](HandList& l) { l.removeLastClaiming(2, 2); }, "outside the 2 rows"},
        {"change outside", [](HandList& l) { l.changeOutOfRange(); }, "change under row 0 at 5..5"},
        {"wrong index", [](HandList& l) { l.wrongIndex = true; }, "says it is at 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandList list;
        // The rows are put in before the audit starts, so they are its starting point and not a
        // silent change.
        list.rows = {1, 2};
        list.enableAudit();
        EXPECT_EQ(list.checkConsistency(), "");
        c.mutate(list);
        EXPECT_NE(list.checkConsistency().find(c.expected), std::string::npos)
            << list.checkConsistency();
    }

    // The same helpers with true claims must raise no fault: with one row held the new one lands
    // at position 1, and that is also the last position when it is removed.
    HandList sound;
    sound.rows = {1};
    sound.enableAudit();
    sound.appendAnnouncing(2, 1);
    sound.removeLastClaiming(1, 1);
    EXPECT_EQ(sound.checkConsistency(), "");
}

}  // namespace
}  // namespace brivane::platform
