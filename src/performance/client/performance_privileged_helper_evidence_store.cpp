/*
 * Saves each diagnostic record as a JSON file of its own in one folder, which is created on demand
 * before the encoded text goes to the atomic writer.
 */
#include "performance/client/performance_privileged_helper_evidence_store.h"

#include <filesystem>
#include <system_error>

#include "helper/model/performance_storage_defaults.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/iso8601.h"

namespace brivane {

PerformancePrivilegedHelperEvidenceStore PerformancePrivilegedHelperEvidenceStore::standard() {
    return {PerformanceStorageDefaults::helperDiagnosticsRootURL().path()};
}

// Built from the record's time and id alone, so writing the same record again targets the same
// path.
std::string PerformancePrivilegedHelperEvidenceStore::fileName(
    const PerformancePrivilegedHelperDiagnosticEvidence& evidence) {
    return platform::formatISO8601ForFileName(evidence.generatedAt) + "-" + evidence.id.string() +
           ".json";
}

std::string PerformancePrivilegedHelperEvidenceStore::write(
    const PerformancePrivilegedHelperDiagnosticEvidence& evidence) const {
    std::error_code error;
    // The error_code form reports failure without throwing, so it can be rethrown below with the
    // folder's name. A folder that already exists is no error.
    std::filesystem::create_directories(rootURL, error);
    if (error || !std::filesystem::is_directory(rootURL)) {
        throw platform::FileWriteError("Cannot create the folder " + rootURL + ": " +
                                       (error ? error.message() : "another file is in its place") +
                                       ".");
    }
    const std::string path = rootURL + "/" + fileName(evidence);
    platform::writeFileAtomically(path, evidence.encode());
    return path;
}

}  // namespace brivane
