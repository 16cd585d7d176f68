#include "junk/journal/junk_removal_audit_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "platform/core/digest.h"
#include "platform/core/trace.h"
#include "platform/plist/user_defaults.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Tier = JunkRemovalAuditDurabilityTier;

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> result;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class JunkRemovalAuditStoreTest : public ::testing::Test {
  protected:
    JunkRemovalAuditEvent event(const std::string& origin) const {
        JunkRemovalAuditEvent e = makeAuditEventHeader(runID_, origin, kAuditKindOutcome);
        e.outcomeKind = "removed";
        return e;
    }
    std::vector<std::string> origins() const {
        std::vector<std::string> result;
        for (const auto& e : JunkRemovalAuditReconciler::readAuditEvents(journal_))
            result.push_back(e.origin);
        return result;
    }

    testing::TempDir dir_;
    const std::string journal_ = dir_ / "Logs/Brivane/junk-removal-audit.jsonl";
    const platform::Uuid runID_ = platform::Uuid::random();
};

TEST_F(JunkRemovalAuditStoreTest, BatchedEventsWaitForTheSixtyFourthOrTheNextOtherWrite) {
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    for (int i = 0; i < 63; ++i)
        EXPECT_TRUE(store.appendEvent(event(std::to_string(i)), Tier::batched));
    EXPECT_FALSE(fs::exists(journal_));
    EXPECT_TRUE(store.appendEvent(event("63"), Tier::batched));
    EXPECT_EQ(lines(journal_).size(), 64u);

    for (int i = 0; i < 10; ++i)
        store.appendEvent(event("b" + std::to_string(i)), Tier::batched);
    EXPECT_TRUE(store.appendEvent(event("standard"), Tier::standard));
    const auto all = origins();
    ASSERT_EQ(all.size(), 75u);
    EXPECT_EQ(all[64], "b0");
    EXPECT_EQ(all[73], "b9");
    EXPECT_EQ(all[74], "standard");

    store.appendEvent(event("waiting"), Tier::batched);
    EXPECT_TRUE(store.recordRunStart(runID_, "start", 3, 300));
    const auto events = JunkRemovalAuditReconciler::readAuditEvents(journal_);
    ASSERT_EQ(events.size(), 77u);
    EXPECT_EQ(events[75].origin, "waiting");
    EXPECT_EQ(events[76].kind, "runStarted");
    EXPECT_EQ(events[76].plannedCount, 3);
    EXPECT_EQ(events[76].plannedBytes, 300);
    EXPECT_FALSE(events[76].durabilityTier);
}

TEST_F(JunkRemovalAuditStoreTest, AWriteAheadEventReachesTheFileWhateverItsTier) {
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    store.appendEvent(event("earlier"), Tier::batched);
    EXPECT_TRUE(store.appendWriteAheadEvent(event("attempt"), Tier::batched));
    EXPECT_EQ(origins(), (std::vector<std::string>{"earlier", "attempt"}));
    EXPECT_TRUE(store.appendWriteAheadEvent(event("large"), Tier::critical));
    EXPECT_EQ(origins().back(), "large");
}

TEST_F(JunkRemovalAuditStoreTest, RotatesOnlyAJournalPastTheLimit) {
    constexpr std::uint64_t limit = 1000;
    JunkRemovalAuditStore store(
        journal_, [] { return "salt"; }, limit);
    const std::string previous = previousGenerationPath(journal_);
    EXPECT_EQ(fs::path(previous).filename(), "junk-removal-audit.previous.jsonl");

    dir_.write("Logs/Brivane/junk-removal-audit.jsonl", std::string(limit - 1, 'x') + "\n");
    store.appendEvent(event("appended"), Tier::standard);
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_GT(fs::file_size(journal_), limit);

    dir_.write("Logs/Brivane/junk-removal-audit.previous.jsonl", "old generation\n");
    store.appendEvent(event("fresh"), Tier::standard);
    EXPECT_EQ(origins(), (std::vector<std::string>{"fresh"}));
    EXPECT_EQ(lines(previous).size(), 2u);
    EXPECT_EQ(lines(previous).front(), std::string(limit - 1, 'x'));
}

