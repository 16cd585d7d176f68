/*
 * Drives the privileged operation service with encoded requests against a temporary system root
 * and home, then checks the decoded reply, what is left on disk and the audit lines. A request
 * passes through call, which hands the bytes to the service for the current peer_ and catches the
 * one reply; trash and inspect wrap it with encoding and decoding. The service appends to the
 * fixture's audit_, so an index into it depends on how many audited requests the test has made.
 * Refusals are audited too, but undecodable requests and other protocol versions are not.
 */
#include "helper/apps/apps_privileged_operation_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "helper/model/apps_directory_inspection.h"
#include "helper/model/apps_file_removal.h"
#include "platform/fs/held_entry.h"
#include "platform/fs/trash.h"
#include "platform/text/utf8.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Removal = AppsFileRemovalResponse::Outcome;
using Inspection = AppsDirectoryInspectionResponse::Outcome;

// Fixed, so that audit lines and JSON can be compared as text; the same characters reappear in the
// expected strings below.
const platform::Uuid kId = *platform::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Takes the bytes as they are, valid UTF-8 or not, which lets tests send malformed requests.
AppsWireBytes bytes(std::string_view text) {
    return AppsWireBytes(text.begin(), text.end());
}
std::string text(const AppsWireBytes& data) {
    return std::string(data.begin(), data.end());
}

// The peer is this process's user, an administrator by the test's account database;
// a test may make it someone else.
class AppsPrivilegedOperationServiceTest : public ::testing::Test {
  protected:
    // The peer becomes an administrator by being listed in the sudo group. The audit callback
    // captures this and writes to audit_, so the fixture has to outlive the service.
    AppsPrivilegedOperationServiceTest() {
        accounts_.addUser("peer", peer_, peer_, home_.path());
        accounts_.addGroup("sudo", 27, {"peer"});
        AppsPrivilegedOperationService::Dependencies dependencies;
        dependencies.audit = [this](std::string_view line) { audit_.emplace_back(line); };
        dependencies.authority.accounts = accounts_.database();
        service_ = std::make_unique<AppsPrivilegedOperationService>(dependencies);
    }

    // Joins the text without tidying it: doubled slashes, "." and ".." reach the service as the
    // test wrote them.
    std::string r(std::string_view relative) const {
        return root_.path() + "/" + std::string(relative);
    }

    // Exactly one of the two is set after a request; call checks that.
    struct Reply {
        std::optional<AppsWireBytes> data;
        std::optional<platform::IpcRemoteError> error;
    };

    // The sink refers to locals of this method, so the service has to answer before trashFile or
    // inspectDirectory returns. A count other than 1 means the answer was missing, late or
    // repeated.
    Reply call(bool trash, const AppsWireBytes& request) {
        Reply reply;
        int calls = 0;
        const auto sink = [&](std::optional<AppsWireBytes> d,
                              std::optional<platform::IpcRemoteError> e) {
            ++calls;
            reply = Reply{std::move(d), std::move(e)};
        };
        if (trash)
            service_->trashFile(request, peer_, sink);
        else
            service_->inspectDirectory(request, peer_, sink);
        EXPECT_EQ(calls, 1);
        // Two booleans that differ mean one is set and the other is not, so a reply with both or
        // neither fails.
        EXPECT_NE(reply.data.has_value(), reply.error.has_value());
        return reply;
    }

    // Naming the entry as it is now, as the application's client does.
    AppsFileRemovalResponse trash(const std::string& path, std::string reason = "uninstall") {
        // The identity is read at the moment of asking, so the entry counts as unchanged unless
        // something touches it during the call. Tests that need an older or missing identity build
        // the request themselves.
        const Reply reply = call(true, AppsFileRemovalRequest{kId, 2, path, std::move(reason),
                                                              platform::entryIdentityAt(path)}
                                           .encode());
        // Usable only where the service answers with data. A request it answers with an error,
        // such as one from a peer who is no administrator, has to go through call.
        return AppsFileRemovalResponse::decode(*reply.data);
    }

