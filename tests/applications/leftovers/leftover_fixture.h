// A home and system root for the leftover fetchers, with a knowledge base read while
// HOME points at the home, applications to ask about, and the found resources as rows
// that read well in a failure message.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "applications/leftovers/app_resource_fetcher.h"
#include "applications/leftovers/fetcher_context.h"
#include "platform/core/bundle.h"
#include "scan/knowledge_base.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::testing {

// An AppResource without its id. Each make() call gives a new id, so whole resources built
// separately would never compare equal, while these rows do.
struct Found {
    std::string path;  // relative: "~/..." under the home, "/..." under the system root
    AppResource::Kind kind;
    ApplicationGroupType groupType;
    AppResource::Source source;
    bool requiresPrivilege;

    bool operator==(const Found&) const = default;
};

// Prints just source.kind, so two rows that differ elsewhere in their source fail the comparison
// yet read the same.
inline std::ostream& operator<<(std::ostream& out, const Found& found) {
    return out << found.path << " " << rawValue(found.kind) << " " << rawValue(found.groupType)
               << " source#" << static_cast<int>(found.source.kind)
               << (found.requiresPrivilege ? " privileged" : "");
}

class LeftoverFixture : public ::testing::Test {
  protected:
    LeftoverFixture() : kb_(platform::Bundle(resources_.path())) {}

    // With bundleRelative empty, name "Foo" gives "/Applications/Foo.app" under the root. A given
    // bundleRelative is appended as it stands, so it must begin with a slash.
    ApplicationModel app(const std::string& bundleID, const std::string& name,
                         const std::string& bundleRelative = {}) const {
        ApplicationModel model;
        model.bundleID = bundleID;
        model.name = name;
        model.displayName = name;
        model.url = platform::FileURL(
            root_.path() +
                (bundleRelative.empty() ? "/Applications/" + name + ".app" : bundleRelative),
            true);
        return model;
    }

    // The callback keeps a pointer to this fixture and appends to reported_, so a context must not
    // be used after its test ends.
    FetcherContext context(std::vector<ApplicationModel> apps = {}, bool fda = true) const {
        return FetcherContext(kb_, std::move(apps), fda, nullptr,
                              [this](const std::string& path) { reported_.push_back(path); });
    }

    std::vector<Found> rows(const std::vector<AppResource>& resources) const {
        std::vector<Found> found;
        for (const AppResource& resource : resources) {
            std::string path = resource.url.path();
            // The added slash keeps a sibling out: with the home at "/tmp/h", "/tmp/h/Library/x"
            // becomes "~/Library/x" but "/tmp/h2/x" does not match. A path under neither directory
            // stays absolute.
            if (path.starts_with(home_.path() + "/"))
                path = "~" + path.substr(home_.path().size());
            else if (path.starts_with(root_.path() + "/"))
                path = path.substr(root_.path().size());
            found.push_back({path, resource.kind, resource.groupType, resource.source,
                             resource.requiresPrivilege});
        }
        return found;
    }

    std::vector<Found> fetch(const AppResourceFetcher& fetcher, const ApplicationModel& model,
                             const FetcherContext& context) const {
        return rows(fetcher.fetch(model, context));
    }

    // Members are built in this order: root_, home_ and resources_ must come before the trees and
    // kb_, which take their paths or read under that HOME.
    ScopedSystemRoot root_;
    ScopedHome home_;
    TempDir resources_;
    FixtureTree system_{root_.path()};
    FixtureTree user_{home_.path()};
    KnowledgeBase kb_;
    // Mutable because context() is const while its callback still has to append here.
    mutable std::vector<std::string> reported_;
};

}  // namespace brivane::testing
