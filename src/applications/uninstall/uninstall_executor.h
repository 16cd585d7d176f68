// Uninstalls one application (or resets it by removing only some kinds of its files)
// and says what happened to every file it touched: protected applications are
// refused, the application and its embedded helpers are quit, each selected resource
// goes to the Trash as the user or, when only root may move it, through the helper,
// group containers another installed application still uses stay, registrations stay,
// and finally the bundle itself goes to the Trash. Nothing is removed that the deletion
// guard counts as protected content. In dry run nothing is quit and nothing moves.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "applications/model/app_resource.h"
#include "applications/model/application_model.h"
#include "applications/model/uninstallation_intent.h"
#include "applications/uninstall/privileged_file_remover_client.h"
#include "applications/uninstall/process_terminator.h"
#include "applications/uninstall/uninstallation_outcome.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane {

class KnowledgeBase;

// Trashes one resource as the logged-in user; with `checked`, only while the entry is
// still the file that was checked.
struct UserSpaceFileRemover {
    UninstallationOutcome remove(
        const AppResource& resource,
        const std::optional<platform::ExpectedEntry>& checked = std::nullopt) const;
};

// Which installed applications declare which application group, so a group container
// another one still uses is kept.
struct AppGroupConflictResolver {
    explicit AppGroupConflictResolver(std::vector<ApplicationModel> installedApplications);

    std::vector<ApplicationModel> installedApplications;
    std::map<std::string, std::set<std::string>> owners;
    std::string groupContainersRoot;  // "<home>/Library/Group Containers"

    // skippedShared, naming the other owners, when another installed application still
    // declares the resource's group; none otherwise.
    std::optional<UninstallationOutcome> sharedContainerOutcome(const AppResource& resource,
                                                                const ApplicationModel& app) const;
};

class UninstallExecutor {
  public:
    using Progress = std::function<void(const std::string&)>;
    using CancellationCheck = std::function<bool()>;

    static constexpr const char* kProtectedAppDetail =
        "App is system-protected; refusing to uninstall.";

    UninstallExecutor(UserSpaceFileRemover userRemover,
                      std::shared_ptr<const PrivilegedFileRemoverClient> privilegedClient,
                      ProcessTerminator processTerminator,
                      AppGroupConflictResolver conflictResolver, const KnowledgeBase& kb);

    // Synchronous on the calling thread; never throws. `excludedPaths` are compared as
    // written with each resource's path and the bundle's. Cancellation (the calling
    // thread's scan token unless `isCancelled` is given) is read before each quit, each
    // resource and the bundle.
    UninstallationReport run(const ApplicationModel& app, UninstallationIntent intent,
                             const std::set<std::string>& excludedPaths,
                             const Progress& progress = {},
                             const CancellationCheck& isCancelled = {}) const;

    // Refused outright: system, restricted, Apple's, this product's and the knowledge
    // base's protected identifiers.
    bool isProtected(const ApplicationModel& app) const;
    // The resources the intent covers, without the excluded paths, in their order.
    static std::vector<AppResource> selectResources(const ApplicationModel& app,
                                                    UninstallationIntent intent,
                                                    const std::set<std::string>& excludedPaths);

    const UserSpaceFileRemover userRemover;
    const std::shared_ptr<const PrivilegedFileRemoverClient> privilegedClient;
    const ProcessTerminator processTerminator;
    const AppGroupConflictResolver conflictResolver;
    const KnowledgeBase& kb;

  private:
    UninstallationOutcome removeOne(const AppResource& resource, bool privilegedRetry,
                                    bool& existed) const;
};

}  // namespace brivane
