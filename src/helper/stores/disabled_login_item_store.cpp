/*
 * Keeps each removed login item as a JSON file named after its id; the folder is the only state,
 * and nothing is cached between calls. writeManifest encodes and saves one manifest, then reads
 * the folder back through listManifests and decode to drop others with the same original path.
 * sweepStale walks the same listing and hands entries whose path is gone to discardManifest. Files
 * that do not decode are passed over by listing, pruning and sweeping alike, so they stay on disk.
 */
#include "helper/stores/disabled_login_item_store.h"

#include <algorithm>
#include <filesystem>

#include "helper/model/model_hash.h"
#include "helper/model/performance_store_json.h"
#include "helper/stores/store_files.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/json.h"

namespace brivane {

namespace fs = std::filesystem;
using platform::Json;

platform::FileURL DisabledLoginItemStore::manifestURL(const platform::Uuid& id) const {
    return rootURL_.appendingPathComponent(id.string() + ".json");
}

std::string DisabledLoginItemStore::encode(const DisabledLoginItemManifest& manifest) {
    const Json object = {
        {"id", manifest.id},
        {"createdAt", platform::formatISO8601(manifest.createdAt)},
        {"name", manifest.name},
        {"originalPath", manifest.originalPath},
        {"appBundleID", platform::optionalToJson(manifest.appBundleID)},
        {"auditID", platform::optionalToJson(manifest.auditID)},
    };
    return PerformanceStoreJSON::text(object);
}

DisabledLoginItemManifest DisabledLoginItemStore::decode(std::string_view bytes) {
    const Json object = platform::parseJson(bytes);
    if (!object.is_object())
        throw PerformanceStoreJSONError::invalidManifest();
    // A required member missing, null or mistyped is invalidManifest.
    const platform::JsonObjectReader members = PerformanceStoreJSON::reader(object);
    // Both parsers give no value for text they cannot read, so a string with a bad UUID or date is
    // refused just like a missing member.
    const auto id = platform::Uuid::parse(members.string("id"));
    const auto createdAt = PerformanceStoreJSON::date(members.string("createdAt"));
    if (!id || !createdAt)
        throw PerformanceStoreJSONError::invalidManifest();
    return DisabledLoginItemManifest{
        .id = *id,
        .createdAt = *createdAt,
        .name = members.string("name"),
        .originalPath = members.string("originalPath"),
        .appBundleID = platform::optionalString(object, "appBundleID"),
        .auditID = platform::optionalUuid(object, "auditID"),
    };
}

platform::FileURL DisabledLoginItemStore::writeManifest(
    const DisabledLoginItemManifest& manifest) const {
    store_files::createFolder(rootURL_.path());
    const platform::FileURL target = manifestURL(manifest.id);
    // Encoding and writing come before pruning: if either throws, the older manifest of this path
    // is still there.
    const std::string bytes = encode(manifest);
    platform::writeFileAtomically(target.path(), bytes);
    for (const DisabledLoginItemManifest& other : listManifests()) {
        // The listing also returns the file just written, and the id test spares it. With A and B
        // for one path and B just saved, only A goes.
        if (other.originalPath == manifest.originalPath && other.id != manifest.id)
            discardManifest(other.id);
    }
    return target;
}

std::vector<DisabledLoginItemManifest> DisabledLoginItemStore::listManifests() const {
    std::vector<DisabledLoginItemManifest> manifests;
    try {
        // Hidden names are skipped. A standard exception other than Error ends the walk in the
        // outer handler, which returns an empty list, not a partial one.
        store_files::forEachJSONFile(rootURL_, false, [&](const std::string& bytes) {
            try {
                manifests.push_back(decode(bytes));
            } catch (const Error&) {
                // Not one of ours, or damaged: left out of the listing.
            }
        });
        std::stable_sort(
            manifests.begin(), manifests.end(),
            [](const DisabledLoginItemManifest& a, const DisabledLoginItemManifest& b) {
                // Equal times keep the walk's file-name order, because the sort is stable.
                return a.createdAt > b.createdAt;
            });
        return manifests;
    } catch (const std::exception&) {
        return {};
    }
}

void DisabledLoginItemStore::discardManifest(const platform::Uuid& id) const {
    std::error_code ec;
    fs::remove(manifestURL(id).path(), ec);
}

void DisabledLoginItemStore::sweepStale() const {
    for (const DisabledLoginItemManifest& manifest : listManifests()) {
        // The check follows symbolic links, so a link whose target is gone counts as gone.
        std::error_code ec;
        // A path that cannot be checked is not known to be gone.
        if (!fs::exists(manifest.originalPath, ec) && !ec)
            discardManifest(manifest.id);
    }
}

}  // namespace brivane

std::size_t std::hash<brivane::DisabledLoginItemManifest>::operator()(
    const brivane::DisabledLoginItemManifest& m) const noexcept {
    // Covers the same members the defaulted comparison does, so equal manifests hash alike.
    return brivane::model_hash::values(m.id, m.createdAt, m.name, m.originalPath, m.appBundleID,
                                       m.auditID);
}
