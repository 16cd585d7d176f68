/*
 * Checks how the audit store gets events into its journal: when they are buffered, when they reach
 * the file, and what is kept when a write fails. A batched event waits in memory until the batch
 * is full or another kind of write comes, and then goes ahead of it, so the file keeps the order
 * of the calls. Most tests tag events by origin and compare the origins read back. Later tests
 * replace the appender or use a tiny disk to bring about full disks, half-written lines and two
 * stores writing at once.
 */
#include "junk/journal/junk_removal_audit_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <thread>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "platform/core/digest.h"
#include "platform/core/system_log.h"
#include "platform/core/trace.h"
#include "platform/plist/user_defaults.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Tier = JunkRemovalAuditDurabilityTier;

// Returns raw lines whether or not they parse. A last line without a newline counts too, and a
// missing file gives an empty list.
std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> result;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class JunkRemovalAuditStoreTest : public ::testing::Test {
  protected:
    // The origin serves as a label, so that a test can tell from origins() which events arrived
    // and in what order.
    JunkRemovalAuditEvent event(const std::string& origin) const {
        JunkRemovalAuditEvent e = makeAuditEventHeader(runID_, origin, kAuditKindOutcome);
        e.outcomeKind = "removed";
        return e;
    }
    // Goes through the reconciler's parser, so torn or foreign lines drop out. Only the current
    // journal is read, not the previous generation.
    std::vector<std::string> origins() const {
        std::vector<std::string> result;
        for (const auto& e : JunkRemovalAuditReconciler::readAuditEvents(journal_))
            result.push_back(e.origin);
        return result;
    }

    testing::TempDir dir_;
    // The two folders do not exist at first; the store has to make them on its first write.
    const std::string journal_ = dir_ / "Logs/Brivane/junk-removal-audit.jsonl";
    const platform::Uuid runID_ = platform::Uuid::random();
};

TEST_F(JunkRemovalAuditStoreTest, BatchedEventsWaitForTheSixtyFourthOrTheNextOtherWrite) {
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    // A batched append returns true as soon as the event is held in memory, so true does not mean
    // it is on disk. After 63 of them there is still no file; the next one writes all 64.
    for (int i = 0; i < 63; ++i)
        EXPECT_TRUE(store.appendEvent(event(std::to_string(i)), Tier::batched));
    EXPECT_FALSE(fs::exists(journal_));
    EXPECT_TRUE(store.appendEvent(event("63"), Tier::batched));
    EXPECT_EQ(lines(journal_).size(), 64u);

    // Ten more events wait until the standard one takes them along: 64 + 10 + 1 = 75, with the ten
    // at positions 64 to 73 ahead of it.
    for (int i = 0; i < 10; ++i)
        store.appendEvent(event("b" + std::to_string(i)), Tier::batched);
    EXPECT_TRUE(store.appendEvent(event("standard"), Tier::standard));
    const auto all = origins();
    ASSERT_EQ(all.size(), 75u);
    EXPECT_EQ(all[64], "b0");
    EXPECT_EQ(all[73], "b9");
    EXPECT_EQ(all[74], "standard");

    // A run start empties the buffer in the same way, which makes 77 events with the start last.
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

// A write-ahead event must be on record before the removal it announces, so even the batched tier
// cannot hold it back. The event already waiting goes first, which keeps the order.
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

    // 999 characters and a newline make exactly 1000 bytes. A journal at the limit is not yet past
    // it, so this append goes into the same file and only then pushes it over.
    dir_.write("Logs/Brivane/junk-removal-audit.jsonl", std::string(limit - 1, 'x') + "\n");
    store.appendEvent(event("appended"), Tier::standard);
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_GT(fs::file_size(journal_), limit);

    // The next append finds the journal too large and moves it over the older generation, whose
    // text is lost. The previous file then holds the long line and "appended", and the new journal
    // only "fresh".
    dir_.write("Logs/Brivane/junk-removal-audit.previous.jsonl", "old generation\n");
    store.appendEvent(event("fresh"), Tier::standard);
    EXPECT_EQ(origins(), (std::vector<std::string>{"fresh"}));
    EXPECT_EQ(lines(previous).size(), 2u);
    EXPECT_EQ(lines(previous).front(), std::string(limit - 1, 'x'));
}

