// What the vendor application loaders share: reading a bundle's property list, sizing
// and dating an install folder, the fields every loader's model starts with, and the
// test that keeps a path named in a vendor's file inside the folder it must lie in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "applications/model/application_model.h"
#include "platform/plist/plist_value.h"

namespace brivane {

// The file parsed as a property list of any form, when it is a dictionary.
std::optional<platform::PlistDictionary> readPropertyListDictionary(const std::string& path);
// A vendor's text file (a manifest, a configuration) whole; none when it cannot be read
// or is larger than any such file has reason to be.
std::optional<std::string> readVendorFile(const std::string& path);

// A text member, only when it is a text.
std::optional<std::string> stringMember(const std::optional<platform::PlistDictionary>& plist,
                                        std::string_view key);

// The allocated size of the tree at the path (a leading "~" expanded), through the
// shared folder measurer and its cache.
std::int64_t installFolderSize(const std::string& path);
// The item's modification date, else its creation date.
std::optional<platform::WallTime> installFolderDate(const std::string& path);

// A model with the fields every loader sets alike (not restricted, not running, ...).
ApplicationModel vendorApplicationModel(std::string bundleID, const std::string& path);

// `path` when it lies strictly inside `root` once every link but a final one is
// resolved, and holds no ".." component; none otherwise.
std::optional<std::string> confinedPath(const std::string& path, const std::string& root);

// Builds "apps.loader.invalid loader=<loader> reason=<reason> path=<path>".
void traceInvalidEntry(std::string_view loader, std::string_view reason, std::string_view path);

}  // namespace brivane
