/*
 * Builds a tiny signed application holding x86_64 and arm64 code in a fresh temporary folder and
 * drives the real thinner over it. The steps form a chain on a single executable: refuse it while
 * hard-linked, thin it, restore it, then thin it again with immediate purge, so the later steps
 * need the state the earlier ones left. A failed expectation adds a message and the run goes on,
 * while an exception that reaches the outer handler ends the chain with a last message. Cleanup
 * then runs in both cases.
 */
#include "junk/binaries/universal_binary_validation.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/core/locations.h"
#include "platform/core/uuid.h"
#include "platform/fs/atomic_file.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

// The program is compiled but not run here; the checks look at its architectures, size, hash and
// signature.
constexpr const char* kFixtureSource =
    "#include <stdio.h>\n"
    "int main(void) { puts(\"brivane-universal-binary-fixture\"); return 0; }\n";

// CFBundleExecutable must match the file name under Contents/MacOS, because codesign is given the
// bundle and finds the main executable through this key.
constexpr const char* kFixtureInfoPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>CFBundleExecutable</key>\n\t<string>Fixture</string>\n"
    "\t<key>CFBundleIdentifier</key>\n\t<string>com.brivane.fixture.universal-binary</string>\n"
    "\t<key>CFBundleName</key>\n\t<string>Fixture</string>\n"
    "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
    "</dict>\n"
    "</plist>\n";

// Looks at the path itself without following a symbolic link, so a dangling link still counts as
// present. A status that cannot be read gives false, not an exception.
bool fileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

// Sets only the xcrun path; the thinning tools are already filled in by the member's default
// initializer.
UniversalBinaryValidationTools UniversalBinaryValidationTools::standard() {
    UniversalBinaryValidationTools tools;
    tools.xcrunPath = platform::systemPath("/usr/bin/xcrun");
    return tools;
}