// A plain file named "Logs" blocks the folder. Writes that must reach the disk return false, while
// the batched one still returns true because it has only been put in memory.
TEST_F(JunkRemovalAuditStoreTest, AFolderThatCannotBeMadeLosesTheWriteAndSaysSo) {
    dir_.write("Logs", "a file where the folder should be");
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    EXPECT_FALSE(store.appendEvent(event("lost"), Tier::standard));
    EXPECT_FALSE(store.appendWriteAheadEvent(event("lost"), Tier::critical));
    EXPECT_TRUE(store.appendEvent(event("buffered"), Tier::batched));
    EXPECT_FALSE(store.recordRunStart(runID_, "x", 0, 0));
    EXPECT_FALSE(fs::exists(journal_));
}

// The torn text has no newline at its end. The store has to start a new line before its own event,
// or both would merge into one line that cannot be parsed.
TEST_F(JunkRemovalAuditStoreTest, ATornLastLineStaysALineOfItsOwn) {
    dir_.write("Logs/Brivane/junk-removal-audit.jsonl", R"({"schemaVersion":1,"runID":"E6)");
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });
    store.appendEvent(event("after the crash"), Tier::standard);
    const auto all = lines(journal_);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], R"({"schemaVersion":1,"runID":"E6)");
    EXPECT_EQ(origins(), (std::vector<std::string>{"after the crash"}));
}

// The link leads to a real, writable file, so an open that followed it would succeed and append
// there. Both writes must fail instead, leave the link in place and name the reason in the trace.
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

// Held events belong to their own store: the standard write of the second one must not flush what
// the first still holds.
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
    // The store asks for the salt through this callback. With none in the defaults, the first hash
    // creates one and saves it as a UUID in its canonical text form.
    JunkRemovalAuditStore store(dir / "j.jsonl", [&] { return auditPathSalt(defaults); });

    const std::string hash = store.pathHash(platform::FileURL("/tmp/b"));
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A path is put in standard form before hashing, so "..", and a slash at the end, make no
    // difference.
    EXPECT_EQ(store.pathHash(platform::FileURL("/tmp/a/../b")), hash);
    EXPECT_EQ(store.pathHash(platform::FileURL("/tmp/b/")), hash);
    const auto salt = defaults.stringForKey(kJunkAuditPathSaltKey);
    ASSERT_TRUE(salt);
    EXPECT_TRUE(platform::Uuid::parse(*salt));
    EXPECT_EQ(*salt, platform::Uuid::parse(*salt)->string());

    // With the salt gone from the defaults, the next hash makes a new one. The value must
    // therefore not be remembered from the first call.
    defaults.removeObjectForKey(kJunkAuditPathSaltKey);
    EXPECT_NE(store.pathHash(platform::FileURL("/tmp/b")), hash);

    // The salt stands directly before the path, with no separator; 8 bytes of the digest give the
    // 16 hex digits.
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
    // The returned function keeps a pointer to this object, so the disk must outlive the store
    // that uses it; declare it first.
    JunkRemovalAuditStore::Appender appender() {
        return [this](int fd, std::string_view bytes, bool fullSync) {
            ++calls;
            if (full)
                return JunkRemovalAuditStore::AppendResult{ENOSPC};
            return JunkRemovalAuditStore::appendToFile(fd, bytes, fullSync);
        };
    }
};

TEST_F(JunkRemovalAuditStoreTest, EventsAWriteCouldNotTakeGoWithTheNextOnceAndInOrder) {
    FlakyDisk disk;
    JunkRemovalAuditStore store(
        journal_, [] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64,
        disk.appender());
    EXPECT_TRUE(store.recordRunStart(runID_, "start", 2, 200));
    EXPECT_FALSE(store.needsReserve());
    disk.full = true;
    // Accepted into memory, so the full disk does not show yet. The standard append that follows
    // tries to write both events, fails and keeps both.
    EXPECT_TRUE(store.appendEvent(event("batched"), Tier::batched));
    EXPECT_FALSE(store.appendEvent(event("standard"), Tier::standard));
    // A full disk during a live run: the run is to start nothing more.
    EXPECT_TRUE(store.needsReserve());
    // An attempt the journal did not take is not made, so it is not kept either.
    EXPECT_FALSE(store.appendWriteAheadEvent(event("attempt"), Tier::critical));
    // Two events are held, "batched" and "standard"; the refused attempt is not among them.
    EXPECT_EQ(store.pendingEventCount(), 2u);
    EXPECT_EQ(origins(), (std::vector<std::string>{"start"}));

    JunkRemovalExecutionReport report;
    report.runID = runID_;
    // Unlike an attempt, a summary tells of something that has already happened, so it is kept for
    // later and the count goes up to 3.
    EXPECT_FALSE(store.recordRunSummary(runID_, "summary", report));
    EXPECT_EQ(store.pendingEventCount(), 3u);
    disk.full = false;
    // With room again, one append writes the three held events and then its own. Each must appear
    // once, in the order of the calls.
    EXPECT_TRUE(store.appendEvent(event("after"), Tier::standard));
    EXPECT_EQ(origins(),
              (std::vector<std::string>{"start", "batched", "standard", "summary", "after"}));
    EXPECT_EQ(store.pendingEventCount(), 0u);
}