    AppsDirectoryInspectionResponse inspect(const std::string& path) {
        const Reply reply =
            call(false, AppsDirectoryInspectionRequest{kId, 2, path, "systemcache:x"}.encode());
        return AppsDirectoryInspectionResponse::decode(*reply.data);
    }

    testing::ScopedSystemRoot root_;
    // Root's Trash is this home's.
    testing::ScopedHome home_;
    testing::TestAccounts accounts_;
    std::uint32_t peer_ = static_cast<std::uint32_t>(::geteuid());
    // Built from home_, so home_ must stay declared above it. The folder itself does not exist at
    // first, and tests use its absence to show that nothing was moved.
    std::string trash_ = home_.path() + "/.local/share/Trash/files";
    std::vector<std::string> audit_;
    // Declared last and so destroyed first, while the audit list and the accounts it was set up
    // with still exist.
    std::unique_ptr<AppsPrivilegedOperationService> service_;
};

// The error code tells the two operations apart: -1 for a removal that cannot be decoded and -4
// for an inspection.
TEST_F(AppsPrivilegedOperationServiceTest, UndecodableRequestsGetAnErrorAndNoAuditLine) {
    const Reply trashReply = call(true, {});
    EXPECT_EQ(trashReply.error->domain, "com.brivane.apps.privileged-helper");
    EXPECT_EQ(trashReply.error->code, -1);
    EXPECT_TRUE(trashReply.error->description.starts_with("Decode failure: "));

    const Reply inspectReply = call(false, bytes(R"({"requestID":"x"})"));
    EXPECT_EQ(inspectReply.error->code, -4);
    EXPECT_TRUE(inspectReply.error->description.starts_with("inspect decode failure: "));

    // The decoder's reason is told once, and bytes that are not UTF-8 in it are spelt out,
    // so the error goes out under this service's domain as it stands.
    const Reply notJson = call(true, bytes("{\"requestID\":\"\xFF\"}"));
    const std::string& description = notJson.error->description;
    EXPECT_TRUE(description.starts_with("Decode failure: The data is not valid JSON: "))
        << description;
    // The first "not valid JSON" begins at offset 28, after "Decode failure: The data is ". A
    // search from 30 skips it and finds only a repetition.
    EXPECT_EQ(description.find("not valid JSON", 30), std::string::npos) << description;
    EXPECT_TRUE(platform::isValidUtf8(description));
    EXPECT_EQ(notJson.error->domain, "com.brivane.apps.privileged-helper");
    // 0xC3 opens a two-byte UTF-8 sequence that never continues, so this input is malformed from
    // its first byte.
    EXPECT_EQ(call(false, bytes("\xC3")).error->domain, "com.brivane.apps.privileged-helper");
    EXPECT_TRUE(audit_.empty());
}

TEST_F(AppsPrivilegedOperationServiceTest, OtherProtocolVersionsAreRefusedUnaudited) {
    // The versions on either side of 2, the one the service reports: an older and a newer peer are
    // both refused.
    for (const std::int64_t version : {1, 3}) {
        const auto removal = AppsFileRemovalResponse::decode(
            *call(true, AppsFileRemovalRequest{kId, version, "/usr/bin", "r"}.encode()).data);
        // The whole response is compared, which also shows that no resolved path or Trash location
        // is filled in. The elapsed time varies from run to run, so it is copied from the reply
        // itself.
        EXPECT_EQ(removal,
                  (AppsFileRemovalResponse{kId, Removal::rejectedUnsupportedVersion, std::nullopt,
                                           std::nullopt, removal.elapsedMillis}));
        const auto inspection = AppsDirectoryInspectionResponse::decode(
            *call(false, AppsDirectoryInspectionRequest{kId, version, "/usr", "r"}.encode()).data);
        EXPECT_EQ(inspection.outcome, Inspection::rejectedUnsupportedVersion);
        EXPECT_EQ(inspection.requestID, kId);
    }
    EXPECT_TRUE(audit_.empty());
}

