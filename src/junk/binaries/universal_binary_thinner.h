// Thinning a universal binary to this machine's architecture with a restorable backup:
// the original is copied into a backup folder of its own, the thinned copy replaces the
// binary in one rename, and a receipt beside the backup allows a later restore. Also the
// restore, purge, listing and expiry of those backups.
//
// A receipt is read from disk and so is never trusted to name what to touch: a backup
// folder is the one named by the receipt's identifier directly below the backup root,
// and a restore writes only the binary that folder backs up, inside an application
// bundle under the application roots, from a backup that still has the original hash.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "junk/binaries/universal_binary_macho_analyzer.h"
#include "junk/binaries/universal_binary_thinning_receipt.h"
#include "platform/core/error.h"
#include "platform/core/file_url.h"
#include "scan/execution_mode.h"

namespace brivane {

namespace platform {
class ProcessRunner;
}

class UniversalBinaryThinningError : public Error {
  public:
    enum class Kind {
        missingBinary,
        missingBackup,
        hardLinked,
        notThinnable,
        processFailed,
        rollbackFailed,
        // The binary or its application lies outside what may be changed.
        untrustedLocation,
        // The receipt and its backup folder do not agree.
        receiptMismatch,
    };

    static UniversalBinaryThinningError missingBinary(const std::string& path);
    static UniversalBinaryThinningError missingBackup(const std::string& path);
    static UniversalBinaryThinningError hardLinked(const std::string& path);
    static UniversalBinaryThinningError notThinnable(const std::string& path);
    static UniversalBinaryThinningError processFailed(const std::string& command, int status,
                                                      const std::string& output);
    static UniversalBinaryThinningError rollbackFailed(const std::string& originalError,
                                                       const std::string& rollbackError);
    static UniversalBinaryThinningError untrustedLocation(const std::string& path);
    static UniversalBinaryThinningError receiptMismatch(const std::string& path);

    Kind kind() const { return kind_; }
    // processFailed only.
    int status() const { return status_; }

  private:
    UniversalBinaryThinningError(Kind kind, const std::string& description, int status = 0)
        : Error(description), kind_(kind), status_(status) {}

    Kind kind_;
    int status_;
};

// The tools the thinner runs, each with a deadline. The command texts in errors name
// them by their usual places ("/usr/bin/lipo", "/usr/bin/codesign").
struct UniversalBinaryTools {
    std::string lipoPath;
    std::string codesignPath;
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};

    // lipo from the system root, else LLVM's llvm-lipo where installed; codesign from
    // the system root.
    static UniversalBinaryTools standard();
};

class UniversalBinaryThinner {
  public:
    // ~/Library/Application Support/Brivane/BinaryThinningBackups
    static platform::FileURL defaultBackupRoot();
    // "/Applications" under the system root and "~/Applications".
    static std::vector<std::string> defaultApplicationRoots();

    explicit UniversalBinaryThinner(
        platform::FileURL backupRoot = defaultBackupRoot(),
        std::vector<std::string> applicationRoots = defaultApplicationRoots(),
        UniversalBinaryTools tools = UniversalBinaryTools::standard(),
        platform::ProcessRunner* runner = nullptr);

    // Throws UniversalBinaryThinningError or Error. In dry run nothing is made and no
    // tool runs: the receipt is a preview with no backup and no hashes.
    UniversalBinaryThinningReceipt thinBinary(const platform::FileURL& binary,
                                              const platform::FileURL& app,
                                              UniversalBinaryBackupRetention retention);
    void restoreBinary(const UniversalBinaryThinningReceipt& receipt);
    // Removes the receipt's backup folder, never following a link in it; throws when it
    // cannot, and when what is at its place is not a folder (it is then left alone). A
    // folder already gone is no failure.
    void purgeBackup(const UniversalBinaryThinningReceipt& receipt);
    // The restorable receipts, newest first, after settling any thinning that was cut
    // off between its swap and its receipt. In dry run nothing is settled: a cut-off
    // thinning that the next live listing would keep is listed as it stands. Never
    // throws.
    std::vector<UniversalBinaryThinningReceipt> loadReceipts();
    // Removes the backups whose expiry is at or before `now`; returns how many.
    int purgeExpiredBackups(std::chrono::system_clock::time_point now);

    // Settles every backup folder whose thinning never finished: a binary that is the
    // thinned one gets its receipt, a missing one is restored, an untouched one loses its
    // backup. Returns how many folders it settled.
    int reconcilePendingThinnings();

    // The trimmed output; throws processFailed for a non-zero status or the time-out
    // (status 124), and Error when the tool cannot be started.
    std::string runTool(const std::string& displayPath, const std::string& executable,
                        const std::vector<std::string>& arguments) const;
    // Exits with status 0; false also when it cannot be started.
    bool toolSucceeds(const std::string& executable,
                      const std::vector<std::string>& arguments) const;
    void verifyCodeSignature(const platform::FileURL& app) const;

    static std::int64_t fileSize(const platform::FileURL& file);
    static std::string sha256Hex(const platform::FileURL& file);
    static void copyPosixPermissions(const platform::FileURL& from, const platform::FileURL& to);

    const platform::FileURL& backupRoot() const { return backupRoot_; }
    const UniversalBinaryTools& tools() const { return tools_; }

    // Replaced in tests; the process-wide switch otherwise.
    ExecutionMode executionMode = processExecutionMode();
    // The time receipts are stamped with; the system clock when empty. Replaced in tests.
    std::function<std::chrono::system_clock::time_point()> now;
    // Called with a backup folder once it has been checked, just before it is removed,
    // so a test can change the disk between the two.
    std::function<void(const std::string& folder)> beforeRemovingBackup;

  private:
    std::string backupFolder(const platform::Uuid& id) const;
    // Throws untrustedLocation unless the binary lies inside the bundle and the bundle
    // inside an application root.
    void checkLocation(const std::string& binaryPath, const std::string& appPath) const;
    // Throws unless the receipt's backup path is the file its own folder keeps.
    std::string checkedBackupPath(const UniversalBinaryThinningReceipt& receipt) const;
    // What a cut-off thinning's folder holds and what settling it would do; reads only.
    struct PendingThinning {
        enum class Settlement { discard, restore, complete };
        UniversalBinaryThinningReceipt receipt;
        std::string backup;
        std::string currentSHA256;  // empty when the binary is missing
        Settlement settlement = Settlement::complete;
    };
    std::optional<PendingThinning> judgePending(const std::string& folder) const;
    bool settlePending(const std::string& folder);
    // The folders a listing settles: cut-off thinnings no running thinning owns.
    std::vector<std::string> unsettledFolders() const;
    // Removes the backup folder `folder` while it is still the folder `checked` describes.
    void removeBackupFolder(const std::string& folder, const struct stat& checked) const;

    platform::FileURL backupRoot_;
    std::vector<std::string> applicationRoots_;
    UniversalBinaryTools tools_;
    platform::ProcessRunner* runner_;
};

}  // namespace brivane