TEST_F(JunkRemovalAuditStoreTest, AFolderThatCannotBeMadeLosesTheWriteAndSaysSo) {
    dir_.write("Logs", "a file where the folder should be");
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    EXPECT_FALSE(store.appendEvent(event("lost"), Tier::standard));
    EXPECT_FALSE(store.appendWriteAheadEvent(event("lost"), Tier::critical));
    EXPECT_TRUE(store.appendEvent(event("buffered"), Tier::batched));
    EXPECT_FALSE(store.recordRunStart(runID_, "x", 0, 0));
    EXPECT_FALSE(fs::exists(journal_));
}

TEST_F(JunkRemovalAuditStoreTest, ATornLastLineStaysALineOfItsOwn) {
    dir_.write("Logs/Brivane/junk-removal-audit.jsonl", R"({"schemaVersion":1,"runID":"E6)");
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    store.appendEvent(event("after the crash"), Tier::standard);
    const auto all = lines(journal_);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], R"({"schemaVersion":1,"runID":"E6)");
    EXPECT_EQ(origins(), (std::vector<std::string>{"after the crash"}));
}

TEST_F(JunkRemovalAuditStoreTest, NeverWritesThroughALinkPlantedAtTheJournalsName) {
    const std::string victim = dir_.write("victim.txt", "precious\n");
    dir_.mkdir("Logs/Brivane");
    fs::create_symlink(victim, journal_);
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    platform::ScopedTraceCapture traces;

    EXPECT_FALSE(store.appendEvent(event("planted"), Tier::critical));
    EXPECT_FALSE(store.recordRunStart(runID_, "planted", 1, 1));

    EXPECT_EQ(lines(victim), (std::vector<std::string>{"precious"}));
    EXPECT_TRUE(fs::is_symlink(journal_));
    ASSERT_FALSE(traces.lines().empty());
    EXPECT_NE(traces.lines().front().find("symbolic link"), std::string::npos)
        << traces.lines().front();
}

TEST_F(JunkRemovalAuditStoreTest, StoresOnTwoFilesKeepApart) {
    JunkRemovalAuditStore first(journal_, [] { return "salt"; });
    JunkRemovalAuditStore second(dir_ / "scratch.jsonl", [] { return "salt"; });
    first.appendEvent(event("first"), Tier::batched);
    second.appendEvent(event("second"), Tier::standard);
    EXPECT_FALSE(fs::exists(journal_));
    EXPECT_EQ(lines(dir_ / "scratch.jsonl").size(), 1u);
}