using testing::roomPastEnd;
using testing::SmallDisk;

TEST_F(JunkRemovalAuditStoreTest, ALiveRunKeepsItsReserveInTheJournalAndGivesItBackAtItsSummary) {
    // What an earlier version left beside the journal goes at the next live start.
    const std::string legacy = junkRemovalAuditReservePath(journal_);
    EXPECT_EQ(fs::path(legacy).filename(), ".junk-removal-audit.jsonl.reserve");
    dir_.write("Logs/Brivane/.junk-removal-audit.jsonl.reserve", std::string(100'000, '\0'));
    JunkRemovalAuditStore store(journal_, [] { return "salt"; });

    // A dry run removes nothing and keeps nothing.
    const auto dry = platform::Uuid::random();
    // The last argument marks the run as dry. Such a start takes no room past the end and leaves
    // the old reserve file where it is.
    EXPECT_TRUE(store.recordRunStart(dry, "dry", 100, 1, true));
    EXPECT_LT(roomPastEnd(journal_), 8192);
    EXPECT_TRUE(fs::exists(legacy));
    JunkRemovalExecutionReport dryReport;
    dryReport.dryRun = true;
    EXPECT_TRUE(store.recordRunSummary(dry, "dry", dryReport));

    // The second round shows that the same store can take the room again after giving it back.
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(store.recordRunStart(runID_, "start", 100, 1));
        EXPECT_FALSE(fs::exists(legacy));
        // Kept past the journal's end, topped up after each write.
        EXPECT_GE(roomPastEnd(journal_),
                  static_cast<std::int64_t>(JunkRemovalAuditStore::kReserveBytesPerRun) - 4096);
        // These appends use up room past the end; the check after them holds only if the store
        // keeps adding to it.
        for (int i = 0; i < 200; ++i)
            store.appendEvent(event("item"), Tier::standard);
        EXPECT_GE(roomPastEnd(journal_),
                  static_cast<std::int64_t>(JunkRemovalAuditStore::kReserveBytesPerRun) - 4096);
        EXPECT_FALSE(store.needsReserve());
        // A successful run gives its room back with its summary.
        JunkRemovalExecutionReport report;
        report.runID = runID_;
        EXPECT_TRUE(store.recordRunSummary(runID_, "summary", report));
        EXPECT_LT(roomPastEnd(journal_), 8192);
    }
    EXPECT_FALSE(fs::exists(legacy));
    // The reserved room must not show up as content: the last thing read is still the summary.
    EXPECT_EQ(JunkRemovalAuditReconciler::readAuditEvents(journal_).back().kind, "runSummary");
}

// One store stops mid-append at the gate: a second instance's append must wait for it,
// not land in the middle of its line.
TEST_F(JunkRemovalAuditStoreTest, ASecondInstanceWaitsForAnAppendInProgress) {
    std::mutex mutex;
    std::condition_variable changed;
    bool halfway = false;
    bool open = false;
    JunkRemovalAuditStore first(
        journal_, [] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64,
        [&](int fd, std::string_view bytes, bool) {
            const std::size_t half = bytes.size() / 2;
            EXPECT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
            std::unique_lock lock(mutex);
            halfway = true;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            lock.unlock();
            const std::string_view rest = bytes.substr(half);
            EXPECT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
            return JunkRemovalAuditStore::AppendResult{};
        });
    JunkRemovalAuditStore second(journal_, [] { return "salt"; });
    // The lock looked for below is on the folder, not on the journal, so the folder's inode must
    // be known before either store writes.
    dir_.mkdir("Logs/Brivane");
    struct stat folder {};
    ASSERT_EQ(::stat((dir_ / "Logs/Brivane").c_str(), &folder), 0);

    std::thread writer([&] { EXPECT_TRUE(first.appendEvent(event("first"), Tier::standard)); });
    {
        std::unique_lock lock(mutex);
        // The second store may start only once the first is in the middle of its line, or it could
        // simply get in first and prove nothing.
        changed.wait(lock, [&] { return halfway; });
    }
    std::atomic<bool> secondDone = false;
    std::thread other([&] {
        EXPECT_TRUE(second.appendEvent(event("second"), Tier::standard));
        secondDone = true;
    });
    // Until the second instance either waits on the lock (seen in /proc/locks) or is done.
    const std::string inode = ":" + std::to_string(folder.st_ino) + " ";
    const auto waiting = [&] {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            // The kernel marks a waiter that is blocked on a lock with "->"; the holder's own line
            // has no such mark.
            if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
                line.find(inode) != std::string::npos)
                return true;
        }
        return false;
    };
    // Ends in either case. A store that did not wait would set secondDone, and the checks at the
    // end would find its line inside the other one.
    while (!secondDone && !waiting())
        std::this_thread::yield();
    {
        // The flag is set under the mutex so that the waiting appender cannot miss the change
        // between testing it and going to sleep.
        const std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    writer.join();
    other.join();
    EXPECT_EQ(origins(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(JunkRemovalAuditReconciler::readAuditEventsCounting(journal_).unreadableLines, 0u);
}

// Sets or clears the append-only flag; false where the file system has none.
bool setAppendOnly(const std::string& path, bool on) {
    // Read-only is enough for these ioctls, and it still works once the flag is set, when a plain
    // open for writing would be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that only the append-only bit changes. If that fails,
    // nothing is set, since the zero in flags would clear the others.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_F(JunkRemovalAuditStoreTest, AWriteThatCouldNotBeCutBackIsReportedAndNotWrittenTwice) {
    const std::string mount = dir_ / "disk";
    const SmallDisk disk(mount, "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs at " << mount << ": " << disk.error();
    const std::string journal = mount + "/junk-removal-audit.jsonl";
    JunkRemovalAuditStore store(journal, [] { return "salt"; });
    // Written before the disk is filled, so that the journal already owns a page with some space
    // left in it.
    ASSERT_TRUE(store.appendEvent(event("before"), Tier::standard));
    // Append-only: the cut-back after a short write is refused.
    if (!setAppendOnly(journal, true))
        GTEST_SKIP() << "no append-only flag here: " << std::strerror(errno);
    {
        // Room for the journal's first page only.
        std::ofstream filler(mount + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Each block is flushed at once, because a full disk shows only when the bytes leave the
        // stream's buffer. The loop ends at the first refusal.
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    // Thirty events stay below the batch size and wait in memory. With "last" they form one write
    // of 31 events, too much for what is left of the page, so it stops partway.
    for (int i = 0; i < 30; ++i)
        store.appendEvent(event("held" + std::to_string(i)), Tier::batched);
    platform::ScopedSystemLogCapture log;
    EXPECT_FALSE(store.appendEvent(event("last"), Tier::standard));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, platform::LogLevel::error);
    EXPECT_NE(entries[0].message.find("could not be cut back"), std::string::npos)
        << entries[0].message;
    // What went in whole is no longer held.
    EXPECT_LT(store.pendingEventCount(), 31u);

    // Frees the disk while the journal is still append-only, so the remaining events have to go in
    // behind the torn line.
    fs::remove(mount + "/filler");
    EXPECT_TRUE(store.appendEvent(event("after"), Tier::standard));
    EXPECT_TRUE(setAppendOnly(journal, false));
    std::vector<std::string> expected = {"before"};
    for (int i = 0; i < 30; ++i)
        expected.push_back("held" + std::to_string(i));
    expected.push_back("last");
    expected.push_back("after");
    // 33 events are expected: "before", the thirty held ones, "last" and "after". A repeated or
    // lost event would change the number, a misplaced one the order compared below.
    EXPECT_EQ(JunkRemovalAuditReconciler::readAuditEvents(journal).size(), expected.size());
    std::vector<std::string> read;
    for (const auto& e : JunkRemovalAuditReconciler::readAuditEvents(journal))
        read.push_back(e.origin);
    EXPECT_EQ(read, expected);
    // The line the full disk tore stays a line of its own.
    EXPECT_EQ(JunkRemovalAuditReconciler::readAuditEventsCounting(journal).unreadableLines, 1u);
}

}  // namespace
}  // namespace brivane