// Two entries, both named cache.db, are moved one after the other: first a link, then the file it
// points to.
TEST_F(AppsPrivilegedOperationServiceTest, TrashMovesTheNamedEntryIntoRootsTrash) {
    const std::string target = root_.dir().write("Library/Caches/com.example/cache.db", "one");
    const std::string link = r("Library/Caches/com.other/cache.db");
    fs::create_directories(r("Library/Caches/com.other"));
    fs::create_symlink(target, link);

    // A link is moved as the link; what it points to stays.
    const auto linked = trash(r("Library/Caches//com.other/./cache.db/"));
    EXPECT_EQ(linked.outcome, Removal::ok);
    // The request had a doubled slash, a "." and a trailing slash. The reply names the tidied
    // path, and the trailing slash did not make the service follow the link.
    EXPECT_EQ(linked.resolvedPath, link);
    EXPECT_EQ(linked.trashedURL, trash_ + "/cache.db");
    EXPECT_TRUE(fs::is_symlink(trash_ + "/cache.db"));
    EXPECT_EQ(testing::readFile(target), "one");
    // symlink_status looks at the link itself, so the check is about the entry at this path and
    // not about the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    // A second item of the same name never replaces the first.
    const auto moved = trash(target);
    EXPECT_EQ(moved.outcome, Removal::ok);
    // The number goes before the extension, so cache.db becomes "cache 2.db" and keeps its type.
    EXPECT_EQ(moved.trashedURL, trash_ + "/cache 2.db");
    EXPECT_EQ(testing::readFile(trash_ + "/cache 2.db"), "one");
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(audit_.size(), 2u);
    // The second line belongs to the second move. Fields are separated by single spaces and the
    // line ends in one newline.
    EXPECT_EQ(audit_[1],
              "[apps-helper] req=E621E1F8-C36C-495A-93FC-0C247A3E6E5F reason=uninstall "
              "outcome=ok target=" +
                  target + " resolved=" + target + "\n");
}

TEST_F(AppsPrivilegedOperationServiceTest, TheEntryMustStillBeTheFileTheClientExamined) {
    const std::string target = root_.dir().write("Library/Caches/com.example/cache.db", "one");
    // Read once and sent with both requests below, unlike in trash, which would read the identity
    // of whatever is there by then.
    const std::optional<platform::EntryIdentity> identity = platform::entryIdentityAt(target);
    ASSERT_TRUE(identity);
    // Swapped for a link to another file since the client looked.
    const std::string other = root_.dir().write("Library/Caches/com.other/data", "other");
    // Renaming keeps the inode, so kept.db is still the examined file and matches the identity
    // again once it is moved back.
    fs::rename(target, r("Library/Caches/com.example/kept.db"));
    fs::create_symlink(other, target);
    const auto refused = AppsFileRemovalResponse::decode(
        *call(true, AppsFileRemovalRequest{kId, 2, target, "uninstall", identity}.encode()).data);
    EXPECT_EQ(refused.outcome, Removal::failedIOError);
    EXPECT_TRUE(refused.changedSinceExamined);
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(testing::readFile(other), "other");
    // The refusal comes before the Trash folder is even created.
    EXPECT_FALSE(fs::exists(trash_));
    ASSERT_EQ(audit_.size(), 1u);
    // Spaces inside the failure text are written as \x20, because a plain space would end the
    // field.
    EXPECT_NE(audit_[0].find("outcome=failedIOError:" + target +
                             "\\x20changed\\x20after\\x20it\\x20was\\x20checked"),
              std::string::npos)
        << audit_[0];

    // Back in place, the examined file moves.
    fs::remove(target);
    fs::rename(r("Library/Caches/com.example/kept.db"), target);
    const auto moved = AppsFileRemovalResponse::decode(
        *call(true, AppsFileRemovalRequest{kId, 2, target, "uninstall", identity}.encode()).data);
    EXPECT_EQ(moved.outcome, Removal::ok);
    EXPECT_FALSE(moved.changedSinceExamined);
    EXPECT_FALSE(fs::exists(target));

    // Exchanged for another file as it is moved: that one is put back, and the answer
    // says the entry changed, not that the move failed.
    const std::string again = root_.dir().write("Library/Caches/com.example/cache.db", "two");
    const std::string swap = root_.dir().write("Library/Caches/com.example/swap", "swapped in");
    // The hook runs just before the rename, after trash has read the identity of the file holding
    // "two". RENAME_EXCHANGE swaps both names in one step, so at no moment is either path empty.
    // The hook stays installed until the test ends.
    const platform::ScopedTrashMoveHook hook([&](platform::TrashMoveStage stage,
                                                 const std::string&) {
        if (stage == platform::TrashMoveStage::beforeRename) {
            ASSERT_EQ(::renameat2(AT_FDCWD, again.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE),
                      0);
        }
    });
    const auto exchanged = trash(again);
    EXPECT_EQ(exchanged.outcome, Removal::failedIOError);
    EXPECT_TRUE(exchanged.changedSinceExamined);
    // After the exchange this path holds "swapped in" and swap holds "two". The wrong file was
    // taken and put back, so the contents stay exchanged.
    EXPECT_EQ(testing::readFile(again), "swapped in");
    EXPECT_EQ(testing::readFile(swap), "two");
    // The one entry is the cache.db moved earlier in this test; the file that was put back left
    // nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(trash_), fs::directory_iterator()), 1);
    EXPECT_NE(audit_.back().find("changed\\x20since\\x20it\\x20was\\x20examined"),
              std::string::npos)
        << audit_.back();
}

