// Hashes of the wire types, over every field.
#include "helper/model/model_hash.h"
#include "helper/model/performance_command_request.h"
#include "helper/model/performance_command_result.h"
#include "helper/model/performance_privileged_response.h"

namespace mh = brivane::model_hash;

// Every member listed takes part, so metadata differing only in pid gives different input to the
// hash. A field left out of the list would still compile, but values differing only there would
// collide.
std::size_t std::hash<brivane::PerformancePrivilegedHelperMetadata>::operator()(
    const brivane::PerformancePrivilegedHelperMetadata& m) const noexcept {
    return mh::values(m.protocolVersion, m.helperIdentifier, m.helperVersion, m.helperBuild,
                      m.executablePath, m.uid, m.pid);
}

std::size_t std::hash<brivane::PerformanceCommandRequest>::operator()(
    const brivane::PerformanceCommandRequest& r) const noexcept {
    // The two optional IDs count as well, so a request with a backupID and one without it differ
    // as input.
    return mh::values(r.requestID, r.operation, r.commandPath, r.arguments,
                      r.requiresAdminAuthorization, r.auditID, r.backupID);
}

std::size_t std::hash<brivane::PerformanceCommandResult>::operator()(
    const brivane::PerformanceCommandResult& r) const noexcept {
    return mh::values(r.terminationStatus, r.standardOutput, r.standardError, r.helperMetadata);
}

std::size_t std::hash<brivane::PerformancePrivilegedResponse>::operator()(
    const brivane::PerformancePrivilegedResponse& r) const noexcept {
    // Unlike the command result's hash, this one also covers requestID and capability.
    return mh::values(r.requestID, r.capability, r.terminationStatus, r.standardOutput,
                      r.standardError, r.helperMetadata);
}
