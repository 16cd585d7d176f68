/*
 * Checks whole-file writes and copies that go through a temporary file and a rename, so that a
 * reader finds either the old contents or the new. Each test works in its own temporary folder and
 * looks at three things: the target's bytes, its permission bits, and the number of entries beside
 * it, which would reveal a leftover temporary. Failures are forced with real system conditions,
 * such as a folder in the way or a file-size limit.
 */
#include "platform/fs/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

// Counts direct entries only, hidden ones included, so a temporary with a leading dot would be
// seen too.
std::size_t entriesIn(const std::string& folder) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

// Drops the file-type bits but keeps set-id and sticky along with the nine permission bits, so a
// stray set-id bit shows up in a comparison.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Returns the error text of a call that must fail. A call that does not throw is recorded as a
// failure and gives an empty string; an exception of another type passes through.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FileWriteError& e) {
        return e.description();
    }
    ADD_FAILURE() << "did not throw";
    return {};
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporary) {
    testing::TempDir dir;
    const std::string path = dir.write("store.json", "old");
    writeFileAtomically(path, std::string_view("new contents"));
    EXPECT_EQ(testing::readFile(path), "new contents");
    writeFileAtomically(dir / "fresh.bin", std::vector<std::uint8_t>{0, 1, 2}, 0600);
    // The length is passed because the first byte is zero: as a C string the literal would be
    // empty.
    EXPECT_EQ(testing::readFile(dir / "fresh.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(modeOf(dir / "fresh.bin"), 0600u);
    // The two targets and nothing else.
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(AtomicFile, TheModeIsTheOneAskedForOrTheExistingFilesWhenKept) {
    testing::TempDir dir;
    // With this mask, a mode given only when the file is created would turn 0644 into 0600. The
    // mask belongs to the whole process, so it is put back before any check.
    const mode_t previous = ::umask(077);
    writeFileAtomically(dir / "wide", std::string_view("x"), 0644);
    ::umask(previous);
    EXPECT_EQ(modeOf(dir / "wide"), 0644u);  // the umask does not narrow the asked mode

    const std::string existing = dir.write("existing", "old");
    ::chmod(existing.c_str(), 0640);
    writeFileAtomically(existing, std::string_view("new"), 0600, ExistingFileMode::kept);
    EXPECT_EQ(modeOf(existing), 0640u);
    // Without the kept option the asked mode wins over the file's 0640.
    writeFileAtomically(existing, std::string_view("newer"), 0600);
    EXPECT_EQ(modeOf(existing), 0600u);
    // With no existing file to take a mode from, the asked one applies.
    writeFileAtomically(dir / "fresh", std::string_view("x"), 0600, ExistingFileMode::kept);
    EXPECT_EQ(modeOf(dir / "fresh"), 0600u);
}

TEST(AtomicFile, FailureThrowsWithTheReasonAndKeepsTheOldFile) {
    testing::TempDir dir;
    const std::string folder = dir.mkdir("taken");
    // A folder cannot be replaced: the rename fails after the temporary was written.
    const std::string message =
        messageOf([&] { writeFileAtomically(folder, std::string_view("x")); });
    EXPECT_NE(message.find(folder), std::string::npos) << message;
    EXPECT_NE(message.find("directory"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(entriesIn(dir.path()), 1u);  // the temporary file was removed

    EXPECT_THROW(writeFileAtomically(dir / "missing/file.json", std::string_view("x")),
                 FileWriteError);
    // A path ending in a slash names no file to create.
    EXPECT_THROW(writeFileAtomically(dir / "ends-in-slash/", std::string_view("x")),
                 FileWriteError);
}

TEST(AtomicFile, AWriteThatFailsHalfwayRemovesTheTemporary) {
    testing::TempDir dir;
    const std::string path = dir.write("store.json", "old");
    // Past the file-size limit a write fails with EFBIG (the signal it raises ignored).
    struct rlimit previousLimit {};
    // Saved so that the limit, which covers the whole process, can be put back after the write.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    struct sigaction ignore {
    }, previousAction{};
    // The default action of this signal ends the process, which would take the test run with it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit small = previousLimit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64 KiB is sixteen times the limit, so the data cannot fit. The message is only stored here:
    // limit and signal action are restored before the checks, whose own output could otherwise hit
    // the limit.
    const std::string message =
        messageOf([&] { writeFileAtomically(path, std::string(64 * 1024, 'x')); });
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    EXPECT_NE(message.find("Could not write \"" + path + "\""), std::string::npos) << message;
    EXPECT_EQ(testing::readFile(path), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, CopiesReplaceTheTargetWithTheSourcesBytesAndPermissionBits) {
    testing::TempDir dir;
    // The mode set next, 06755, has both set-id bits; the copy should keep 06755 & 0777 = 0755.
    const std::string source = dir.write("source.plist", "payload");
    ::chmod(source.c_str(), 06755);
    const std::string target = dir.write("backup/copy.plist", "stale");
    copyFileAtomically(source, target);
    EXPECT_EQ(testing::readFile(target), "payload");
    EXPECT_EQ(modeOf(target), 0755u);  // never set-id
    EXPECT_EQ(entriesIn(dir / "backup"), 1u);

    // A link to the source is followed; the target's own link is replaced, not followed.
    ::symlink(source.c_str(), (dir / "link.plist").c_str());
    // Would end up holding "payload" if the copy wrote through the link at its target.
    const std::string elsewhere = dir.write("elsewhere", "untouched");
    ::symlink(elsewhere.c_str(), (dir / "backup/linked.plist").c_str());
    copyFileAtomically(dir / "link.plist", dir / "backup/linked.plist");
    EXPECT_EQ(testing::readFile(dir / "backup/linked.plist"), "payload");
    EXPECT_EQ(testing::readFile(elsewhere), "untouched");
}

TEST(AtomicFile, ACopyFromWhatIsNoRegularFileFailsAndLeavesTheTarget) {
    testing::TempDir dir;
    const std::string target = dir.write("backup/copy.plist", "stale");
    const std::string fifo = dir / "fifo";
    // Opening a fifo for reading normally blocks until a writer appears. None ever does here, so a
    // copy that opened it that way would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& source : {dir / "missing", fifo, dir.mkdir("folder")}) {
        const std::string message = messageOf([&] { copyFileAtomically(source, target); });
        EXPECT_NE(message.find("\"" + source + "\" to \"" + target + "\""), std::string::npos)
            << message;
        EXPECT_EQ(testing::readFile(target), "stale");
        EXPECT_EQ(entriesIn(dir / "backup"), 1u);
    }
}

}  // namespace
}  // namespace brivane::platform
