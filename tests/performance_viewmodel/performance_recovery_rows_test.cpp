// The Disabled Items sheet's rows: each list under its header, a restore that starts or
// ends changing only its row, and a list that changes replacing the rows.
#include <gtest/gtest.h>

#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Kind = PerformanceRecoveryListRow::Kind;

// kinds() flattens the sheet to a sequence of row kinds, so one comparison covers the headers, the
// items and their order.
class PerformanceRecoveryRows : public ViewModelFixture {
  protected:
    std::vector<Kind> kinds() const {
        std::vector<Kind> shown;
        const auto& rows = viewModel->recoveryRows();
        for (int i = 0; i < rows.size(); ++i)
            shown.push_back(rows.at(i).kind);
        return shown;
    }
};

TEST_F(PerformanceRecoveryRows, EachListUnderItsHeaderAndARestoreChangesOnlyItsRow) {
    writeBackup(dir / "Library/LaunchAgents/com.acme.one.plist", "one",
                std::string("com.acme.one"));
    writeBackup(dir / "Library/LaunchAgents/com.acme.two.plist", "two",
                std::string("com.acme.two"));
    writeLoginRecord("Acme Helper", dir / "Applications/Acme.app");
    // The stub fails without touching the disk, so the record survives the drain and its row can
    // be watched going in and out of flight.
    services.rollback = [](const std::string&) {
        PerformanceRollbackResult result;
        result.outcome = PerformanceRollbackOutcome::failed;
        return result;
    };
    create();
    scheduler->drain();
    auto& rows = viewModel->recoveryRows();
    rows.enableAudit();
    // Two background records and one login record give five rows: header 0, items 1 and 2, header
    // 3, item 4.
    ASSERT_EQ(kinds(),
              (std::vector<Kind>{Kind::backgroundSection, Kind::backgroundItem,
                                 Kind::backgroundItem, Kind::loginSection, Kind::loginItem}));
    EXPECT_EQ(rows.at(0).count, 2);
    EXPECT_EQ(rows.at(3).count, 1);
    EXPECT_EQ(rows.cell(rows.idAt(0), 0).text, "Disabled Background Items");
    EXPECT_EQ(rows.cell(rows.idAt(4), 0).text, "Acme Helper");
    ASSERT_NE(rows.launchItem(2), nullptr);
    // Row indexes count the header and list indexes do not, so row 2 is element 1 of the list.
    EXPECT_EQ(rows.launchItem(2)->manifest.id, viewModel->disabledLaunchItems()[1].manifest.id);
    // Out of range, or a header: no record.
    EXPECT_EQ(rows.launchItem(0), nullptr);
    // Row 4 exists but holds a login item, so the launch accessor has to refuse it too. Index 5
    // below is one past the end.
    EXPECT_EQ(rows.launchItem(4), nullptr);
    EXPECT_EQ(rows.loginItem(5), nullptr);

    int resets = 0;
    std::vector<int> changed;
    // Both connections are declared after the counters their callbacks capture by reference, so
    // they are destroyed before those counters.
    platform::ScopedConnection reset = rows.didReset.connect([&] { ++resets; });
    platform::ScopedConnection change = rows.rowsChanged.connect(
        [&](const platform::RowRange& range) { changed.push_back(range.first); });
    viewModel->restoreDisabledLaunchItem(*rows.launchItem(2));
    EXPECT_TRUE(rows.at(2).inFlight);
    // One signal, starting at row 2, has arrived before the drain: the in-flight mark is published
    // at once, not when the restore ends.
    EXPECT_EQ(changed, std::vector<int>{2});
    EXPECT_EQ(resets, 0);
    scheduler->drain();  // the restore failed: the record stays, no longer in flight
    EXPECT_FALSE(rows.at(2).inFlight);
    EXPECT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.checkConsistency(), "");
}

TEST_F(PerformanceRecoveryRows, AListThatEmptiesTakesItsHeaderWithIt) {
    writeLoginRecord("Acme Helper", dir / "Applications/Acme.app");
    create();
    scheduler->drain();
    auto& rows = viewModel->recoveryRows();
    rows.enableAudit();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::loginSection, Kind::loginItem}));
    // Discarding takes two steps, request then confirm. This is the last login record, so both the
    // item and its header must go.
    viewModel->requestDiscardDisabledLoginItem(viewModel->disabledLoginItems().front());
    viewModel->confirmPendingRecoveryAction();
    scheduler->drain();
    EXPECT_TRUE(kinds().empty());
    EXPECT_EQ(rows.checkConsistency(), "");
}

}  // namespace
}  // namespace brivane::viewmodel_test
