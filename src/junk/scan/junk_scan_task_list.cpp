/*
 * Builds the full set of junk scan tasks from one context. It only constructs them;
 * runTasksConcurrently later runs them through the ScanTask interface. The list has no conditions,
 * so each call yields the same tasks in the same order, as new objects. What varies is what they
 * are given: folders, adapter, time limits and system services, which is how a test can steer them
 * without touching this code.
 */
#include "junk/scan/junk_scan_task_list.h"

#include "junk/binaries/universal_binary_scan_task.h"
#include "junk/scan/application_cache_scan_tasks.h"
#include "junk/scan/broken_launch_items_scan_tasks.h"
#include "junk/scan/browser_cache_scan_task.h"
#include "junk/scan/darwin_cache_scan_tasks.h"
#include "junk/scan/developer_cache_scan_tasks.h"
#include "junk/scan/document_versions_scan_task.h"
#include "junk/scan/electron_apps_cache_scan_task.h"
#include "junk/scan/log_scan_task.h"
#include "junk/scan/mail_scan_tasks.h"
#include "junk/scan/system_location_scan_tasks.h"
#include "junk/scan/user_cache_scan_task.h"
#include "junk/scan/xcode_scan_task.h"
#include "junk/simulators/simulator_runtime_scan_task.h"

namespace brivane {

std::vector<std::shared_ptr<ScanTask>> makeJunkScanTasks(const JunkScanContext& context) {
    // The adapter and the knowledge base are dereferenced unchecked, so a custom context must set
    // both pointers. They are handed on by reference, so one object of each serves all the tasks
    // that take it.
    FilesystemAdapter& adapter = *context.adapter;
    const std::string& home = context.home;
    const auto budget = context.directoryTimeBudget;
    const platform::FileURL homeURL(home, true);

    std::vector<std::shared_ptr<ScanTask>> tasks;
    tasks.push_back(std::make_shared<UserCacheScanTask>(true, *context.knowledgeBase, adapter));
    tasks.push_back(std::make_shared<SandboxContainerCachesScanTask>(
        homeURL.appendingPathComponent("Library/Containers", true).path(), adapter));
    // Looks in two application folders, the system-wide one and the one under the context's home;
    // the universal binary task below is given the same pair.
    tasks.push_back(std::make_shared<ElectronAppsCacheScanTask>(
        std::vector<platform::FileURL>{
            platform::FileURL(platform::systemPath("/Applications"), true),
            homeURL.appendingPathComponent("Applications", true)},
        homeURL.appendingPathComponent("Library/Application Support", true).path(), adapter));
    tasks.push_back(std::make_shared<DarwinUserCachesScanTask>(std::nullopt, adapter));
    // This task and the five after it take the context's directory time budget, so shortening that
    // one value shortens the limit for all six.
    tasks.push_back(std::make_shared<GradleCacheScanTask>("~/.gradle", adapter, budget));
    tasks.push_back(std::make_shared<DeveloperCachesScanTask>(home, adapter, budget));
    tasks.push_back(std::make_shared<SpotifyCacheScanTask>(home, adapter, budget));
    tasks.push_back(std::make_shared<DropboxCacheScanTask>(home, adapter, budget));
    // With the default of eight tasks at a time, the list up to the Dropbox task can start at
    // once; this ninth one waits until one of them ends. Moving a task up or down therefore
    // changes when its findings can arrive.
    tasks.push_back(
        std::make_shared<AppStoreDownloadsCacheScanTask>(home, std::nullopt, adapter, budget));
    tasks.push_back(
        std::make_shared<CoreSymbolicationdCacheScanTask>(std::nullopt, adapter, budget));
    tasks.push_back(std::make_shared<SystemCacheScanTask>(context.privilegedInspector, adapter,
                                                          context.isReadable));
    tasks.push_back(
        std::make_shared<BrowserCacheScanTask>(BrowserCacheScanTask::defaultBrowsers(), adapter));
    tasks.push_back(std::make_shared<LogScanTask>(*context.knowledgeBase));
    tasks.push_back(std::make_shared<XcodeScanTask>(XcodeScanTask::defaultTargets(), adapter));
    // The provider is built over the context's runner, so replacing that runner changes how
    // simulator commands are carried out without a change here.
    tasks.push_back(
        std::make_shared<SimulatorRuntimeScanTask>(SimulatorCleanupProvider(context.simctlRunner)));
    tasks.push_back(std::make_shared<UniversalBinaryScanTask>(
        true, UniversalBinaryScanTask::kDefaultMinimumRemovableSize,
        std::vector<std::string>{platform::systemPath("/Applications"),
                                 homeURL.appendingPathComponent("Applications", true).path()},
        adapter));
    tasks.push_back(std::make_shared<BrokenLaunchdAgentsItemsScanTask>(
        BrokenLaunchdAgentsItemsScanTask::defaultScanRoots()));
    tasks.push_back(std::make_shared<BrokenStartupItemsScanTask>(
        BrokenStartupItemsScanTask::defaultScanRoots(), adapter));
    tasks.push_back(std::make_shared<BrokenPrefsScanTask>(
        std::vector<std::string>{"~/Library/Preferences"},
        std::set<std::string>{"com.apple.LaunchServices.QuarantineEvents",
                              "com.apple.LaunchServices.QuarantineEventsV2"},
        context.preferencesRereadDelay));
    tasks.push_back(std::make_shared<DocumentVersionsScanTask>(adapter));
    // Both the account database and the query timeout come from the context, which lets a test
    // supply its own accounts and a short wait.
    tasks.push_back(std::make_shared<DeletedUsersScanTask>(context.accounts, std::nullopt,
                                                           context.accountQueryTimeout, adapter));
    tasks.push_back(std::make_shared<MobileBackupsScanTask>(false, adapter));
    tasks.push_back(std::make_shared<MailAttachmentsScanTask>(adapter));
    tasks.push_back(std::make_shared<MailDownloadsScanTask>(adapter));
    tasks.push_back(std::make_shared<TrashScanTask>(adapter));
    tasks.push_back(std::make_shared<MailTrashScanTask>(adapter));
    return tasks;
}

std::vector<std::shared_ptr<ScanTask>> makeJunkScanTasks() {
    // The temporary context lives until the call returns, which covers the references taken from
    // it inside. Its defaults are evaluated anew on each call, so the home folder is the one
    // current at that moment.
    return makeJunkScanTasks(JunkScanContext{});
}

}  // namespace brivane
