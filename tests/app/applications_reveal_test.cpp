// An update that can only be shown selects the application in the file manager, from the
// window's applications page and from the Smart Care applications detail alike; nothing
// opens the folder around it.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/application_entry.h"
#include "applications/viewmodel/applications_view_model.h"
#include "platform/process/workspace.h"
#include "smartcare/ui/smart_care_module_detail.h"
#include "support/temp_dir.h"

namespace brivane::app::applications_reveal {
namespace {

TEST(ApplicationsReveal, AnUpdateThatCanOnlyBeShownSelectsTheApplicationFromEveryPage) {
    brivane::testing::ScopedHome home;
    std::mutex mutex;
    std::vector<std::string> opened;
    platform::ScopedURLOpener opener([&](const std::string& url) {
        std::lock_guard lock(mutex);
        opened.push_back(url);
        return true;
    });
    std::vector<std::string> revealed;
    const ItemRevealer reveal = [&](const platform::FileURL& item) {
        revealed.push_back(item.path());
    };

    // The application updates itself through its own feed: all the user can be given is
    // the application, to confirm the update inside it.
    AvailableUpdate update;
    update.displayName = "Example";
    update.bundleID = "com.example.app";
    update.currentVersion = "1.0";
    update.availableVersion = "2.0";
    update.source = {AvailableUpdate::Source::Kind::sparkle, "https://example.com/appcast.xml"};
    update.appURL = platform::FileURL("/Applications/Example.app", true);
    ApplicationsReport report;
    report.updates = {update};

    const struct {
        const char* page;
        std::function<std::shared_ptr<ApplicationsViewModel>()> make;
    } pages[] = {
        {"applications page",
         [&] { return ApplicationsViewModel::make(windowApplicationsServices(reveal)); }},
        {"Smart Care applications detail",
         [&] { return productSmartCareDetailServices(reveal).makeApplicationsModel(); }},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        revealed.clear();
        opened.clear();
        const auto model = page.make();
        model->setReport(report);
        model->setSelectedUpdateID(update.id());
        model->openSelectedUpdate();
        EXPECT_EQ(revealed, std::vector<std::string>{"/Applications/Example.app"});
        std::lock_guard lock(mutex);
        EXPECT_TRUE(opened.empty()) << opened.front();
    }
}

}  // namespace
}  // namespace brivane::app::applications_reveal
