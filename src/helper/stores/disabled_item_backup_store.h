// The backup bundles of disabled launch agents and daemons: one folder per bundle,
// named by the manifest id, holding the plist's copy and its "manifest.json". The
// copy is checked against the recorded SHA-256 before a restore.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_storage_defaults.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

class DisabledItemBackupStore {
  public:
    struct ListedManifest {
        DisabledLaunchItemBackupManifest manifest;
        platform::FileURL manifestURL;
    };
    struct BundleURLs {
        platform::FileURL backupURL;
        platform::FileURL manifestURL;
    };

    static constexpr std::string_view manifestFileName = "manifest.json";

    explicit DisabledItemBackupStore(
        platform::FileURL rootURL = PerformanceStorageDefaults::disabledItemsRootURL())
        : rootURL_(std::move(rootURL)) {}

    const platform::FileURL& rootURL() const { return rootURL_; }

    // For a plan that disables a launchd item: a new manifest describing the plist at
    // the plan's target (attributes, label and digest absent where they cannot be
    // read). Reads the plist only; never fails.
    std::optional<DisabledLaunchItemBackupManifest> prepareManifest(
        const PerformanceActionPlan& plan) const;

    // Copies the plist into its bundle folder atomically, replacing what sits at backupPath.
    // Throws platform::FileWriteError, also for a backupPath outside this store.
    platform::FileURL writeBackup(const DisabledLaunchItemBackupManifest& manifest) const;

    // Writes the bundle's "manifest.json" atomically. Throws like writeBackup or with
    // the serializer's error.
    platform::FileURL writeManifest(const DisabledLaunchItemBackupManifest& manifest) const;

    // The copy, then the manifest, then older bundles of the same plist that the
    // listing shows are discarded. The new bundle is the one listed for its plist.
    BundleURLs writeBackupBundle(const DisabledLaunchItemBackupManifest& manifest) const;

    struct Listing {
        // Newest first, one per original path.
        std::vector<ListedManifest> manifests;
        // Bundle folders (not empty) left out because their manifest is missing, cannot
        // be read or is no manifest. They stay on disk as they are.
        std::size_t unreadableCount = 0;
        // Why the store's folder itself could not be read, so the list may lack backups
        // it holds; none when it was read or does not exist yet.
        std::optional<std::string> folderError;

        bool operator==(const Listing&) const = default;
    };

    // The listed bundles, how many could not be read, and whether the folder itself could
    // not be. Never fails.
    Listing listBackups() const;
    // listBackups' manifests alone.
    std::vector<ListedManifest> listManifests() const { return listBackups().manifests; }

    // Throws brivane::Error when the file cannot be read, platform::JsonError when it
    // is not JSON, PerformanceStoreJSONError when it is not a manifest.
    DisabledLaunchItemBackupManifest readManifest(const platform::FileURL& manifestURL) const;

    // Removes the bundle folder holding this "manifest.json", payload included. Does
    // nothing for a URL that is not a bundle manifest directly in this store. Never
    // fails.
    void discardManifest(const platform::FileURL& manifestURL) const;

    // Removes every listed bundle of `originalPath` but the one kept.
    void discardOlderManifests(const std::string& originalPath,
                               const platform::Uuid& keeping) const;

    // Whether the copy exists and matches the recorded digest (existence is enough
    // without one). Never fails.
    bool verifyBackupPayload(const DisabledLaunchItemBackupManifest& manifest) const;

    // 64 lower-case hex digits, read in 1 MiB pieces; no value when unreadable.
    static std::optional<std::string> sha256(const std::string& path);

  private:
    platform::FileURL bundleFolder(const DisabledLaunchItemBackupManifest& manifest) const;

    platform::FileURL rootURL_;
};

}  // namespace brivane