// Deleted and made again after the client examined it, by a file, a link or a folder:
// the new entry often gets the old inode number on the same device, but never the old
// generation (nor, mostly, the old birth time). It is not the file examined and stays.
TEST_F(AppsPrivilegedOperationServiceTest, AnEntryMadeAgainWithTheSameInodeIsNotTheOneExamined) {
    const std::string folder = root_.dir().mkdir("Library/Caches/com.example");
    const std::string target = folder + "/cache.db";
    const std::string other = root_.dir().write("Library/Caches/com.other/data", "other");
    // Each remake puts a different kind of entry at the path just emptied, to be told apart from
    // the examined file.
    struct Case {
        const char* name;
        std::function<void()> remake;
    };
    const Case cases[] = {
        {"a file", [&] { root_.dir().write("Library/Caches/com.example/cache.db", "new"); }},
        {"a link", [&] { fs::create_symlink(other, target); }},
        {"a folder", [&] { fs::create_directory(target); }},
    };
    // Whether an inode number is reused is up to the file system, so one attempt might never meet
    // the case; repeating makes it likelier.
    constexpr int kRounds = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int sameInode = 0;
        for (int round = 0; round < kRounds; ++round) {
            root_.dir().write("Library/Caches/com.example/cache.db", "examined");
            const std::optional<platform::EntryIdentity> examined =
                platform::entryIdentityAt(target);
            ASSERT_TRUE(examined);
            // Without a generation or birth time, a new entry with the same inode could not be
            // told from the old one, so the test stops with a reason.
            ASSERT_TRUE(examined->isMarked())
                << "this file system gives no generation or birth time";
            fs::remove(target);
            c.remake();
            const auto now = platform::entryIdentityAt(target);
            ASSERT_TRUE(now);
            // Adds 1 for a round in which device and inode came out the same. The total is
            // recorded but not asserted, since no particular number of reuses can be demanded.
            sameInode += now->file() == examined->file();
            const auto reply = AppsFileRemovalResponse::decode(
                *call(true, AppsFileRemovalRequest{kId, 2, target, "uninstall", examined}.encode())
                     .data);
            EXPECT_NE(reply.outcome, Removal::ok) << "round " << round;
            ASSERT_TRUE(fs::exists(fs::symlink_status(target))) << "round " << round;
            EXPECT_FALSE(fs::exists(trash_)) << "round " << round;
            // The path must be clear before the next round writes to it: a link left here would
            // send that write into the other file, and a folder would block it.
            fs::remove(target);
        }
        RecordProperty(std::string(c.name) + " rounds with the examined inode", sameInode);
    }
    EXPECT_EQ(testing::readFile(other), "other");
}

