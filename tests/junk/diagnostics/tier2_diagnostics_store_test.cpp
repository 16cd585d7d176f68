/*
 * Exercises the file that keeps the detailed report of a session between starts, and the recorder
 * that fills it. A session must begin before anything is written, and a write is accepted only
 * under the ID of the active session; purging ends that right. Loading checks the header, age and
 * body, while the start-up sweep removes an expired file and leaves a small tombstone with its
 * date. The fixture holds the clock at one instant so that age limits can be tested to the second.
 * The recorder tests use a store of their own and wait for its queued writes before looking at the
 * file.
 */
#include "junk/diagnostics/tier2_diagnostics_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/diagnostics/junk_removal_diagnostics.h"
#include "platform/text/iso8601.h"
#include "platform/text/utf8.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every age in the fixture tests is measured from this instant, so the limits do not depend on
// when the tests run.
const platform::WallTime kNow = *platform::parseISO8601("2025-06-15T12:00:00.000Z");

class Tier2DiagnosticsStoreTest : public ::testing::Test {
  protected:
    // Returns the permission bits together with the set-ID and sticky bits, so an unexpected
    // special bit fails the comparison too. The struct is zeroed first, so the value is never read
    // from uninitialised memory.
    unsigned mode(const std::string& path) const {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    }
    // Builds a session file by hand: header lines, one empty line, then the body. Text passed as
    // extra must begin with its own newline, because it follows the session ID directly. The
    // default body starts with a newline as real reports do.
    std::string sessionFile(const std::string& writtenAt, const std::string& extra = "",
                            const std::string& body = "\nbody") const {
        return "schemaVersion=1\nwrittenAt=" + writtenAt + "\nrunSessionID=" + session_.string() +
               extra + "\n\n" + body;
    }
    std::string at(std::chrono::system_clock::duration offset) const {
        return platform::formatISO8601(kNow + offset);
    }
    // Writes past the store, so a test can plant headers and dates that persistSession would not
    // produce.
    void writeSession(const std::string& text) const {
        fs::create_directories(folder_);
        std::ofstream(store_.sessionFilePath(), std::ios::binary) << text;
    }

    testing::TempDir dir_;
    // Order matters among these members. The folder's path is built from the temporary directory
    // and the store from that path, and C++ initialises members in the order they are declared.
    const std::string folder_ = dir_ / "Diagnostics";
    platform::ClockOverride clock_{[] { return kNow; }, {}};
    // The second argument caps the body at 20 bytes, small enough for the truncation test to reach
    // with short strings.
    Tier2DiagnosticsStore store_{folder_, 20};
    const platform::Uuid session_ = platform::Uuid::random();
};

TEST_F(Tier2DiagnosticsStoreTest, OnlyTheActiveSessionWritesAPrivateFile) {
    // With no session begun the call does nothing, not even creating the folder.
    store_.persistSession("\nnothing yet", session_, 1, 2);
    EXPECT_FALSE(fs::exists(folder_));

    store_.beginSession(session_);
    store_.persistSession("\nother", platform::Uuid::random(), 1, 2);
    EXPECT_FALSE(fs::exists(store_.sessionFilePath()));
    store_.persistSession("\nreport", session_, 1, 2);
    // Three newlines follow totalCount=2: one ends the header line, one makes the empty separator
    // line and the third belongs to the body. Loading must give that last one back, as checked
    // below.
    EXPECT_EQ(testing::readFile(store_.sessionFilePath()),
              "schemaVersion=1\nwrittenAt=2025-06-15T12:00:00.000Z\nrunSessionID=" +
                  session_.string() + "\nnotableCount=1\ntotalCount=2\n\n\nreport");
    EXPECT_EQ(mode(folder_), 0700u);
    EXPECT_EQ(mode(store_.sessionFilePath()), 0600u);

    const auto loaded = store_.loadSession(14);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->body, "\nreport");
    EXPECT_EQ(loaded->runSessionID, session_);
    EXPECT_EQ(loaded->notableCount, 1);
    EXPECT_EQ(loaded->totalCount, 2);
    EXPECT_EQ(loaded->writtenAt, kNow);

    store_.purge();
    EXPECT_FALSE(fs::exists(store_.sessionFilePath()));
    // The ID is the one that was active before the purge. A late write with it is dropped, so a
    // purge cannot be undone by work that was still on its way.
    store_.persistSession("\nlate", session_, 0, 0);
    EXPECT_FALSE(fs::exists(store_.sessionFilePath()));
    // Purging again with no file left must be harmless.
    store_.purge();
}

