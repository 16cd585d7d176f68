// The folder of diagnostic evidence: one file per diagnostic, named so that names sort
// by time and two records of the same millisecond still differ.
#pragma once

#include <string>

#include "performance/client/performance_privileged_helper_diagnostic_evidence.h"

namespace brivane {

struct PerformancePrivilegedHelperEvidenceStore {
    std::string rootURL;

    // "Performance Helper Diagnostics" in the performance stores' root.
    static PerformancePrivilegedHelperEvidenceStore standard();

    // "<YYYY-MM-DDTHH-MM-SS-sssZ>-<ID>.json" for the record's time (UTC) and id.
    static std::string fileName(const PerformancePrivilegedHelperDiagnosticEvidence& evidence);

    // Makes the folder (and its parents), writes the record atomically and returns the
    // file's path. Throws the file-system error; nothing else happens then.
    std::string write(const PerformancePrivilegedHelperDiagnosticEvidence& evidence) const;
};

}  // namespace brivane