// A client older than the marks names device and inode alone, or no entry at all: it
// cannot tell its file from one made in its place, so nothing moves for it, and the
// answer asks for the newer application.
TEST_F(AppsPrivilegedOperationServiceTest, ARemovalWithoutAMarkedEntryMovesNothing) {
    const std::string target = root_.dir().write("Library/Caches/com.example/cache.db", "one");
    const platform::EntryIdentity found = *platform::entryIdentityAt(target);
    // Two requests, one with no identity and one with device and inode but neither mark. Both have
    // the current version number and are still answered as an unsupported version.
    for (const std::optional<platform::EntryIdentity>& sent :
         {std::optional<platform::EntryIdentity>(),
          std::optional<platform::EntryIdentity>(
              platform::EntryIdentity{found.device, found.inode, std::nullopt, std::nullopt})}) {
        // Emptied each time, so that index 0 is the line for this request.
        audit_.clear();
        const auto reply = AppsFileRemovalResponse::decode(
            *call(true, AppsFileRemovalRequest{kId, 2, target, "uninstall", sent}.encode()).data);
        EXPECT_EQ(reply,
                  (AppsFileRemovalResponse{kId, Removal::rejectedUnsupportedVersion, std::nullopt,
                                           std::nullopt, reply.elapsedMillis}));
        EXPECT_TRUE(fs::exists(target));
        ASSERT_EQ(audit_.size(), 1u);
        // Unlike a wrong version number, this refusal is audited, with its reason after the
        // outcome.
        EXPECT_NE(audit_[0].find(" outcome=rejectedUnsupportedVersion:the\\x20request"),
                  std::string::npos)
            << audit_[0];
    }
    EXPECT_FALSE(fs::exists(trash_));
    // The same file moves once its full identity is sent, so the refusals above were due to the
    // missing marks alone.
    EXPECT_EQ(trash(target).outcome, Removal::ok);
}

TEST_F(AppsPrivilegedOperationServiceTest, RefusalsKeepEverythingInPlace) {
    const std::string caches = root_.dir().mkdir("Library/Caches");
    root_.dir().write("Library/Caches/keep", "x");
    const std::string documents = root_.dir().mkdir("Users/u/Documents");
    root_.dir().write("Users/u/Documents/file", "x");
    // The link lies inside an allowed folder but leads to Documents, outside it. The checks below
    // approach it from several sides.
    fs::create_directory_symlink(documents, r("Library/Caches/escape"));
    root_.dir().write("System/Library/Caches/com.apple.x/f", "x");

    // An allowed folder covers what is beneath it, not itself: Library/Caches may be measured but
    // not moved.
    EXPECT_EQ(trash(caches).outcome, Removal::rejectedNotInAllowlist);
    EXPECT_EQ(inspect(caches).outcome, Inspection::ok);  // measuring a root itself is fine
    const auto escape = trash(r("Library/Caches/escape/file"));
    EXPECT_EQ(escape.outcome, Removal::rejectedSymlinkEscape);
    EXPECT_EQ(escape.resolvedPath, r("Library/Caches/escape/file"));  // never where it leads
    const auto missing = trash(r("Library/Caches/none"));
    EXPECT_EQ(missing.outcome, Removal::rejectedFileMissing);
    // The reply gives no resolved path for a missing entry, while the audit line repeats the
    // target as the resolved path.
    EXPECT_FALSE(missing.resolvedPath);
    EXPECT_EQ(trash(r("System/Library/Caches/com.apple.x")).outcome, Removal::rejectedInDenylist);
    // Read as text this is Library/Caches/keep, but followed through the link it is Users/u/keep.
    // The path is refused, although the first reading names an existing, allowed file.
    EXPECT_EQ(trash(r("Library/Caches/escape/../keep")).outcome, Removal::rejectedNotInAllowlist);
    EXPECT_EQ(inspect(r("Library/Caches/escape")).outcome, Inspection::rejectedSymlinkEscape);

    EXPECT_TRUE(fs::exists(r("Library/Caches/keep")));
    EXPECT_TRUE(fs::exists(documents + "/file"));
    EXPECT_FALSE(fs::exists(trash_));
    // Five removals and two inspections were asked for, and each left a line, in the order of the
    // calls. Index 2 is the link escape and index 3 the missing file.
    ASSERT_EQ(audit_.size(), 7u);
    EXPECT_TRUE(audit_[2].ends_with(
        " outcome=rejectedSymlinkEscape target=" + r("Library/Caches/escape/file") +
        " resolved=" + r("Library/Caches/escape/file") + "\n"))
        << audit_[2];
    EXPECT_TRUE(
        audit_[3].ends_with("outcome=rejectedFileMissing target=" + r("Library/Caches/none") +
                            " resolved=" + r("Library/Caches/none") + "\n"));
    // The link's destination must not show up in the log, so no line may mention the folder it
    // leads to.
    for (const std::string& line : audit_)
        EXPECT_EQ(line.find("Documents"), std::string::npos) << line;
}

