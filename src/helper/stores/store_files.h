// The file-system steps the performance stores share: listing a folder in a fixed
// order, reading a small file whole (or each record file of a folder), and making a
// folder or reporting why not.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane::store_files {

// Store files are a few kilobytes; anything far larger is not one of ours and is
// skipped instead of read into memory.
inline constexpr std::uint64_t kMaxStoreFileBytes = 16ull << 20;

// The names in `folder`, sorted by byte order so that listings do not depend on the
// file system's order. Empty when the folder is missing or cannot be listed.
std::vector<std::string> listFolder(const std::string& folder, bool includeHidden);
// The same into `names`, telling a folder that cannot be listed from one that is missing:
// the reason it could not be read, or none (also when it does not exist).
std::optional<std::string> listFolderOrError(const std::string& folder, bool includeHidden,
                                             std::vector<std::string>& names);

// The file's bytes, or no value when it cannot be read (missing, a folder, too large).
std::optional<std::string> readSmallFile(const std::string& path);

// Like readSmallFile, but throws brivane::Error saying why the file cannot be read.
std::string readSmallFileOrThrow(const std::string& path);

// Calls `visit` with the bytes of each file in `folder` whose extension is "json", in
// listFolder's order; a file that cannot be read is skipped.
void forEachJSONFile(const platform::FileURL& folder, bool includeHidden,
                     const std::function<void(const std::string& bytes)>& visit);

// Makes the folder and any missing parents with default permissions; throws
// platform::FileWriteError saying why when that fails.
void createFolder(const std::string& folder);

}  // namespace brivane::store_files
