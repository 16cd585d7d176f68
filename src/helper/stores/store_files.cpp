/*
 * Gives the stores their shared folder and file access, with failures reported in two styles.
 * listFolder and readSmallFile reduce a failure to an empty answer, while listFolderOrError,
 * readSmallFileOrThrow and createFolder say why. Each pair rests on one implementation, so both
 * styles accept and refuse the same input. forEachJSONFile joins the quiet forms into the walk
 * that record listings use.
 */
#include "helper/stores/store_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/errno_text.h"
#include "platform/core/error.h"
#include "platform/fs/atomic_file.h"

namespace brivane::store_files {

namespace fs = std::filesystem;

std::vector<std::string> listFolder(const std::string& folder, bool includeHidden) {
    std::vector<std::string> names;
    if (listFolderOrError(folder, includeHidden, names))
        return {};
    return names;
}

std::optional<std::string> listFolderOrError(const std::string& folder, bool includeHidden,
                                             std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A store that has not been written to yet has no folder; that is an empty listing, not an
    // error.
    if (ec == std::errc::no_such_file_or_directory)
        return std::nullopt;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!includeHidden && !name.empty() && name.front() == '.')
            continue;
        names.push_back(std::move(name));
    }
    if (ec) {
        // A listing that broke off halfway is dropped, so a caller cannot take a partial one for
        // the whole folder.
        names.clear();
        return ec.message();
    }
    std::sort(names.begin(), names.end());
    return std::nullopt;
}

namespace {

// The bytes, or the reason they could not be read.
std::optional<std::string> readFile(const std::string& path, std::string& why) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    // The check follows links and comes before opening, since opening a pipe could block.
    if (!fs::is_regular_file(status)) {
        why = "not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = platform::errnoText(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[64 * 1024];
    // The last piece is usually short and makes read fail, so gcount decides whether bytes
    // arrived: 100 KiB comes as 65536, then 36864, then 0.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked while reading, so memory stays within one buffer of the limit. Exactly 16 MiB
        // passes; one byte more is refused.
        if (bytes.size() > kMaxStoreFileBytes) {
            why = "larger than a store file can be";
            return std::nullopt;
        }
    }
    // Reaching the end also sets the fail bit; only the bad bit marks a real read error.
    if (in.bad()) {
        why = "read error";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<std::string> readSmallFile(const std::string& path) {
    std::string why;
    return readFile(path, why);
}

std::string readSmallFileOrThrow(const std::string& path) {
    std::string why;
    if (auto bytes = readFile(path, why))
        return std::move(*bytes);
    throw Error("Cannot read " + path + ": " + why);
}

void forEachJSONFile(const platform::FileURL& folder, bool includeHidden,
                     const std::function<void(const std::string& bytes)>& visit) {
    // The names are collected before the first visit, so files removed meanwhile are merely
    // skipped. An exception from the visitor ends the walk.
    for (const std::string& name : listFolder(folder.path(), includeHidden)) {
        const platform::FileURL url = folder.appendingPathComponent(name);
        if (url.pathExtension() != "json")
            continue;
        if (const auto bytes = readSmallFile(url.path()))
            visit(*bytes);
    }
}

void createFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw platform::FileWriteError("Cannot create folder " + folder + ": " + ec.message());
    // An existing path needs no creating, so this confirms that it really is a folder or a link to
    // one.
    if (!fs::is_directory(folder, ec))
        throw platform::FileWriteError("Cannot create folder " + folder + ": not a folder");
}

}  // namespace brivane::store_files