TEST_F(AppsPrivilegedOperationServiceTest, OnlyAnAdministratorHasAnythingTrashedOrMeasured) {
    const std::string daemon = root_.dir().write("Library/LaunchDaemons/com.example.plist", "x");
    // Unknown to the account database, so no administrator.
    peer_ = 4242;
    // No identity is sent, yet the answer concerns the peer's rights and not the missing identity,
    // so the rights are checked first.
    const Reply refused =
        call(true, AppsFileRemovalRequest{kId, 2, daemon, "uninstall:x"}.encode());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(*refused.error, (platform::IpcRemoteError{
                                  "com.brivane.apps.privileged-helper", -7,
                                  "Only an administrator may move " + daemon + " to the Trash."}));
    EXPECT_TRUE(fs::exists(daemon));
    EXPECT_FALSE(fs::exists(trash_));
    // The peer gets an error and no response data, but the attempt is still logged.
    ASSERT_EQ(audit_.size(), 1u);
    EXPECT_NE(audit_[0].find(" outcome=rejectedNotAdministrator target=" + daemon),
              std::string::npos)
        << audit_[0];
    // The answer is the same whatever lies at the path, and measuring is refused too.
    const std::string none = r("Library/Caches/none");
    EXPECT_EQ(
        call(true, AppsFileRemovalRequest{kId, 2, none, "r"}.encode()).error,
        (platform::IpcRemoteError{"com.brivane.apps.privileged-helper", -7,
                                  "Only an administrator may move " + none + " to the Trash."}));
    const std::string folder = r("Library/LaunchDaemons");
    // Measuring has its own code, -8, where moving has -7.
    EXPECT_EQ(
        call(false, AppsDirectoryInspectionRequest{kId, 2, folder, "systemcache:x"}.encode()).error,
        (platform::IpcRemoteError{"com.brivane.apps.privileged-helper", -8,
                                  "Only an administrator may measure " + folder + "."}));

    // The peer is judged anew for each request, so the same service now accepts what it refused
    // before.
    peer_ = static_cast<std::uint32_t>(::geteuid());
    EXPECT_EQ(trash(daemon).outcome, Removal::ok);
    EXPECT_FALSE(fs::exists(daemon));
}