TEST_F(Tier2DiagnosticsStoreTest, CutsALongBodyAtACharacterBoundary) {
    store_.beginSession(session_);
    // Exactly 20 bytes fit the limit, so the body is stored whole and without a note.
    store_.persistSession(std::string(20, 'a'), session_, 0, 0);
    EXPECT_EQ(store_.loadSession(14)->body, std::string(20, 'a'));

    store_.persistSession(std::string(21, 'a'), session_, 0, 0);
    // One byte over keeps the first 20 and adds the note. The note goes on top of the limit, and
    // it counts 0 because the body has no item lines.
    EXPECT_EQ(store_.loadSession(14)->body,
              std::string(20, 'a') + "\n\u2026 0 more items omitted; full detail not persisted\n");

    // "é" takes bytes 19 and 20: it goes whole.
    const std::string body = "\n  /x" + std::string(14, 'a') + "\u00E9\n  /y\n  /z";
    store_.persistSession(body, session_, 0, 0);
    const std::string kept = store_.loadSession(14)->body;
    EXPECT_TRUE(platform::isValidUtf8(kept));
    // Cutting at 20 would split the two-byte letter, so only 19 bytes are kept. The count of 3
    // takes in /y, /z and also /x, whose line was cut short.
    EXPECT_EQ(kept, "\n  /x" + std::string(14, 'a') +
                        "\n\u2026 3 more items omitted; full detail not persisted\n");
}

TEST_F(Tier2DiagnosticsStoreTest, LoadingRejectsAndDeletesWhatItCannotTrust) {
    // The first three rows fix the age window: exactly 14 days is accepted, one second more is
    // not, and neither is a date in the future. The rows after them break one part each: the
    // separator, the version, the body, a missing version line and the date. The last row shows
    // that a date without milliseconds is fine.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {sessionFile(at(-14 * 24h)), true},
        {sessionFile(at(-14 * 24h - 1s)), false},
        {sessionFile(at(1min)), false},
        {"schemaVersion=1\nwrittenAt=" + at(0s) + "\nno empty line", false},
        {sessionFile(at(0s)).replace(0, 15, "schemaVersion=2"), false},
        {sessionFile(at(0s), "", ""), false},
        {"writtenAt=" + at(0s) + "\n\nbody", false},
        {"schemaVersion=1\nwrittenAt=yesterday\n\nbody", false},
        {sessionFile("2025-06-15T11:00:00Z"), true},
    };
    for (const auto& c : cases) {
        writeSession(c.text);
        EXPECT_EQ(store_.loadSession(14).has_value(), c.accepted) << c.text;
        // Existence follows acceptance: a file rejected for one of these reasons is deleted by the
        // load itself.
        EXPECT_EQ(fs::exists(store_.sessionFilePath()), c.accepted) << c.text;
    }

    writeSession("schemaVersion=1\nwrittenAt=" + at(0s) +
                 "\nrunSessionID=not-a-uuid\ntotalCount=x\n\nbody");
    // The ID and the counts are extras. When they cannot be parsed the session still loads, with
    // no ID and zero counts.
    const auto lenient = store_.loadSession(14);
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->runSessionID);
    EXPECT_EQ(lenient->notableCount, 0);
    EXPECT_EQ(lenient->totalCount, 0);

    writeSession("\xFF\xFE not text");
    EXPECT_FALSE(store_.loadSession(14));
    // Bytes that are not UTF-8 are refused like the rows above, but this file stays on disk.
    EXPECT_TRUE(fs::exists(store_.sessionFilePath()));
}

