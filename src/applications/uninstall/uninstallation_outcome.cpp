/*
 * Hash functions for the uninstall models, built from the inside out: a report's hash folds in the
 * hash of each outcome, and an outcome's folds in that of its result. They have to agree with the
 * types' operator==, since values that compare equal must hash equal in unordered containers.
 */
#include "applications/uninstall/uninstallation_outcome.h"

#include "helper/model/model_hash.h"

std::size_t std::hash<brivane::UninstallationOutcome::ResourceResult>::operator()(
    const brivane::UninstallationOutcome::ResourceResult& result) const noexcept {
    std::size_t seed = static_cast<std::size_t>(result.kind);
    // operator== ignores the reason unless the result failed, so mixing it in for another kind
    // could give equal values different hashes.
    if (result.kind == brivane::UninstallationOutcome::ResourceResult::Case::failed)
        brivane::model_hash::combine(seed, std::hash<std::string>{}(result.reason));
    return seed;
}

std::size_t std::hash<brivane::UninstallationOutcome>::operator()(
    const brivane::UninstallationOutcome& outcome) const noexcept {
    std::size_t seed = std::hash<brivane::AppResource>{}(outcome.resource);
    brivane::model_hash::combine(
        seed, std::hash<brivane::UninstallationOutcome::ResourceResult>{}(outcome.result));
    // The 1 keeps a missing detail, mixed in as 0, apart from a present one whose text hashes to
    // 0.
    brivane::model_hash::combine(
        seed, outcome.detail ? 1 + std::hash<std::string>{}(*outcome.detail) : 0);
    brivane::model_hash::combine(seed, outcome.alreadyGone ? 1 : 0);
    return seed;
}

std::size_t std::hash<brivane::UninstallationReport>::operator()(
    const brivane::UninstallationReport& report) const noexcept {
    std::size_t seed = std::hash<brivane::ApplicationModel>{}(report.app);
    brivane::model_hash::combine(seed, std::hash<brivane::UninstallationIntent>{}(report.intent));
    for (const auto& outcome : report.outcomes)
        brivane::model_hash::combine(seed, std::hash<brivane::UninstallationOutcome>{}(outcome));
    brivane::model_hash::combine(seed, static_cast<std::size_t>(report.bytesReclaimed));
    brivane::model_hash::combine(
        seed, static_cast<std::size_t>(report.startedAt.time_since_epoch().count()));
    brivane::model_hash::combine(
        seed, static_cast<std::size_t>(report.finishedAt.time_since_epoch().count()));
    return seed;
}
