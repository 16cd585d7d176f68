// A home folder and a system root of their own for each junk scan test, with a tree
// builder on each, a size adapter with a cache of its own and lookups on findings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "junk/scan/fake_scan_task.h"
#include "platform/core/file_url.h"
#include "scan/filesystem_adapter.h"
#include "scan/path_size_cache.h"
#include "scan/scan_item.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::testing {

class JunkScanTest : public ::testing::Test {
  protected:
    std::string homePath(std::string_view relative) const {
        return home.path() + "/" + std::string(relative);
    }
    std::string systemPath(std::string_view relative) const {
        return root.path() + "/" + std::string(relative);
    }

    // The item at the path, or null.
    static const ScanItem* find(const std::vector<ScanItem>& items, const std::string& path) {
        const std::string wanted = platform::standardizePath(path);
        for (const ScanItem& item : items) {
            if (item.url.path() == wanted)
                return &item;
        }
        return nullptr;
    }

    ScopedHome home;
    ScopedSystemRoot root;
    FixtureTree homeTree{home.path()};
    FixtureTree systemTree{root.path()};
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter{cache};
};

}  // namespace brivane::testing