TEST(JunkRemovalAuditPathHash, IsSixteenHexDigitsOfTheSaltedStandardisedPath) {
    testing::TempDir dir;
    platform::UserDefaults defaults(dir / "defaults.plist");
    JunkRemovalAuditStore store(dir / "j.jsonl", [&] { return auditPathSalt(defaults); });

    const std::string hash = store.pathHash(platform::FileURL("/tmp/b"));
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(store.pathHash(platform::FileURL("/tmp/a/../b")), hash);
    EXPECT_EQ(store.pathHash(platform::FileURL("/tmp/b/")), hash);
    const auto salt = defaults.stringForKey(kJunkAuditPathSaltKey);
    ASSERT_TRUE(salt);
    EXPECT_TRUE(platform::Uuid::parse(*salt));
    EXPECT_EQ(*salt, platform::Uuid::parse(*salt)->string());

    defaults.removeObjectForKey(kJunkAuditPathSaltKey);
    EXPECT_NE(store.pathHash(platform::FileURL("/tmp/b")), hash);

    JunkRemovalAuditStore fixed(dir / "k.jsonl", [] { return "pepper"; });
    // SHA-256("pepper/tmp/b"), its first eight bytes.
    EXPECT_EQ(fixed.pathHash(platform::FileURL("/tmp/b")),
              platform::toHex(std::span<const std::uint8_t>(
                  platform::sha256(std::string_view("pepper/tmp/b")).data(), 8)));
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

// A journal file whose writes fail on demand, as a full disk's would: the failing ones
// leave nothing in the file.
struct FlakyDisk {
    bool full = false;
    int calls = 0;
    JunkRemovalAuditStore::Appender appender() {
        return [this](const std::string& path, std::string_view bytes, bool fullSync) {
            ++calls;
            if (full)
                return ENOSPC;
            return JunkRemovalAuditStore::appendToFile(path, bytes, fullSync);
        };
    }
};

TEST_F(JunkRemovalAuditStoreTest, EventsAWriteCouldNotTakeGoWithTheNextOnceAndInOrder) {
    FlakyDisk disk;
    JunkRemovalAuditStore store(
        journal_, [] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64,
        disk.appender());
    EXPECT_TRUE(store.recordRunStart(runID_, "start", 2, 200));
    disk.full = true;
    // Unlinking the reserve is the store's own doing; here the disk stays full.
    fs::remove(junkRemovalAuditReservePath(journal_));
    EXPECT_TRUE(store.appendEvent(event("batched"), Tier::batched));
    EXPECT_FALSE(store.appendEvent(event("standard"), Tier::standard));
    // An attempt the journal did not take is not made, so it is not kept either.
    EXPECT_FALSE(store.appendWriteAheadEvent(event("attempt"), Tier::critical));
    EXPECT_EQ(store.pendingEventCount(), 2u);
    EXPECT_EQ(origins(), (std::vector<std::string>{"start"}));

    JunkRemovalExecutionReport report;
    report.runID = runID_;
    EXPECT_FALSE(store.recordRunSummary(runID_, "summary", report));
    EXPECT_EQ(store.pendingEventCount(), 3u);
    disk.full = false;
    EXPECT_TRUE(store.appendEvent(event("after"), Tier::standard));
    EXPECT_EQ(origins(),
              (std::vector<std::string>{"start", "batched", "standard", "summary", "after"}));
    EXPECT_EQ(store.pendingEventCount(), 0u);
}

TEST_F(JunkRemovalAuditStoreTest, AFullDiskGivesUpTheReserveAndTriesOnceMore) {
    FlakyDisk disk;
    const std::string reserve = junkRemovalAuditReservePath(journal_);
    EXPECT_EQ(fs::path(reserve).filename(), ".junk-removal-audit.jsonl.reserve");
    JunkRemovalAuditStore store(
        journal_, [&] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64,
        [&](const std::string& path, std::string_view bytes, bool fullSync) {
            ++disk.calls;
            // Full until the reserve makes room.
            if (fs::exists(reserve))
                return ENOSPC;
            return JunkRemovalAuditStore::appendToFile(path, bytes, fullSync);
        });
    // Written before the reserve is set aside: one call.
    EXPECT_TRUE(store.recordRunStart(runID_, "start", 100, 1));
    ASSERT_TRUE(fs::exists(reserve));
    EXPECT_EQ(fs::file_size(reserve), 100 * JunkRemovalAuditStore::kReserveBytesPerItem +
                                          JunkRemovalAuditStore::kMinimumReserveBytes);
    disk.calls = 0;
    EXPECT_TRUE(store.appendEvent(event("closing"), Tier::standard));
    EXPECT_EQ(disk.calls, 2);
    EXPECT_FALSE(fs::exists(reserve));
    EXPECT_EQ(origins(), (std::vector<std::string>{"start", "closing"}));
    // A dry run removes nothing and keeps no reserve.
    EXPECT_TRUE(store.recordRunStart(platform::Uuid::random(), "dry", 100, 1, true));
    EXPECT_FALSE(fs::exists(reserve));
    EXPECT_EQ(JunkRemovalAuditReconciler::readAuditEvents(journal_).back().dryRun, true);
}

}  // namespace
}  // namespace brivane
