/*
 * Writes an application's folder with its property list, and lets a test wait for work on a second
 * thread while its own thread turns the main queue.
 */
#include "support/app_bundle_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/fs/atomic_file.h"

namespace brivane::testing {

std::string writeAppBundle(const std::string& root, std::string_view relative,
                           const platform::PlistDictionary& info, platform::PlistFormat format) {
    const std::string bundle = root + "/" + std::string(relative);
    std::filesystem::create_directories(bundle + "/Contents");
    platform::writeFileAtomically(bundle + "/Contents/Info.plist",
                                  platform::writePropertyList(platform::PlistValue(info), format));
    return bundle;
}

platform::PlistDictionary infoWithIdentifier(std::string_view bundleID, std::string_view name) {
    platform::PlistDictionary info;
    info["CFBundleIdentifier"] = std::string(bundleID);
    if (!name.empty())
        info["CFBundleName"] = std::string(name);
    return info;
}

void runOffMainThread(const std::function<void()>& work, std::chrono::milliseconds patience) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool finished = platform::runMainQueueUntil([&] { return done.load(); }, patience);
    // The join has no time limit: the worker uses done and work by reference, and destroying a
    // thread that can still be joined ends the process. Work that outlives its patience is
    // therefore reported only once it returns.
    worker.join();
    EXPECT_TRUE(finished) << "the work outlived its patience";
}

}  // namespace brivane::testing
