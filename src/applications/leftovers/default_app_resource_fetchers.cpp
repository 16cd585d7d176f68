/*
 * Builds the list of leftover fetchers that a dispatcher runs for an application, constructing
 * each with the identifier under which its hits, skips and timings are tallied and traced.
 */
#include "applications/leftovers/default_app_resource_fetchers.h"

#include "applications/leftovers/caches_fetcher.h"
#include "applications/leftovers/container_fetcher.h"
#include "applications/leftovers/cookies_fetcher.h"
#include "applications/leftovers/crash_logs_fetcher.h"
#include "applications/leftovers/dock_icon_fetcher.h"
#include "applications/leftovers/downloads_fetcher.h"
#include "applications/leftovers/help_fetcher.h"
#include "applications/leftovers/knowledge_base_fetcher.h"
#include "applications/leftovers/launch_agents_fetcher.h"
#include "applications/leftovers/library_paths_fetcher.h"
#include "applications/leftovers/login_items_fetcher.h"
#include "applications/leftovers/logs_fetcher.h"
#include "applications/leftovers/pdf_services_fetcher.h"
#include "applications/leftovers/plugin_resources_fetcher.h"
#include "applications/leftovers/plugins_fetcher.h"
#include "applications/leftovers/preferences_fetcher.h"
#include "applications/leftovers/receipt_fetcher.h"
#include "applications/leftovers/sandbox_extra_files_fetcher.h"
#include "applications/leftovers/saved_state_fetcher.h"
#include "applications/leftovers/supporting_files_fetcher.h"
#include "applications/leftovers/temp_files_fetcher.h"

namespace brivane {

// Position in the list has two effects in FetcherDispatcher::fetchResources. Results are appended
// in this order before duplicate paths are dropped, so moving an entry can change which fetcher's
// kind and source a shared path carries. An application that passes its deadline loses the
// fetchers not yet started, so the entries near the end are the first to be left out.
AppResourceFetchers defaultAppResourceFetchers() {
    // The identifiers must differ from one another: the tallies are maps keyed by them, so two
    // fetchers with the same string would have their counts added together in the traces.
    return {
        std::make_shared<CachesFetcher>("caches"),
        std::make_shared<PreferencesFetcher>("preferences"),
        std::make_shared<SupportingFilesFetcher>("supportingFiles"),
        std::make_shared<ContainerFetcher>("container"),
        std::make_shared<SandboxExtraFilesFetcher>("sandboxExtra"),
        std::make_shared<CookiesFetcher>("cookies"),
        std::make_shared<LogsFetcher>("logs"),
        std::make_shared<CrashLogsFetcher>("crashLogs"),
        std::make_shared<SavedStateFetcher>("savedState"),
        std::make_shared<HelpFetcher>("help"),
        std::make_shared<LaunchAgentsFetcher>("launchAgents"),
        std::make_shared<LoginItemsFetcher>("loginItems"),
        std::make_shared<DockIconFetcher>("dockIcon"),
        std::make_shared<DownloadsFetcher>("downloads"),
        std::make_shared<PDFServicesFetcher>("pdfServices"),
        std::make_shared<TempFilesFetcher>("tempFiles"),
        std::make_shared<LibraryPathsFetcher>("libraryPaths"),
        std::make_shared<ReceiptFetcher>("receipts"),
        std::make_shared<PluginsFetcher>("plugins"),
        std::make_shared<PluginResourcesFetcher>("pluginResources"),
        std::make_shared<KnowledgeBaseFetcher>("knowledgeBase"),
    };
}

}  // namespace brivane
