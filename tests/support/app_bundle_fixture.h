// Application bundles for tests: a folder "<name>.app" with Contents/Info.plist written
// from a dictionary in the chosen property-list form, and a way to run work that needs
// the main queue turning (the metadata search) off the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/plist/plist.h"
#include "platform/plist/plist_value.h"

namespace brivane::testing {

// Writes <root>/<relative>/Contents/Info.plist and returns the bundle's path.
std::string writeAppBundle(const std::string& root, std::string_view relative,
                           const platform::PlistDictionary& info,
                           platform::PlistFormat format = platform::PlistFormat::xml);

// An Info.plist with just an identifier, and the name when given.
platform::PlistDictionary infoWithIdentifier(std::string_view bundleID, std::string_view name = {});

// Runs `work` on a thread of its own while the calling (main) thread runs the main
// queue, and waits for it; fails the test when it takes longer than `patience`.
void runOffMainThread(const std::function<void()>& work,
                      std::chrono::milliseconds patience = std::chrono::seconds(20));

}  // namespace brivane::testing