TEST_F(AppsPrivilegedOperationServiceTest, PathsThatCannotBeNamedOrWalkedAreNotActedOn) {
    // A link to a file whose name is not UTF-8 moves as the link; the file stays.
    const std::string latin1 = root_.dir().write("Library/Caches/com.example/caf\xE9", "x");
    fs::create_symlink(latin1, r("Library/Caches/link"));
    const auto named = trash(r("Library/Caches/link"));
    EXPECT_EQ(named.outcome, Removal::ok);
    EXPECT_TRUE(fs::exists(latin1));

    // A NUL would cut the path short: an invalid path, refused, to trash or to measure,
    // and nothing done.
    const std::string cut = r("Library/Caches/com.example") + std::string("\0/x", 3);
    const auto unwalkable = trash(cut);
    EXPECT_EQ(unwalkable.outcome, Removal::rejectedNotInAllowlist);
    EXPECT_EQ(unwalkable.resolvedPath, cut);
    EXPECT_EQ(inspect(cut).outcome, Inspection::rejectedNotInAllowlist);
    EXPECT_TRUE(fs::exists(r("Library/Caches/com.example/caf\xE9")));
    // A loop of links on the way is a link on the way.
    fs::create_symlink(r("Library/Caches/b"), r("Library/Caches/a"));
    // a points to b and b back to a, so neither can be resolved. Both requests report a link on
    // the way, not an I/O error.
    fs::create_symlink(r("Library/Caches/a"), r("Library/Caches/b"));
    EXPECT_EQ(trash(r("Library/Caches/a/x")).outcome, Removal::rejectedSymlinkEscape);
    EXPECT_EQ(inspect(r("Library/Caches/a")).outcome, Inspection::rejectedSymlinkEscape);
    EXPECT_TRUE(fs::is_symlink(r("Library/Caches/a")));
    // Three removals and two inspections, each logged; index 1 is the removal with the NUL.
    ASSERT_EQ(audit_.size(), 5u);
    EXPECT_NE(audit_[1].find("outcome=rejectedNotInAllowlist target="), std::string::npos)
        << audit_[1];
}

