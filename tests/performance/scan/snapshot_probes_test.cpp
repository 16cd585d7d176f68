/*
 * Checks the probes that read volume capacity, memory statistics and Mail's index, and the live
 * context that hands their results to a scan. A probe is pointed at a temporary folder, a fixture
 * folder or a scoped home, and where possible its result is compared as one whole snapshot. The
 * scoped objects stand in for the home, the system root and the process list while they live, so
 * they have to be declared before the probe is called. The closing test checks that equal
 * snapshots hash alike.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "performance/scan/performance_mail_preflight_snapshot.h"
#include "performance/scan/performance_memory_pressure_snapshot.h"
#include "performance/scan/performance_scan_context.h"
#include "performance/scan/performance_volume_capacity_snapshot.h"
#include "platform/process/running_applications.h"
#include "performance/scan/scan_test_helpers.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Volume = PerformanceVolumeCapacitySnapshot;
using Memory = PerformanceMemoryPressureSnapshot;
using Mail = PerformanceMailPreflightSnapshot;

// Top of the signed 64-bit range, used to push the capacity subtraction past what the type can
// hold.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// Turns a figure in kilobytes into pages of the machine running the test, so the expected counts
// hold for other page sizes too. With 4096-byte pages, 1048576 kB become 262144 pages. Multiplying
// before dividing avoids losing a fraction of a page early.
std::uint64_t pages(std::uint64_t kilobytes) {
    return kilobytes * 1024 / static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Only the short name differs between processes made here, so it alone can decide whether one is
// taken for Mail.
platform::RunningProcess process(const std::string& shortName) {
    platform::RunningProcess p;
    p.pid = 4242;
    p.shortName = shortName;
    p.hasCommandLine = true;
    return p;
}

TEST(PerformanceVolumeCapacitySnapshot, ProbeOfAFolderHasOnlyThePlainFigure) {
    const testing::TempDir dir;
    const auto snapshot = Volume::probe(dir.path());
    // The lines below dereference the snapshot, so the test has to stop here if the probe found
    // nothing.
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->volumePath, dir.path());
    EXPECT_GE(snapshot->availableBytes, 0);
    EXPECT_FALSE(snapshot->importantUsageAvailableBytes);
    EXPECT_FALSE(snapshot->opportunisticUsageAvailableBytes);
    // Neither optional figure is set, so there is no excess to report and the estimate falls to 0.
    EXPECT_EQ(Volume::estimatedPurgeableBytes(*snapshot), 0);

    // A path that does not exist gives no snapshot at all, not one filled with zeros.
    EXPECT_FALSE(Volume::probe(dir / "missing"));
}

// The estimate is the largest of important minus available, opportunistic minus available, and 0.
// For {100, 150, 400} the excesses are 50 and 300, which gives 300. An absent figure contributes
// nothing. With -1 available and the largest important figure the true difference is one too many
// for the type, and the result stays at the maximum. The smallest important figure must likewise
// end at 0 instead of wrapping round.
TEST(PerformanceVolumeCapacitySnapshot, EstimateIsTheLargerExcessFlooredAtZero) {
    const std::optional<std::int64_t> none;
    const struct {
        std::int64_t available;
        std::optional<std::int64_t> important;
        std::optional<std::int64_t> opportunistic;
        std::int64_t expected;
    } cases[] = {
        {1'000, none, none, 0},
        {10'000'000'000, 15'000'000'000, none, 5'000'000'000},
        {10'000'000'000, none, 10'000'000'001, 1},
        {10'000'000'000, 9'000'000'000, 8'000'000'000, 0},  // below available: no estimate
        {100, 300, 200, 200},
        {100, 150, 400, 300},
        {-1, kLargest, none, kLargest},  // the difference would overflow
        {1, std::numeric_limits<std::int64_t>::min(), none, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Volume::estimatedPurgeableBytes({"/", c.available, c.important, c.opportunistic}),
                  c.expected);
    }
}

// The kilobyte figures are converted to pages, while nr_zspages is expected as the plain 12345.
// The wired parts are summed first: 40960 + 81920 + 16384 + 32768 is 172032 kB, or 43008 pages of
// 4096 bytes. Counts with no source in the statistics are 0.
TEST(PerformanceMemoryPressureSnapshot, FixtureStatisticsGiveTheDocumentedSnapshot) {
    const auto snapshot = Memory::probe(testing::performanceScanFixture("proc"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, (Memory{
                             static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)),
                             pages(1048576),                        // MemFree
                             pages(4194304),                        // Active
                             pages(2097152),                        // Inactive
                             0,                                     // no speculative count
                             pages(40960 + 81920 + 16384 + 32768),  // wired parts
                             12345,                                 // nr_zspages
                             0,                                     // no purgeable count
                         }));

    // A folder without the statistics files gives no snapshot, so a caller can tell missing data
    // from a machine with no free pages.
    const testing::TempDir empty;
    EXPECT_FALSE(Memory::probe(empty.path()));
}

class MailPreflight : public ::testing::Test {
  protected:
    std::string mailRoot() const { return home_.dir() / "Library/Mail"; }
    // The index is filled to an exact size, which lets a test recognise by databaseBytes alone
    // which version folder was picked.
    void writeIndex(const std::string& version, std::size_t bytes) const {
        home_.dir().write("Library/Mail/" + version + "/MailData/Envelope Index",
                          std::string(bytes, 'x'));
    }

    testing::ScopedHome home_;
    // The list names one unrelated process on purpose. Passing {} instead would read as a process
    // list that could not be read, and isMailRunning would then be true in each test that expects
    // false.
    platform::ScopedRunningApplications noMail_{{}, {process("bash")}};
};

TEST_F(MailPreflight, WithoutAMailFolderNothingIsFound) {
    EXPECT_EQ(Mail::probe(), (Mail{mailRoot(), std::nullopt, 0, false, false, false}));

    // Only a file named exactly "Envelope Index" counts. A version folder that holds nothing but
    // similar names leaves the snapshot as blank as no Mail folder does.
    home_.dir().write("Library/Mail/V10/MailData/Other Index", "x");
    home_.dir().write("Library/Mail/V10/MailData/Envelope Index.bak", "x");
    EXPECT_EQ(Mail::probe(), (Mail{mailRoot(), std::nullopt, 0, false, false, false}));
}

// Version folders have to be compared by number: as text, "V9" would sort after "V10". The three
// sizes differ, so 2048 proves the choice. The -shm file lies in V9 and must not set V10's flag.
TEST_F(MailPreflight, TheHighestVersionFolderWinsWithItsActivityFiles) {
    writeIndex("V2", 10);
    writeIndex("V9", 900);
    writeIndex("V10", 2048);
    home_.dir().write("Library/Mail/V10/MailData/Envelope Index-wal", "w");
    home_.dir().write("Library/Mail/V9/MailData/Envelope Index-shm", "s");

    const std::string index = mailRoot() + "/V10/MailData/Envelope Index";
    EXPECT_EQ(Mail::probe(), (Mail{mailRoot(), index, 2048, true, false, false}));

    // Swapping the -wal file for a -shm file flips both flags, which shows that each follows its
    // own file and that nothing is kept from the earlier probe.
    home_.dir().write("Library/Mail/V10/MailData/Envelope Index-shm", "s");
    std::filesystem::remove(index + "-wal");
    EXPECT_EQ(Mail::probe(), (Mail{mailRoot(), index, 2048, false, true, false}));
}

// The path is reported because something of that name exists, but a directory has no database
// size, so the byte count stays 0.
TEST_F(MailPreflight, AFolderNamedLikeTheIndexHasNoSize) {
    home_.dir().mkdir("Library/Mail/V10/MailData/Envelope Index");
    const Mail snapshot = Mail::probe();
    EXPECT_EQ(snapshot.envelopeIndexPath, mailRoot() + "/V10/MailData/Envelope Index");
    EXPECT_EQ(snapshot.databaseBytes, 0);
}

// Case is ignored and only the last path component counts, so "x/MAIL" matches. A bare "mail" has
// to be the whole name, which rules out "gmail", "Mailbox" and "mail-helper", whereas longer names
// such as "com.apple.MailS" and "mailserviceagent2" still match.
TEST_F(MailPreflight, MailIsRunningWhenAProcessNameSaysSo) {
    const struct {
        const char* shortName;
        bool isMail;
    } cases[] = {
        {"mail", true},
        {"Mail", true},
        {"x/MAIL", true},
        {"com.apple.mail", true},
        {"com.apple.MailS", true},
        {"MailServiceAgent", true},
        {"mailserviceagent2", true},
        {"gmail", false},
        {"Mailbox", false},
        {"mail-helper", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        // This list takes the place of the fixture's for one turn of the loop. The tested name
        // sits between two others, so looking at only the first or last process would not be
        // enough.
        const platform::ScopedRunningApplications running(
            {}, {process("bash"), process(c.shortName), process("sshd")});
        EXPECT_EQ(Mail::probe().isMailRunning, c.isMail);
    }
    // A process list that cannot be read proves nothing: Mail may hold the database.
    const platform::ScopedRunningApplications unreadable({}, {});
    EXPECT_TRUE(Mail::probe().isMailRunning);
}

TEST(PerformanceScanContext, LiveContextReadsThisMachineUnderTheSystemRoot) {
    const testing::ScopedSystemRoot root;
    const testing::ScopedHome home;
    root.dir().writeExecutable("usr/bin/tmutil", "#!/bin/sh\n");
    root.dir().write("usr/bin/mdutil", "not executable");

    const PerformanceScanContext context = PerformanceScanContext::live();
    // Tool paths are looked up below the scoped root: the first was written as executable, the
    // second lacks the execute permission, and the third does not exist there even if the machine
    // itself has one.
    EXPECT_TRUE(context.isExecutableFile("/usr/bin/tmutil"));
    EXPECT_FALSE(context.isExecutableFile("/usr/bin/mdutil"));
    EXPECT_FALSE(context.isExecutableFile("/usr/bin/dscacheutil"));

    const auto volume = context.volumeCapacity("/");
    ASSERT_TRUE(volume);
    // The path "/" is mapped to the scoped root as well, and the snapshot names the mapped folder.
    EXPECT_EQ(volume->volumePath, root.path());

    const auto memory = context.memoryPressure();
    ASSERT_TRUE(memory);
    // Page counts change while the machine runs, so only the page size and the two counts that are
    // always 0 here can be compared exactly.
    EXPECT_EQ(memory->pageSize, static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(memory->speculativePages, 0u);
    EXPECT_EQ(memory->purgeablePages, 0u);

    const auto mail = context.mailSnapshot();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->mailRootPath, home.path() + "/Library/Mail");

    // 1.5 has an exact binary form, so comparing the doubles for equality is sound.
    EXPECT_EQ(context.volumeProbeTimeout, 1.5);
    EXPECT_EQ(context.mailProbeTimeout, 1.5);
}

// A copy has to hash like its source. Changing only the last field has to change the hash, and for
// the volume an absent figure and a present 0 must differ as well.
TEST(PerformanceSnapshots, EqualSnapshotsHashAlike) {
    const Volume volume{"/", 5, 7, std::nullopt};
    const Memory memory{16384, 1, 2, 3, 4, 5, 6, 7};
    const Mail mail{"/m", "/m/V10/MailData/Envelope Index", 9, true, false, true};
    EXPECT_EQ(std::hash<Volume>{}(volume), std::hash<Volume>{}(Volume(volume)));
    EXPECT_EQ(std::hash<Memory>{}(memory), std::hash<Memory>{}(Memory(memory)));
    EXPECT_EQ(std::hash<Mail>{}(mail), std::hash<Mail>{}(Mail(mail)));

    // The last field takes part too.
    EXPECT_NE(std::hash<Volume>{}(volume), std::hash<Volume>{}({"/", 5, 7, 0}));
    EXPECT_NE(std::hash<Memory>{}(memory), std::hash<Memory>{}({16384, 1, 2, 3, 4, 5, 6, 8}));
    EXPECT_NE(std::hash<Mail>{}(mail),
              std::hash<Mail>{}({"/m", "/m/V10/MailData/Envelope Index", 9, true, false, false}));
}

}  // namespace
}  // namespace brivane