std::vector<std::string> universalBinaryValidationFailures(
    const UniversalBinaryValidationTools& tools) {
    std::vector<std::string> failures;
    // Stays false until this run has created the folder itself, so the cleanup at the end cannot
    // delete something that was there before.
    bool madeRoot = false;
    // The user's own temporary folder where there is one; a fresh folder either way.
    const std::string root =
        platform::perUserTemporaryDirectory().value_or(platform::temporaryDirectory()) +
        "/brivane-universal-binary-validation-" + platform::Uuid::random().string();
    const std::string app = root + "/Fixture.app";
    const std::string macOS = app + "/Contents/MacOS";
    const std::string executable = macOS + "/Fixture";
    const std::string hardLink = macOS + "/FixtureHardLink";
    const std::string source = root + "/fixture.c";
    const platform::FileURL appURL(app, true);
    const platform::FileURL executableURL(executable);

    // Its backups stay inside the test root, and only the fixture may be changed.
    UniversalBinaryThinner thinner(platform::FileURL(root + "/Backups", true), {root},
                                   tools.thinning);
    // Used where the check is expected to pass, so a failing tool run is left to end the test
    // instead of adding a message.
    const auto lipo = [&](const std::vector<std::string>& arguments) {
        return thinner.runTool("/usr/bin/lipo", tools.thinning.lipoPath, arguments);
    };
    const auto verifySignature = [&] { thinner.verifyCodeSignature(appURL); };
    // Loads the receipts anew on each call, so the result reflects the purge or restore just done.
    const auto listedIDs = [&] {
        std::vector<platform::Uuid> ids;
        for (const auto& receipt : thinner.loadReceipts())
            ids.push_back(receipt.id);
        return ids;
    };

    try {
        std::error_code error;
        // An existing folder makes this return false with no error set, hence the two messages
        // below. Reusing such a folder could mix old backups into the receipt checks.
        madeRoot = fs::create_directory(root, error);
        if (!madeRoot)
            throw Error("Cannot create " + root + ": " + (error ? error.message() : "it exists"));
        fs::create_directories(macOS, error);
        if (error)
            throw Error("Cannot create " + macOS + ": " + error.message());
        platform::writeFileAtomically(source, std::string_view(kFixtureSource));
        platform::writeFileAtomically(app + "/Contents/Info.plist",
                                      std::string_view(kFixtureInfoPlist));
        // Two -arch options in one clang call give a single universal executable, which is what
        // the thinner needs as input.
        thinner.runTool("/usr/bin/xcrun", tools.xcrunPath,
                        {"-sdk", "macosx", "clang", "-arch", "x86_64", "-arch", "arm64", source,
                         "-o", executable});
        // The "-" identity asks for an ad hoc signature, so no certificate is needed. Signing
        // comes after the executable and Info.plist are in place because the signature covers
        // both.
        thinner.runTool("/usr/bin/codesign", tools.thinning.codesignPath,
                        {"--force", "--sign", "-", app});
        verifySignature();
        lipo({executable, "-verify_arch", "x86_64", "arm64"});

        // A second name for the same file raises its link count to 2, the condition the thinner
        // has to refuse.
        if (::link(executable.c_str(), hardLink.c_str()) != 0)
            throw Error("Cannot link " + hardLink + ": " + std::strerror(errno));
        // Only a hardLinked error is a pass. Success, another kind of thinning error and any other
        // standard exception each add a message, and the inner handlers let the test go on to the
        // next step.
        try {
            (void)thinner.thinBinary(executableURL, appURL,
                                     UniversalBinaryBackupRetention::keepSevenDays);
            failures.push_back("hardLinkGuard: expected hard-linked binary to be rejected");
        } catch (const UniversalBinaryThinningError& thinningError) {
            if (thinningError.kind() != UniversalBinaryThinningError::Kind::hardLinked)
                failures.push_back("hardLinkGuard: unexpected error " +
                                   thinningError.description());
        } catch (const std::exception& other) {
            failures.push_back(std::string("hardLinkGuard: unexpected error ") + other.what());
        }
        // The extra link must be gone before the real thinning, or that would be refused for the
        // same reason.
        if (::unlink(hardLink.c_str()) != 0)
            throw Error("Cannot remove " + hardLink + ": " + std::strerror(errno));

        // Taken after signing, since codesign rewrites the executable. This hash is the reference
        // both for the receipt and for the restored file.
        const std::string hashBefore = UniversalBinaryThinner::sha256Hex(executableURL);
        const UniversalBinaryThinningReceipt receipt = thinner.thinBinary(
            executableURL, appURL, UniversalBinaryBackupRetention::keepSevenDays);
        if (receipt.originalSHA256 != hashBefore) {
            failures.push_back("receipt.originalSHA256: expected " + hashBefore + ", got " +
                               receipt.originalSHA256);
        }
        if (!(receipt.thinnedSize < receipt.originalSize))
            failures.push_back("receipt.size: expected thinned size below original");
        // Comparing the optional with a value also fails when the retention is absent, so both
        // fields have to be set.
        if (receipt.backupRetention != UniversalBinaryBackupRetention::keepSevenDays ||
            !receipt.backupExpiresAt) {
            failures.push_back("receipt.retention: expected default 7-day retention with expiry");
        }
        lipo({executable, "-verify_arch", receipt.keptArchitecture});
        // Here a failing lipo run is the wanted outcome, so the result is taken as a boolean.
        if (thinner.toolSucceeds(tools.thinning.lipoPath,
                                 {executable, "-verify_arch", receipt.removedArchitecture})) {
            failures.push_back("verifyRemovedArch: removed architecture is still present");
        }
        verifySignature();

        (void)thinner.purgeExpiredBackups(std::chrono::system_clock::now());
        // The backup has seven days to run, so the purge just made with the current time must
        // leave it and its receipt in place.
        const auto stored = listedIDs();
        if (std::find(stored.begin(), stored.end(), receipt.id) == stored.end())
            failures.push_back("storedReceipts: expected recoverable receipt before restore");

        thinner.restoreBinary(receipt);
        const std::string hashAfter = UniversalBinaryThinner::sha256Hex(executableURL);
        if (hashAfter != hashBefore)
            failures.push_back("restore.hash: expected " + hashBefore + ", got " + hashAfter);
        (void)thinner.purgeExpiredBackups(std::chrono::system_clock::now());
        // The backup folder belongs to this run alone and the restored thinning was its only
        // recorded one, so the list must be empty, not merely lack this identifier.
        if (!listedIDs().empty())
            failures.push_back("restore.cleanup: expected restore to remove backup receipt");
        lipo({executable, "-verify_arch", "x86_64", "arm64"});
        verifySignature();

        // Works on the restored file, which has two architectures again; without the restore there
        // would be nothing left to remove.
        const UniversalBinaryThinningReceipt immediate = thinner.thinBinary(
            executableURL, appURL, UniversalBinaryBackupRetention::purgeImmediately);
        if (fileExists(immediate.backupPath))
            failures.push_back("immediateRetention: expected backup to be purged after success");
        (void)thinner.purgeExpiredBackups(std::chrono::system_clock::now());
        if (!listedIDs().empty())
            failures.push_back("immediateRetention: expected no recoverable receipt");
        verifySignature();
    } catch (const std::exception& error) {
        failures.push_back(std::string("fixture: ") + error.what());
    }

    // A failed removal is ignored, so a leftover folder does not turn a passed test into a failed
    // one.
    std::error_code ignored;
    if (madeRoot)
        fs::remove_all(root, ignored);
    return failures;
}

}  // namespace brivane