TEST_F(AppsPrivilegedOperationServiceTest, TheAuditLineEscapesWhatItWasSent) {
    root_.dir().mkdir("Library/Caches");
    // The path holds a space and a newline; the reason holds a space, what looks like an outcome
    // field, a backslash and a control byte. Any of these written raw would break the line or its
    // fields.
    trash(r("Library/Caches/a b\nforged"), "x outcome=ok\\\x01");
    ASSERT_EQ(audit_.size(), 1u);
    const std::string& line = audit_[0];
    // The first newline is also the last character, so the request stays on one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // The space becomes \x20, the backslash is doubled and the control byte becomes \x01, while
    // "=" stays. The sent "outcome=ok" thus remains part of the reason, and the real outcome
    // follows as a field of its own.
    EXPECT_NE(line.find(" reason=x\\x20outcome=ok\\\\\\x01 outcome=rejectedFileMissing "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("/Library/Caches/a\\x20b\\nforged resolved="), std::string::npos);
}

TEST_F(AppsPrivilegedOperationServiceTest, InspectionMeasuresRegularFilesOnly) {
    const std::string file = root_.dir().write("System/Library/Caches/com.apple.x/f", "12345");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // st_blocks counts units of 512 bytes, so this is the space taken on disk and not the length.
    // If the 5-byte file takes 8 units, the expected size is 4096.
    const auto allocated = static_cast<std::int64_t>(info.st_blocks) * 512;
    fs::create_symlink(file, r("System/Library/Caches/com.apple.x/link"));
    root_.dir().mkdir("System/Library/Caches/com.apple.x/empty/deeper");

    const auto measured = inspect(r("System/Library/Caches/com.apple.x"));
    EXPECT_EQ(measured.outcome, Inspection::ok);
    EXPECT_EQ(measured.totalSize, allocated);
    // The link to the same file and the two nested folders add neither to the count nor to the
    // size.
    EXPECT_EQ(measured.itemCount, 1);
    ASSERT_EQ(audit_.size(), 1u);
    EXPECT_NE(audit_[0].find("[apps-helper] inspect req=E621E1F8-C36C-495A-93FC-0C247A3E6E5F "
                             "reason=systemcache:x outcome=ok(size=" +
                             std::to_string(allocated) + ",n=1) "),
              std::string::npos)
        << audit_[0];

    const auto onlyFolders = inspect(r("System/Library/Caches/com.apple.x/empty"));
    EXPECT_EQ(onlyFolders.outcome, Inspection::ok);
    // A tree without files measures as 0 with outcome ok, which is a result and not a failure.
    EXPECT_EQ(onlyFolders.totalSize, 0);
    EXPECT_EQ(inspect(r("System/Library/Caches/none")).outcome, Inspection::rejectedPathMissing);
    // The folder that was just measured may not be moved: the denylist stops removal but not
    // inspection.
    EXPECT_EQ(trash(r("System/Library/Caches/com.apple.x")).outcome, Removal::rejectedInDenylist);
}

TEST_F(AppsPrivilegedOperationServiceTest, AMeasurementThatCannotCompleteIsAFailure) {
    const std::string file = root_.dir().write("Library/Caches/com.example/file", "x");
    const auto notAFolder = inspect(file);
    EXPECT_EQ(notAFolder.outcome, Inspection::failedIOError);
    EXPECT_EQ(notAFolder.resolvedPath, file);
    // The size is 0 here as well, so a caller has to look at the outcome before using it.
    EXPECT_EQ(notAFolder.totalSize, 0);
    EXPECT_NE(audit_.back().find("outcome=failedIOError:"), std::string::npos);

    for (int i = 0; i < 200; ++i)
        root_.dir().write("Library/Caches/big/f" + std::to_string(i), "x");
    AppsPrivilegedOperationService::Dependencies hurried;
    hurried.audit = [](std::string_view) {};
    // A limit of zero is used up at once, so the walk over the 200 files ends as a failure and not
    // as a partial size.
    hurried.measurer.timeLimit = std::chrono::milliseconds(0);
    AppsPrivilegedOperationService impatient(hurried);
    std::optional<AppsWireBytes> data;
    impatient.inspectDirectory(
        AppsDirectoryInspectionRequest{kId, 2, r("Library/Caches/big"), "r"}.encode(), peer_,
        [&](auto d, auto) { data = std::move(d); });
    // data is filled through a reference in the callback, so reading it here relies on the reply
    // having come before inspectDirectory returned.
    EXPECT_EQ(AppsDirectoryInspectionResponse::decode(*data).outcome, Inspection::failedIOError);

    root_.dir().mkdir("Library/Caches/deep/1/2/3/4");
    // Allows three levels of nesting. From deep there are four folders below, one too many, so no
    // measurement comes back; from deep/1/2 only 3 and 4 remain, and it succeeds.
    hurried.measurer = AppsDirectoryMeasurer{std::chrono::seconds(5), 3};
    const auto deep = hurried.measurer.measure(r("Library/Caches/deep"));
    EXPECT_FALSE(deep.measurement);
    EXPECT_TRUE(hurried.measurer.measure(r("Library/Caches/deep/1/2")).measurement);
}

TEST_F(AppsPrivilegedOperationServiceTest, RepliesAreCompactSortedAndOmitAbsentMembers) {
    root_.dir().mkdir("Library/Caches");
    const Reply reply =
        call(true, AppsFileRemovalRequest{kId, 2, r("Library/Caches/none"), "r"}.encode());
    const std::string json = text(*reply.data);
    EXPECT_TRUE(json.starts_with("{\"elapsedMillis\":")) << json;
    // No space follows a comma or colon, and the keys are in alphabetical order. The brace right
    // after requestID shows that the absent resolvedPath, which would sort after it, was left out
    // and not written as null.
    EXPECT_NE(json.find(",\"outcome\":\"rejectedFileMissing\",\"requestID\":\"E621E1F8-C36C-"
                        "495A-93FC-0C247A3E6E5F\"}"),
              std::string::npos)
        << json;
    int version = 0;
    service_->reportVersion([&](std::int64_t v) { version = static_cast<int>(v); });
    // The version the requests in these tests carry; raising it means changing them as well.
    EXPECT_EQ(version, 2);
}

}  // namespace
}  // namespace brivane
