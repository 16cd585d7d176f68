/*
 * Feeds the discovery scripted results through a fake metadata query and checks the records and
 * trace lines that come out. The fake is installed for a scope and reports its end through the
 * main queue, so the scope must last as long as the run that uses it. The tests cover the reading
 * and merging of items, the limit, refusal and time-out, and the rule that picks between two
 * records.
 */
#include "applications/inventory/spotlight_application_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "applications/inventory/fake_metadata_query.h"
#include "platform/core/trace.h"
#include "support/app_bundle_fixture.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using SpotlightRecord = SpotlightApplicationDiscovery::Record;
using platform::FileURL;
using testing::metadataItem;

const platform::WallTime kEarly{std::chrono::hours(1000)};
const platform::WallTime kLate{std::chrono::hours(2000)};

// The run waits for gathering to finish, and the fake finishes through the main queue, so the wait
// takes place on another thread while the main queue stays free.
std::vector<SpotlightRecord> runOffMain(const SpotlightApplicationDiscovery& discovery) {
    std::vector<SpotlightRecord> records;
    testing::runOffMainThread([&] { records = discovery.run(applicationBundlePredicate()); });
    return records;
}

bool hasLineStarting(const std::vector<std::string>& lines, std::string_view prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

TEST(SpotlightApplicationDiscovery, ReadsItemsMergedByPath) {
    // A usable path with attributes of the wrong type: text in place of a date, a number in place
    // of a name. The record is kept and those attributes are dropped.
    platform::PlistDictionary badDates;
    badDates[std::string(platform::kMDItemPath)] = "/Applications/Odd.app";
    badDates[std::string(platform::kMDItemUsedDates)] = platform::PlistArray{"yesterday"};
    badDates[std::string(platform::kMDItemDisplayName)] = 42;
    // Six results give three records: the string and the dictionary without a path are dropped,
    // and the last item folds into the first once Sub/.. is resolved.
    const testing::ScopedFakeMetadataAnswer answer({{
        metadataItem("/Applications/A.app", kEarly, {}, "A"),
        platform::PlistValue("not an item"),
        platform::PlistValue(platform::PlistDictionary{}),  // no path
        metadataItem("/Applications/./B.app", std::nullopt, {kEarly, kLate}),
        platform::PlistValue(badDates),
        metadataItem("/Applications/Sub/../A.app", kLate),
    }});
    const platform::ScopedTraceCapture traces;
    const std::vector<SpotlightRecord> records = runOffMain({});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].url, FileURL("/Applications/A.app"));
    EXPECT_EQ(records[0].lastUsedDate, kLate);  // the later of the two
    // The later record replaces the earlier one whole: the name "A" came with kEarly and is not
    // carried over.
    EXPECT_EQ(records[0].displayName, std::nullopt);
    EXPECT_EQ(records[1].url, FileURL("/Applications/B.app"));
    EXPECT_EQ(records[1].usedDates, (std::vector<platform::WallTime>{kEarly, kLate}));
    EXPECT_EQ(records[2].url, FileURL("/Applications/Odd.app"));
    EXPECT_TRUE(records[2].usedDates.empty());
    EXPECT_EQ(records[2].displayName, std::nullopt);

    const auto lines = traces.lines();
    EXPECT_TRUE(hasLineStarting(lines,
                                "apps.spotlight.start predicate=kMDItemContentType == "
                                "\"com.apple.application-bundle\" timeout=5.0s"));
    EXPECT_TRUE(hasLineStarting(lines, "apps.spotlight.finish elapsed="));
}

TEST(SpotlightApplicationDiscovery, LimitsAndFailuresGiveFewerRecords) {
    const std::vector<platform::PlistValue> three = {metadataItem("/Applications/A.app"),
                                                     metadataItem("/Applications/B.app"),
                                                     metadataItem("/Applications/C.app")};
    {
        const testing::ScopedFakeMetadataAnswer answer({three});
        // A limit of 0 or below gives no records, so -1 must not turn into a huge unsigned count.
        EXPECT_TRUE(runOffMain({0, 5.0}).empty());
        EXPECT_EQ(runOffMain({2, 5.0}).size(), 2u);
        EXPECT_EQ(runOffMain({-1, 5.0}).size(), 0u);
    }
    {
        // A refusal answers at once: long before this wait could end.
        const testing::ScopedFakeMetadataAnswer answer({three, 0ms, true});
        // Half of the 120-second wait leaves plenty of room for a slow machine, yet still tells an
        // immediate return from a wait that ran out.
        const auto started = platform::monotonicNow();
        EXPECT_TRUE(runOffMain({5000, 120.0}).empty());
        EXPECT_LT(platform::secondsSince(started), 60.0);
    }
    {
        // Gathering outlasts the wait, held until the test lets it go: nothing, and the
        // time-out line.
        const auto held = std::make_shared<std::atomic<bool>>(true);
        const testing::ScopedFakeMetadataAnswer answer({three, 0ms, false, held});
        const platform::ScopedTraceCapture traces;
        EXPECT_TRUE(runOffMain({5000, 0.1}).empty());
        EXPECT_TRUE(hasLineStarting(traces.lines(), "apps.spotlight.timeout elapsed="));
        EXPECT_TRUE(hasLineStarting(traces.lines(),
                                    "apps.spotlight.start predicate=kMDItemContentType == "
                                    "\"com.apple.application-bundle\" timeout=0.1s"));
        // The abandoned query still finishes on the main thread later.
        *held = false;
        // The condition stays false, so the main queue runs for the full 50 ms, which gives the
        // block posted each millisecond room to end while the test is still running.
        platform::runMainQueueUntil([] { return false; }, 50ms);
    }
}

TEST(SpotlightApplicationDiscovery, PreferenceKeepsTheEarlierRecordOnEveryTie) {
    const SpotlightRecord withDate{FileURL("/a"), kEarly, {}, {}};
    const SpotlightRecord laterDate{FileURL("/b"), kLate, {}, {}};
    const SpotlightRecord sameDate{FileURL("/c"), kEarly, {}, {}};
    // Three used dates, one of them repeated, against one in fewDays. Its kLate is later than
    // withDate's last use, yet withDate wins in both orders: a last-used date outranks used dates.
    const SpotlightRecord manyDays{FileURL("/d"), std::nullopt, {kEarly, kLate, kLate}, {}};
    const SpotlightRecord fewDays{FileURL("/e"), std::nullopt, {kEarly}, {}};
    // One used date, as in fewDays, so fewDays wins by coming first even though kLate is the later
    // date.
    const SpotlightRecord otherFew{FileURL("/f"), std::nullopt, {kLate}, {}};
    const struct {
        const SpotlightRecord& first;
        const SpotlightRecord& second;
        const SpotlightRecord& kept;
    } cases[] = {
        {withDate, laterDate, laterDate}, {laterDate, withDate, laterDate},
        {withDate, sameDate, withDate},   {manyDays, withDate, withDate},
        {withDate, manyDays, withDate},   {fewDays, manyDays, manyDays},
        {fewDays, otherFew, fewDays},
    };
    // Addresses are compared, not values: preferred must return one of its own arguments by
    // reference, and the table holds references so that the addresses are those of the records
    // above.
    for (const auto& c : cases)
        EXPECT_EQ(&SpotlightRecord::preferred(c.first, c.second), &c.kept) << c.first.url.path();
}

}  // namespace
}  // namespace brivane