TEST_F(Tier2DiagnosticsStoreTest, TheStartUpSweepRemovesOnlyAStaleFileAndLeavesATombstone) {
    writeSession(sessionFile(at(-13 * 24h)));
    store_.sweepSession(14, std::nullopt);
    EXPECT_TRUE(fs::exists(store_.sessionFilePath()));

    writeSession(sessionFile("2025-05-31T12:00:00.000Z"));
    // The file is 15 days old and so past the limit, but its run session is the one passed as
    // active, which spares it.
    store_.sweepSession(14, session_);
    EXPECT_TRUE(fs::exists(store_.sessionFilePath()));

    store_.sweepSession(14, std::nullopt);
    EXPECT_FALSE(fs::exists(store_.sessionFilePath()));
    // The tombstone repeats the date from the removed file, not the time of the sweep.
    EXPECT_EQ(testing::readFile(store_.tombstoneFilePath()),
              "schemaVersion=1\nwrittenAt=2025-05-31T12:00:00.000Z\n");
    EXPECT_EQ(mode(store_.tombstoneFilePath()), 0600u);
    EXPECT_EQ(store_.tombstoneWrittenAt(), platform::parseISO8601("2025-05-31T12:00:00Z"));

    writeSession("schemaVersion=1\n\nno date");
    store_.sweepSession(14, std::nullopt);
    // Without a date the age is unknown and the sweep leaves the file alone, where loading would
    // delete it.
    EXPECT_TRUE(fs::exists(store_.sessionFilePath()));

    std::ofstream(store_.tombstoneFilePath())
        << "schemaVersion=1\nwrittenAt=2025-01-02T03:04:05Z\n";
    EXPECT_EQ(store_.tombstoneWrittenAt(), platform::parseISO8601("2025-01-02T03:04:05.000Z"));
    store_.purge();
    EXPECT_FALSE(store_.tombstoneWrittenAt());
    store_.purge();
}

// The covered skip is there to be ignored: the recorder test expects one item in total per report,
// and a notable one only for a failure.
JunkRemovalExecutionReport reportWith(JunkRemovalOutcomeKind kind, const std::string& path) {
    JunkRemovalExecutionReport report;
    report.origin = "junk.Caches";
    JunkRemovalExecutionItem item;
    item.url = platform::FileURL(path);
    item.kind = kind;
    report.itemOutcomes = {item};
    JunkRemovalSkippedItem skip;
    skip.reason = JunkRemovalSkipReason::coveredByPlannedParent;
    report.plan.skippedItems = {skip};
    return report;
}

TEST(JunkDiagnosticsRecorder, TheFileEndsWithTheNewestSnapshotOfTheSession) {
    testing::TempDir dir;
    Tier2DiagnosticsStore store(dir / "Diagnostics");
    JunkDiagnosticsRecorder recorder(store);
    const platform::Uuid session = recorder.beginSession();
    EXPECT_EQ(recorder.runSessionID(), session);

    const auto first = reportWith(JunkRemovalOutcomeKind::removed, "/h/one");
    const auto second = reportWith(JunkRemovalOutcomeKind::failed, "/h/two");
    // Alternates ten removals with ten failures. Writes are queued while recording goes on, so the
    // check is on the final file: it must hold all 20 reports and not an earlier, shorter
    // snapshot.
    for (int i = 0; i < 20; ++i)
        recorder.record(i % 2 == 0 ? first : second);
    recorder.waitUntilPersisted();
    const auto reports = recorder.sessionReports();
    ASSERT_EQ(reports.size(), 20u);
    const auto loaded = store.loadSession(14);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->body, junkRemovalReconciliationText(reports));
    EXPECT_NE(loaded->body.find("## 清理 #20"), std::string::npos);
    EXPECT_EQ(loaded->notableCount, 10);
    EXPECT_EQ(loaded->totalCount, 20);
    EXPECT_EQ(loaded->runSessionID, session);

    // A new session starts empty; what the old one still had queued cannot write.
    recorder.record(first);
    // Begins while the write for the report just recorded may still be queued. The file from the
    // first session must be gone as well, so the new session cannot show old results.
    recorder.beginSession();
    recorder.waitUntilPersisted();
    EXPECT_FALSE(fs::exists(store.sessionFilePath()));
    EXPECT_TRUE(recorder.sessionReports().empty());

    recorder.record(second);
    recorder.clearSessionReports();
    recorder.waitUntilPersisted();
    EXPECT_TRUE(recorder.sessionReports().empty());
    // Clearing empties the list in memory but leaves the file, which still holds the one report
    // recorded in this session.
    EXPECT_EQ(store.loadSession(14)->totalCount, 1);
}

}  // namespace
}  // namespace brivane
