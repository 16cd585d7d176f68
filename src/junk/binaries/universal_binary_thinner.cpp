/*
 * Replaces a universal binary inside an application with a copy holding one architecture, keeps
 * the original in a backup folder of its own, and can put it back. A thinning copies the original,
 * writes a pending receipt, builds the thinned copy beside the binary, renames it into place,
 * checks the signature and then writes the final receipt. A restore works from that receipt, after
 * checking its paths and digest. Listing receipts outside a dry run first settles thinnings that
 * were cut off, which is why the pending receipt has to be on disk before the binary is touched.
 */
#include "junk/binaries/universal_binary_thinner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/core/digest.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/file_contents.h"
#include "platform/fs/no_follow_removal.h"
#include "platform/process/process_runner.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

// POSIX leaves it to the program to declare this variable; userEnvironment copies it for the
// tools.
extern char** environ;

namespace brivane {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Used in error texts in place of the path really run, which may lie under another system root or
// be an LLVM tool.
constexpr const char* kLipoDisplayPath = "/usr/bin/lipo";
constexpr const char* kCodesignDisplayPath = "/usr/bin/codesign";
// A folder holding this file counts as a finished thinning: reconciling then drops the pending
// receipt without judging the binary.
constexpr const char* kReceiptName = "receipt.json";
// Written before the swap and replaced by the receipt once the thinned binary is in
// place and verified, so a thinning cut off in between is found and settled later.
constexpr const char* kPendingReceiptName = "receipt.pending.json";
constexpr std::uint64_t kMaxReceiptBytes = 1024 * 1024;
// Stands in for an exit status when a tool timed out or was cancelled.
constexpr int kTimedOutStatus = 124;

// Follows links, so a dangling link reads as missing, and so does a path that stat may not reach.
bool existsFollowing(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Looks at the name itself, so a dangling link counts as present. That is the right question
// before unlinking or moving whatever holds a name.
bool existsAsEntry(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isRealDirectory(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Follows links, so a link to a tool qualifies. The regular-file test is needed because a folder
// can pass X_OK as well.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// For clean-up whose failure must not replace an exception on its way or undo finished work. A
// missing path is no error.
void removeQuietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The status of a real folder at the path (a link is not followed); none otherwise.
std::optional<struct stat> realDirectoryStatus(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return status;
}

// Takes the injected clock when one is set, else the system's, and rounds down: 10.9 seconds
// becomes 10.
Clock::time_point nowInWholeSeconds(const std::function<Clock::time_point()>& now) {
    return std::chrono::floor<std::chrono::seconds>(now ? now() : Clock::now());
}

std::vector<std::string> userEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

std::string systemErrorText(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// A rename where it can, a copy and removal across volumes.
void moveFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return;
    // Only a move between volumes goes on to the copy; another failure is thrown with the source
    // still in place. After a copy the source is unlinked last, so the content exists under at
    // least one name throughout.
    if (errno != EXDEV)
        throw Error(systemErrorText("Cannot move", from, errno));
    platform::copyFileAtomically(from, to);
    if (::unlink(from.c_str()) != 0)
        throw Error(systemErrorText("Cannot remove", from, errno));
}

std::string readReceiptFile(const std::string& path) {
    return platform::readFileContents(path, kMaxReceiptBytes);
}

// Both paths standardised with their links resolved as far as they exist.
bool liesBelow(const std::string& path, const std::string& folder) {
    // Strictly below: "/a/b" lies below "/a", but "/a" does not lie below itself.
    return path != folder && platform::isPathAtOrBelow(path, folder);
}

std::string resolved(const std::string& path) {
    return platform::FileURL(path).resolvingSymlinksInPath().path();
}

// The thinnings running in this process: their pending receipts are theirs to finish,
// not for a listing on another thread to settle.
class InFlightThinnings {
  public:
    // One registry for the whole process, so a listing through one thinner object sees the
    // thinnings started through another.
    static InFlightThinnings& shared() {
        static InFlightThinnings registry;
        return registry;
    }
    void insert(const std::string& folder) {
        const std::lock_guard guard(lock_);
        folders_.insert(folder);
    }
    void erase(const std::string& folder) {
        const std::lock_guard guard(lock_);
        folders_.erase(folder);
    }
    bool contains(const std::string& folder) const {
        const std::lock_guard guard(lock_);
        return folders_.contains(folder);
    }

  private:
    mutable std::mutex lock_;
    std::set<std::string> folders_;
};

// Keeps the folder registered for the lifetime of the scope, so it is taken out again on a normal
// return and on an exception alike.
class InFlightScope {
  public:
    explicit InFlightScope(std::string folder) : folder_(std::move(folder)) {
        InFlightThinnings::shared().insert(folder_);
    }
    ~InFlightScope() { InFlightThinnings::shared().erase(folder_); }
    InFlightScope(const InFlightScope&) = delete;
    InFlightScope& operator=(const InFlightScope&) = delete;

  private:
    std::string folder_;
};

}  // namespace

UniversalBinaryThinningError UniversalBinaryThinningError::missingBinary(const std::string& path) {
    return {Kind::missingBinary,
            platform::L("junk.universal.thinning_error.missing_binary", "Binary file not found: ") +
                path};
}

UniversalBinaryThinningError UniversalBinaryThinningError::missingBackup(const std::string& path) {
    return {Kind::missingBackup,
            platform::L("junk.universal.thinning_error.missing_backup", "Backup file not found: ") +
                path};
}

UniversalBinaryThinningError UniversalBinaryThinningError::hardLinked(const std::string& path) {
    return {Kind::hardLinked, platform::L("junk.universal.thinning_error.hard_linked",
                                          "This file has hard links, so thinning was skipped: ") +
                                  path};
}

UniversalBinaryThinningError UniversalBinaryThinningError::notThinnable(const std::string& path) {
    return {Kind::notThinnable,
            platform::L("junk.universal.thinning_error.not_thinnable",
                        "This file has no removable universal-binary architecture: ") +
                path};
}

// The status goes into the message and also into a field of its own, so a caller can read the
// number without parsing translated text.
UniversalBinaryThinningError UniversalBinaryThinningError::processFailed(
    const std::string& command, int status, const std::string& output) {
    return {Kind::processFailed,
            platform::Lf("junk.universal.thinning_error.process_failed", "%@ failed (%d): %@",
                         command, status, output),
            status};
}

// Keeps both messages, as the first failure alone would not tell that putting the original back
// failed too.
UniversalBinaryThinningError UniversalBinaryThinningError::rollbackFailed(
    const std::string& originalError, const std::string& rollbackError) {
    return {Kind::rollbackFailed,
            platform::Lf("junk.universal.thinning_error.rollback_failed",
                         "The operation failed and rollback also failed: %@; rollback error: %@",
                         originalError, rollbackError)};
}

UniversalBinaryThinningError UniversalBinaryThinningError::untrustedLocation(
    const std::string& path) {
    return {Kind::untrustedLocation,
            platform::L("junk.universal.thinning_error.untrusted_location",
                        "This file is not inside an application that may be changed: ") +
                path};
}

UniversalBinaryThinningError UniversalBinaryThinningError::receiptMismatch(
    const std::string& path) {
    return {Kind::receiptMismatch,
            platform::L("junk.universal.thinning_error.receipt_mismatch",
                        "This backup does not match its receipt, so it was not used: ") +
                path};
}

UniversalBinaryTools UniversalBinaryTools::standard() {
    UniversalBinaryTools tools;
    tools.lipoPath = platform::systemPath(kLipoDisplayPath);
    // The first executable candidate wins. If there is none, the path keeps pointing at the system
    // tool, and the lack of it shows when a thinning runs it.
    if (!isExecutableFile(tools.lipoPath)) {
        // This platform's counterpart, from LLVM.
        for (const char* candidate : {"/usr/bin/llvm-lipo", "/usr/bin/llvm-lipo-14"}) {
            if (isExecutableFile(candidate)) {
                tools.lipoPath = candidate;
                break;
            }
        }
    }
    tools.codesignPath = platform::systemPath(kCodesignDisplayPath);
    return tools;
}

platform::FileURL UniversalBinaryThinner::defaultBackupRoot() {
    return platform::FileURL(
        platform::homePath("Library/Application Support/Brivane/BinaryThinningBackups"), true);
}

std::vector<std::string> UniversalBinaryThinner::defaultApplicationRoots() {
    return {platform::systemPath("/Applications"), platform::homePath("Applications")};
}

// The runner is held as a plain pointer and not owned, so it must outlive this object; null makes
// runTool use the default one.
UniversalBinaryThinner::UniversalBinaryThinner(platform::FileURL backupRoot,
                                               std::vector<std::string> applicationRoots,
                                               UniversalBinaryTools tools,
                                               platform::ProcessRunner* runner)
    : backupRoot_(std::move(backupRoot)),
      applicationRoots_(std::move(applicationRoots)),
      tools_(std::move(tools)),
      runner_(runner) {}

// The folder's name comes from the identifier alone. Restoring, purging and settling build the
// path here instead of taking the one a receipt carries.
std::string UniversalBinaryThinner::backupFolder(const platform::Uuid& id) const {
    return backupRoot_.path() + "/" + id.string();
}

// Throws unless the binary lies strictly inside an ".app" folder that itself lies strictly inside
// one of the application roots. The paths are tested as written and then with links resolved: if
// "Lib" in "/Applications/A.app/Lib/x" is a link to "/opt/other", the parent resolves outside the
// bundle and the binary is refused.
void UniversalBinaryThinner::checkLocation(const std::string& binaryPath,
                                           const std::string& appPath) const {
    const std::string app = platform::standardizePath(appPath);
    const std::string binary = platform::standardizePath(binaryPath);
    if (platform::lowercased(platform::FileURL(app).pathExtension()) != "app" ||
        !liesBelow(binary, app)) {
        throw UniversalBinaryThinningError::untrustedLocation(binaryPath);
    }
    const std::string resolvedApp = resolved(app);
    // The parent is resolved and not the binary, because the last name is what gets replaced and
    // may be missing when a restore runs.
    const std::string resolvedParent =
        resolved(platform::FileURL(binary).deletingLastPathComponent().path());
    if (!platform::isPathAtOrBelow(resolvedParent, resolvedApp))
        throw UniversalBinaryThinningError::untrustedLocation(binaryPath);
    // The roots are resolved as well, so an application folder that is itself a link still
    // matches. With no roots configured every binary is refused.
    for (const std::string& root : applicationRoots_) {
        if (liesBelow(resolvedApp, resolved(platform::standardizePath(root))))
            return;
    }
    throw UniversalBinaryThinningError::untrustedLocation(binaryPath);
}

// Works out the one path the backup may have and demands that the receipt names exactly that. For
// a binary "/Applications/A.app/Contents/MacOS/A" it is "A.original" in the folder of the
// receipt's identifier, which must be a real folder and not a link. Whether the backup file exists
// is left to the callers.
std::string UniversalBinaryThinner::checkedBackupPath(
    const UniversalBinaryThinningReceipt& receipt) const {
    const std::string folder = backupFolder(receipt.id);
    const std::string name =
        platform::FileURL(platform::standardizePath(receipt.binaryPath)).lastPathComponent();
    const std::string expected = folder + "/" + name + ".original";
    if (name.empty() || name == "/" || platform::standardizePath(receipt.backupPath) != expected ||
        !isRealDirectory(folder)) {
        throw UniversalBinaryThinningError::receiptMismatch(receipt.backupPath);
    }
    return expected;
}

// Returns the tool's standard output followed by its standard error, trimmed. Whatever is not a
// normal exit with status 0 throws, so callers that ignore the returned text still stop on
// failure.
std::string UniversalBinaryThinner::runTool(const std::string& displayPath,
                                            const std::string& executable,
                                            const std::vector<std::string>& arguments) const {
    platform::ProcessRequest request;
    request.executable = executable;
    request.arguments = arguments;
    request.environment = userEnvironment();
    request.timeout = tools_.timeout;
    platform::ProcessRunner& runner = runner_ ? *runner_ : platform::defaultProcessRunner();
    const platform::ProcessResult result = runner.run(request);
    if (result.outcome == platform::ProcessOutcome::launchFailed)
        throw Error(displayPath + ": " + result.launchError);

    // Output that is not valid UTF-8 is dropped whole to keep it out of the error text; success
    // still depends on the exit status alone.
    std::string combined = result.standardOutput + result.standardError;
    if (!platform::isValidUtf8(combined))
        combined.clear();
    std::string output = platform::trimmingWhitespace(combined);
    // Built for error texts only. The process gets its arguments as a list, so a space in a path
    // does not split it.
    std::string command = displayPath;
    for (const std::string& argument : arguments)
        command += " " + argument;
    if (result.outcome == platform::ProcessOutcome::timedOut ||
        result.outcome == platform::ProcessOutcome::cancelled) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(tools_.timeout).count();
        output += (output.empty() ? "" : "\n") + std::string("timed out after ") +
                  std::to_string(seconds) + "s";
        throw UniversalBinaryThinningError::processFailed(command, kTimedOutStatus, output);
    }
    if (result.outcome != platform::ProcessOutcome::exited || result.exitStatus != 0) {
        const int status = result.reportedStatus();
        throw UniversalBinaryThinningError::processFailed(command, status, output);
    }
    return output;
}

bool UniversalBinaryThinner::toolSucceeds(const std::string& executable,
                                          const std::vector<std::string>& arguments) const {
    try {
        (void)runTool(executable, executable, arguments);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Checks the whole bundle with its nested code, so it says something about a replaced binary only
// once that binary is in place.
void UniversalBinaryThinner::verifyCodeSignature(const platform::FileURL& app) const {
    (void)runTool(kCodesignDisplayPath, tools_.codesignPath,
                  {"--verify", "--deep", "--strict", app.path()});
}

std::int64_t UniversalBinaryThinner::fileSize(const platform::FileURL& file) {
    struct stat status {};
    if (::stat(file.path().c_str(), &status) != 0)
        throw Error(systemErrorText("Cannot read the attributes of", file.path(), errno));
    return static_cast<std::int64_t>(status.st_size);
}

std::string UniversalBinaryThinner::sha256Hex(const platform::FileURL& file) {
    const platform::FileDigest digest = platform::sha256OfFile(file.path());
    if (!digest)
        throw Error(digest.error);
    return platform::toHex(*digest.digest);
}

// The mask keeps the permission, set-user, set-group and sticky bits and drops the file type:
// 0100755 becomes 0755.
void UniversalBinaryThinner::copyPosixPermissions(const platform::FileURL& from,
                                                  const platform::FileURL& to) {
    struct stat status {};
    if (::stat(from.path().c_str(), &status) != 0)
        throw Error(systemErrorText("Cannot read the attributes of", from.path(), errno));
    if (::chmod(to.path().c_str(), status.st_mode & 07777) != 0)
        throw Error(systemErrorText("Cannot set the permissions of", to.path(), errno));
}

// Runs in three stages: tests that change nothing, the backup with its pending receipt, and the
// swap with its signature check. Until the rename the binary is untouched; after it, a failure
// copies the backup over it. A dry run ends after the first stage.
UniversalBinaryThinningReceipt UniversalBinaryThinner::thinBinary(
    const platform::FileURL& binary, const platform::FileURL& app,
    UniversalBinaryBackupRetention retention) {
    const UniversalBinaryArchitecture kept = keptUniversalBinaryArchitecture();
    const UniversalBinaryArchitecture removed = removedUniversalBinaryArchitecture();
    const std::string binaryPath = binary.path();
    // A link or a folder has no identity here, so it is reported as a missing binary just like a
    // path that does not exist.
    const auto identity = fileIdentityAndLinkCount(binary);
    if (!existsFollowing(binaryPath) || !identity)
        throw UniversalBinaryThinningError::missingBinary(binaryPath);
    // The rename gives one name a new file. Other hard links would keep the old content, so no
    // space would be freed and the names would no longer agree.
    if (identity->linkCount > 1)
        throw UniversalBinaryThinningError::hardLinked(binaryPath);
    const auto removable = UniversalBinaryMachOAnalyzer::removableBytes(binary, removed);
    if (!removable)
        throw UniversalBinaryThinningError::notThinnable(binaryPath);
    const platform::Uuid id = platform::Uuid::random();

    UniversalBinaryThinningReceipt receipt;
    receipt.id = id;
    receipt.appPath = app.path();
    receipt.binaryPath = binaryPath;
    receipt.backupRetention = retention;
    receipt.keptArchitecture = std::string(rawValue(kept));
    receipt.removedArchitecture = std::string(rawValue(removed));

    if (executionMode == ExecutionMode::dryRun) {
        platform::emitTrace(platform::TraceLine("universalBinary.thin.dryrun.preview")
                                .add("binary", binary.lastPathComponent()));
        // Stays 0 when the size cannot be read, as a preview is still worth returning without it.
        std::int64_t size = 0;
        try {
            size = fileSize(binary);
        } catch (const std::exception&) {
        }
        receipt.createdAt = nowInWholeSeconds(now);
        receipt.originalSize = size;
        const auto removableSigned = static_cast<std::int64_t>(
            std::min<std::uint64_t>(*removable, std::uint64_t(INT64_MAX)));
        // An estimate from the header: 5,000,000 bytes with 2,000,000 removable give 3,000,000.
        // The floor of 0 covers a size that could not be read.
        receipt.thinnedSize = std::max<std::int64_t>(0, size - removableSigned);
        return receipt;
    }

    checkLocation(binaryPath, app.path());
    const std::string folder = backupFolder(id);
    // Registered before the folder exists, so a listing on another thread cannot meet the pending
    // receipt while the folder is not yet marked as in use.
    const InFlightScope inFlight(folder);
    {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            throw Error("Cannot create " + folder + ": " + error.message());
    }
    // The folder as made here: only that folder is ever removed again.
    const std::optional<struct stat> madeFolder = realDirectoryStatus(folder);
    if (!madeFolder)
        throw Error("Cannot create " + folder + ": it is not a folder");
    // Failures are swallowed because an exception is already on its way or the thinning has
    // succeeded, and a leftover folder changes neither outcome.
    const auto removeMadeFolder = [&] {
        try {
            removeBackupFolder(folder, *madeFolder);
        } catch (const std::exception&) {
        }
    };
    const std::string name = binary.lastPathComponent();
    const std::string backup = folder + "/" + name + ".original";
    // Placed beside the binary so that the later rename stays in one folder and can be atomic.
    // settlePending rebuilds this name from the receipt, so the two must change together.
    const std::string temporary = binary.deletingLastPathComponent().path() + "/." + name +
                                  ".brivane-" + id.string() + ".thin";
    const std::string receiptPath = folder + "/" + kReceiptName;
    const std::string pendingPath = folder + "/" + kPendingReceiptName;
    receipt.backupPath = backup;

    // Set right after the rename and right after the backup is copied back. Together they tell the
    // outer handler whether the original is in place.
    bool swapped = false;
    bool rolledBack = false;
    try {
        platform::copyFileAtomically(binaryPath, backup);
        receipt.originalSize = fileSize(binary);
        // Hashed after the copy, so a binary that changed in between no longer matches its backup
        // and the thinning stops here.
        receipt.originalSHA256 = sha256Hex(binary);
        // The backup is what a restore trusts; it must be the original byte for byte.
        if (sha256Hex(platform::FileURL(backup)) != receipt.originalSHA256)
            throw Error("The backup copy does not match " + binaryPath);
        // Pending from before the temporary copy exists, so a thinning cut off anywhere
        // from here on is found again, its temporary removed and its binary settled.
        receipt.createdAt = nowInWholeSeconds(now);
        receipt.backupExpiresAt = receipt.createdAt + expiryInterval(retention);
        platform::writeFileAtomically(pendingPath, encodeReceipt(receipt));
        runTool(kLipoDisplayPath, tools_.lipoPath,
                {binaryPath, "-thin", receipt.keptArchitecture, "-output", temporary});
        // lipo exits with a failure when the architecture is absent, which runTool turns into an
        // exception while the original is still in place.
        runTool(kLipoDisplayPath, tools_.lipoPath,
                {temporary, "-verify_arch", receipt.keptArchitecture});
        // Done before the swap, so the binary is executable from the moment the new file takes its
        // name.
        copyPosixPermissions(binary, platform::FileURL(temporary));
        receipt.thinnedSize = fileSize(platform::FileURL(temporary));
        receipt.thinnedSHA256 = sha256Hex(platform::FileURL(temporary));
        // The pending receipt is written again now that the thinned size and digest are known. If
        // the work is cut off after the rename, settling turns this version into the final
        // receipt.
        receipt.createdAt = nowInWholeSeconds(now);
        receipt.backupExpiresAt = receipt.createdAt + expiryInterval(retention);
        platform::writeFileAtomically(pendingPath, encodeReceipt(receipt));
        try {
            // One rename: the binary is the original or the thinned copy, never neither.
            if (::rename(temporary.c_str(), binaryPath.c_str()) != 0)
                throw Error(systemErrorText("Cannot replace", binaryPath, errno));
            swapped = true;
            // A rejected signature throws into the handler below, which copies the original back.
            verifyCodeSignature(app);
            receipt.createdAt = nowInWholeSeconds(now);
            receipt.backupExpiresAt = receipt.createdAt + expiryInterval(retention);
            // Written only after the signature check has passed, since its presence makes the
            // backup one to keep.
            platform::writeFileAtomically(receiptPath, encodeReceipt(receipt));
        } catch (const std::exception& original) {
            // The rename itself failed, so the binary is still the original and there is nothing
            // to roll back.
            if (!swapped)
                throw;
            try {
                // A copy and not a move: the backup has to survive until the original is known to
                // be back.
                platform::copyFileAtomically(backup, binaryPath);
                rolledBack = true;
            } catch (const std::exception& rollbackError) {
                throw UniversalBinaryThinningError::rollbackFailed(original.what(),
                                                                   rollbackError.what());
            }
            throw;
        }
        // Comes after the final receipt. Should the removal fail, the next reconciling finds both
        // files and drops this one.
        removeQuietly(pendingPath);
    } catch (...) {
        // After a successful rename this name is already gone and the removal does nothing.
        removeQuietly(temporary);
        // A last attempt for a binary that is missing altogether, whatever step failed.
        if (!existsFollowing(binaryPath) && existsFollowing(backup)) {
            try {
                platform::copyFileAtomically(backup, binaryPath);
                rolledBack = true;
            } catch (const std::exception&) {
            }
        }
        // The backup goes only once the original is known to be back in place; otherwise
        // the folder and its pending receipt stay for the next listing to settle.
        const bool originalInPlace = !swapped || rolledBack;
        // After a failed rename, or a rejected signature with the original copied back, the folder
        // goes. When copying back failed it stays, and it also stays once a final receipt is
        // there.
        if (!existsAsEntry(receiptPath) && existsFollowing(binaryPath) && originalInPlace)
            removeMadeFolder();
        throw;
    }

    // Even without retention the backup exists during the swap, so a rejected signature can be
    // undone. It goes only after success, and the returned receipt still carries its path.
    if (retention == UniversalBinaryBackupRetention::purgeImmediately)
        removeMadeFolder();
    return receipt;
}

// All checks of the receipt, the location and the digest come before the first change on disk. The
// current binary is then moved aside, the backup copied in and the bundle verified; a failure in
// the last two steps moves the former binary back.
void UniversalBinaryThinner::restoreBinary(const UniversalBinaryThinningReceipt& receipt) {
    if (receipt.backupPath.empty() || !existsFollowing(receipt.backupPath))
        throw UniversalBinaryThinningError::missingBackup(receipt.backupPath);
    const std::string backup = checkedBackupPath(receipt);
    checkLocation(receipt.binaryPath, receipt.appPath);
    // An empty digest is refused and not skipped, so a backup that cannot be compared is not
    // copied into the application.
    if (receipt.originalSHA256.empty() ||
        sha256Hex(platform::FileURL(backup)) != receipt.originalSHA256) {
        throw UniversalBinaryThinningError::receiptMismatch(receipt.backupPath);
    }
    const std::string binaryPath = platform::standardizePath(receipt.binaryPath);
    const std::string folder = backupFolder(receipt.id);
    // The folder's status is kept from before the work, so the removal at the end can be tied to
    // the folder checked here.
    const std::optional<struct stat> checkedFolder = realDirectoryStatus(folder);
    if (!checkedFolder)
        throw UniversalBinaryThinningError::receiptMismatch(receipt.backupPath);
    const std::string setAside = folder + "/" + platform::FileURL(binaryPath).lastPathComponent() +
                                 ".current-before-restore";
    // Clears what an interrupted restore may have left, so that this name holds just what the
    // present call moves there.
    if (existsAsEntry(setAside) && ::unlink(setAside.c_str()) != 0)
        throw Error(systemErrorText("Cannot remove", setAside, errno));
    bool setAsideDone = false;
    // The binary may be gone, and the restore goes ahead then too; a rollback in that case only
    // removes the new copy.
    if (existsAsEntry(binaryPath)) {
        moveFile(binaryPath, setAside);
        setAsideDone = true;
    }
    try {
        platform::copyFileAtomically(backup, binaryPath);
        verifyCodeSignature(platform::FileURL(receipt.appPath, true));
    } catch (const std::exception& original) {
        try {
            // The copy may have failed before or after taking the binary's name, so the name is
            // freed if it is in use, and then the former binary returns.
            if (existsAsEntry(binaryPath) && ::unlink(binaryPath.c_str()) != 0)
                throw Error(systemErrorText("Cannot remove", binaryPath, errno));
            if (setAsideDone)
                moveFile(setAside, binaryPath);
        } catch (const std::exception& rollbackError) {
            throw UniversalBinaryThinningError::rollbackFailed(original.what(),
                                                               rollbackError.what());
        }
        throw;
    }
    // Kept until the signature check has passed, because the rollback above needs it.
    removeQuietly(setAside);
    // The binary is back; a backup folder that changed meanwhile is left for a purge.
    try {
        removeBackupFolder(folder, *checkedFolder);
    } catch (const std::exception&) {
    }
}

// Hands the removal the device and inode its caller saw earlier, so another folder put under the
// same name can be told apart. A folder already gone counts as removed; other errors reach the
// caller.
void UniversalBinaryThinner::removeBackupFolder(const std::string& folder,
                                                const struct stat& checked) const {
    if (beforeRemovingBackup)
        beforeRemovingBackup(folder);
    try {
        platform::removeItemWithoutFollowingLinks(
            folder, platform::ExpectedEntry{checked.st_dev, checked.st_ino});
    } catch (const platform::NoFollowError& error) {
        // Gone meanwhile: nothing is left to remove.
        if (error.errorNumber() != ENOENT)
            throw;
    }
}

void UniversalBinaryThinner::purgeBackup(const UniversalBinaryThinningReceipt& receipt) {
    // Only the folder the identifier names, directly below the backup root.
    const std::string folder = backupFolder(receipt.id);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        // Purging a backup twice is no error: the second call finds no folder and returns.
        if (errno == ENOENT)
            return;
        throw Error(systemErrorText("Cannot remove", folder, errno));
    }
    // A link or a file in its place is not what was listed: it stays, and so does what a
    // link points to.
    if (!S_ISDIR(status.st_mode)) {
        throw Error("Cannot remove " + folder + ": " +
                    platform::L("junk.universal.backup.not_a_folder", "Not a backup folder"));
    }
    removeBackupFolder(folder, status);
}

// Decides what a cut-off thinning needs without changing anything, so settling and a dry-run
// listing can share it. None means the receipt is unreadable, belongs to another folder, fails a
// path check or has a digest that cannot be confirmed; the folder is then left as it is.
std::optional<UniversalBinaryThinner::PendingThinning> UniversalBinaryThinner::judgePending(
    const std::string& folder) const {
    std::optional<UniversalBinaryThinningReceipt> pending;
    try {
        pending = decodeReceipt(readReceiptFile(folder + "/" + kPendingReceiptName));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A receipt copied into another folder names the wrong identifier and is refused.
    if (!pending || backupFolder(pending->id) != folder)
        return std::nullopt;
    PendingThinning judged;
    try {
        judged.backup = checkedBackupPath(*pending);
        checkLocation(pending->binaryPath, pending->appPath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string binaryPath = platform::standardizePath(pending->binaryPath);
    // Anything but a regular file leaves the digest empty and is treated below like a missing
    // binary.
    if (isRegularFile(binaryPath)) {
        try {
            judged.currentSHA256 = sha256Hex(platform::FileURL(binaryPath));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    using Settlement = PendingThinning::Settlement;
    if (!judged.currentSHA256.empty() && judged.currentSHA256 == pending->originalSHA256) {
        // The swap never happened: nothing was changed.
        judged.settlement = Settlement::discard;
    } else if (judged.currentSHA256.empty()) {
        // With the binary gone the backup is the only source, so it must exist and match the
        // recorded digest before a restore is chosen.
        try {
            if (!existsFollowing(judged.backup) ||
                sha256Hex(platform::FileURL(judged.backup)) != pending->originalSHA256) {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
        judged.settlement = Settlement::restore;
    } else {
        // The thinned binary (or whatever replaced it since) stays, and the backup is
        // listed so the user can restore or purge it.
        judged.settlement = Settlement::complete;
    }
    judged.receipt = std::move(*pending);
    return judged;
}

// True only when the settlement was carried out in full. On false the folder is kept for a later
// listing to try again, unless it was no real folder to begin with.
bool UniversalBinaryThinner::settlePending(const std::string& folder) {
    // Taken before judging, so a removal further down refers to the folder that was judged.
    const std::optional<struct stat> checkedFolder = realDirectoryStatus(folder);
    if (!checkedFolder)
        return false;
    const std::optional<PendingThinning> judged = judgePending(folder);
    if (!judged)
        return false;
    const UniversalBinaryThinningReceipt& pending = judged->receipt;
    const platform::FileURL binary(platform::standardizePath(pending.binaryPath));
    // Same name as thinBinary gives its temporary copy. It is left over when the work stopped
    // before the rename, and otherwise there is nothing to remove.
    removeQuietly(binary.deletingLastPathComponent().path() + "/." + binary.lastPathComponent() +
                  ".brivane-" + pending.id.string() + ".thin");
    using Settlement = PendingThinning::Settlement;
    try {
        switch (judged->settlement) {
            case Settlement::discard:
                removeBackupFolder(folder, *checkedFolder);
                break;
            case Settlement::restore:
                // The copy comes first: if it throws, the removal is skipped and the backup is
                // still there.
                platform::copyFileAtomically(judged->backup, binary.path());
                removeBackupFolder(folder, *checkedFolder);
                break;
            case Settlement::complete:
                // The final receipt is written before the pending one goes. Cut off in between,
                // both exist and reconciling finishes the job; the other order could leave a
                // backup with no receipt.
                platform::writeFileAtomically(folder + "/" + kReceiptName, encodeReceipt(pending));
                removeQuietly(folder + "/" + kPendingReceiptName);
                break;
        }
    } catch (const std::exception&) {
        return false;
    }
    platform::emitTrace(platform::TraceLine("universalBinary.pending.settled")
                            .add("id", pending.id.string())
                            .add("thinned", judged->currentSHA256 == pending.thinnedSHA256));
    return true;
}

// Picks real folders named by an identifier that hold a pending receipt and are not being worked
// on in this process. The last test compares text, so a listed path must be spelled as
// backupFolder builds it. A root that cannot be listed gives an empty result.
std::vector<std::string> UniversalBinaryThinner::unsettledFolders() const {
    std::vector<std::string> folders;
    const auto entries = platform::listDirectory(backupRoot_.path(), true);
    if (!entries)
        return folders;
    for (const auto& entry : *entries) {
        if (!platform::Uuid::parse(entry.name) || !isRealDirectory(entry.path))
            continue;
        if (!existsAsEntry(entry.path + "/" + kPendingReceiptName) ||
            InFlightThinnings::shared().contains(entry.path)) {
            continue;
        }
        folders.push_back(entry.path);
    }
    return folders;
}

// The count covers folders settled by judging their binary; one that merely had its pending
// receipt dropped is not included.
int UniversalBinaryThinner::reconcilePendingThinnings() {
    int settled = 0;
    for (const std::string& folder : unsettledFolders()) {
        if (existsAsEntry(folder + "/" + kReceiptName)) {
            // Cut off just after the receipt was written: the thinning is complete.
            removeQuietly(folder + "/" + kPendingReceiptName);
            continue;
        }
        settled += settlePending(folder) ? 1 : 0;
    }
    return settled;
}

std::vector<UniversalBinaryThinningReceipt> UniversalBinaryThinner::loadReceipts() {
    const bool dryRun = executionMode == ExecutionMode::dryRun;
    // Outside a dry run, listing is not a pure read: cut-off thinnings are settled first, so those
    // completed now appear below through their new receipts.
    if (!dryRun)
        (void)reconcilePendingThinnings();
    std::vector<UniversalBinaryThinningReceipt> receipts;
    if (dryRun) {
        // Settling writes receipts, copies backups over binaries and removes folders:
        // a dry run only lists what a live listing would keep.
        for (const std::string& folder : unsettledFolders()) {
            if (existsAsEntry(folder + "/" + kReceiptName))
                continue;  // listed below from its receipt
            const auto judged = judgePending(folder);
            // The other two settlements end with the folder removed, so a live listing would not
            // show them.
            if (judged && judged->settlement == PendingThinning::Settlement::complete &&
                existsFollowing(judged->backup)) {
                receipts.push_back(judged->receipt);
            }
        }
    }
    const auto entries = platform::listDirectory(backupRoot_.path(), true);
    if (!entries)
        return receipts;
    for (const auto& entry : *entries) {
        if (!isRealDirectory(entry.path))
            continue;
        std::optional<UniversalBinaryThinningReceipt> receipt;
        try {
            // A folder whose receipt cannot be read or decoded is passed over, so it does not hide
            // the remaining backups.
            receipt = decodeReceipt(readReceiptFile(entry.path + "/" + kReceiptName));
        } catch (const std::exception&) {
            continue;
        }
        // The identifier must match the folder's name, since restoring and purging find the folder
        // through the identifier.
        if (!receipt || receipt->id.string() != entry.name)
            continue;
        try {
            // A receipt without its backup file offers nothing to restore and is left out.
            if (!existsFollowing(checkedBackupPath(*receipt)))
                continue;
        } catch (const std::exception&) {
            continue;
        }
        receipts.push_back(std::move(*receipt));
    }
    // Newest first. Times are whole seconds, so ties can occur and keep the order they were
    // gathered in.
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    return receipts;
}

// Works on the listed receipts, so an unfinished thinning is settled first outside a dry run. The
// parameter hides the member clock of the same name.
int UniversalBinaryThinner::purgeExpiredBackups(std::chrono::system_clock::time_point now) {
    int purged = 0;
    for (const auto& receipt : loadReceipts()) {
        // An expiry equal to the given time counts as expired: one at 12:00:00 is purged at
        // 12:00:00 but not at 11:59:59. A receipt without an expiry is kept.
        if (!receipt.backupExpiresAt || *receipt.backupExpiresAt > now)
            continue;
        try {
            const std::string folder = backupFolder(receipt.id);
            // purgeBackup returns normally for a missing folder, so without this test a folder
            // already gone would be counted as purged.
            if (!isRealDirectory(folder))
                continue;
            purgeBackup(receipt);
            // Reached only when the purge did not throw; a backup that fails is not counted and
            // the loop goes on with the next.
            ++purged;
        } catch (const std::exception&) {
        }
    }
    return purged;
}

}  // namespace brivane
