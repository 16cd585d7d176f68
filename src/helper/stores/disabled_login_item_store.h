// The manifests of removed login items: one "<ID>.json" file each in a flat folder,
// one per original path, swept when the item's path is gone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_storage_defaults.h"
#include "helper/stores/disabled_login_item_manifest.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

class DisabledLoginItemStore {
  public:
    explicit DisabledLoginItemStore(
        platform::FileURL rootURL = PerformanceStorageDefaults::disabledLoginItemsRootURL())
        : rootURL_(std::move(rootURL)) {}

    const platform::FileURL& rootURL() const { return rootURL_; }

    // The root folder + upper-case id + ".json".
    platform::FileURL manifestURL(const platform::Uuid& id) const;

    // Writes atomically, then removes the other manifests of the same original path.
    // Throws platform::FileWriteError or the serializer's error; nothing is pruned then.
    platform::FileURL writeManifest(const DisabledLoginItemManifest& manifest) const;

    // Pretty-printed JSON with sorted keys and null for absent optionals.
    static std::string encode(const DisabledLoginItemManifest& manifest);
    // Throws platform::JsonError for text that is not JSON, PerformanceStoreJSONError
    // for anything that is not a manifest. An "auditID" that is not a UUID reads as none.
    static DisabledLoginItemManifest decode(std::string_view bytes);

    // Every readable manifest, newest first. Never fails.
    std::vector<DisabledLoginItemManifest> listManifests() const;

    // Removes the file of that id, if there is one. Never fails.
    void discardManifest(const platform::Uuid& id) const;

    // Removes the manifests whose original path no longer exists. Never fails.
    void sweepStale() const;

  private:
    platform::FileURL rootURL_;
};

}  // namespace brivane
