/*
 * Renames a file beside itself under a name built from a label and a UTC time, and later finds
 * such copies again by parsing their names. Building and parsing share partsOf and the same stamp
 * layout, so a change to the name's form has to be made in both. Every rename goes through one
 * call that refuses to replace, which leaves the kernel to decide whether a name is free, with no
 * gap between test and move.
 */
#include "platform/fs/set_aside.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <tuple>

namespace brivane::platform {

namespace {

constexpr int kMostAttempts = 1000;

// Keeps the trailing slash, so folder + name is a whole path: "a/b.txt" gives "a/", and a bare
// "b.txt" gives an empty string.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// 0, or the errno of the failed rename.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                            : errno;
}

struct NameParts {
    std::string_view stem;
    std::string_view extension;
};

// A leading dot is part of the stem, not an extension.
NameParts partsOf(std::string_view fileName) {
    // Only the last dot splits: "x.tar.gz" has the stem "x.tar" and the extension ".gz", while
    // ".profile" is all stem.
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {fileName, {}};
    return {fileName.substr(0, dot), fileName.substr(dot)};
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The time stamp and attempt of a kept copy's name ("20261217-093000", 1), or none.
std::optional<std::pair<std::string, int>> keptStamp(std::string_view name, std::string_view prefix,
                                                     std::string_view extension) {
    if (!name.starts_with(prefix) || !name.ends_with(extension))
        return std::nullopt;
    name = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    constexpr std::size_t kStampLength = 15;  // YYYYMMDD-HHMMSS
    if (name.size() < kStampLength || name[8] != '-' || !allDigits(name.substr(0, 8)) ||
        !allDigits(name.substr(9, 6)))
        return std::nullopt;
    // A name without a suffix is the first attempt; setAsideName writes a number only from 2 on.
    int attempt = 1;
    if (name.size() > kStampLength) {
        const std::string_view rest = name.substr(kStampLength);
        // At most a dash and five digits pass, so std::stoi below can neither overflow nor meet a
        // non-digit.
        if (rest.front() != '-' || !allDigits(rest.substr(1)) || rest.size() > 6)
            return std::nullopt;
        attempt = std::stoi(std::string(rest.substr(1)));
    }
    return std::make_pair(std::string(name.substr(0, kStampLength)), attempt);
}

}  // namespace

std::vector<std::string> keptCopiesOf(const std::string& path, std::string_view label) {
    const std::string folder = folderOf(path);
    const NameParts parts = partsOf(std::string_view(path).substr(folder.size()));
    const std::string prefix = std::string(parts.stem) + "." + std::string(label) + "-";
    std::vector<std::tuple<std::string, int, std::string>> found;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr)
        return {};
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (const auto stamp = keptStamp(name, prefix, parts.extension))
            found.emplace_back(stamp->first, stamp->second, folder + std::string(name));
    }
    ::closedir(listing);
    // Stamps have a fixed width, so their text order is time order; the attempt is compared as a
    // number, which puts "-10" after "-2".
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& copy : found)
        paths.push_back(std::move(std::get<2>(copy)));
    return paths;
}

std::string setAsideName(std::string_view fileName, std::string_view label, WallTime now,
                         int attempt) {
    const auto [stem, extension] = partsOf(fileName);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    // UTC keeps the stamps in order when local clocks are set back.
    gmtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string name = std::string(stem) + "." + std::string(label) + "-" + stamp;
    if (attempt > 1)
        name += "-" + std::to_string(attempt);
    return name + std::string(extension);
}

bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    const int error = renameWithoutReplacing(from, to);
    if (error == 0)
        return true;
    // A missing source is an ordinary answer here; a taken target (EEXIST) throws like other
    // errors.
    if (error == ENOENT)
        return false;
    throw SetAsideError("Could not move " + from + " to " + to + ": " + std::strerror(error));
}

std::string setAsideUnderDatedName(const std::string& path, std::string_view label, WallTime now) {
    const std::string folder = folderOf(path);
    const std::string fileName = path.substr(folder.size());
    // Every attempt uses the same `now`, so only the number changes: after EEXIST on "...-093000"
    // comes "...-093000-2".
    for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
        const std::string target = folder + setAsideName(fileName, label, now, attempt);
        const int error = renameWithoutReplacing(path, target);
        if (error == 0)
            return target;
        // Another number helps only against a taken name. Other errors, a missing source among
        // them, end the loop at once.
        if (error != EEXIST)
            throw SetAsideError("Could not keep " + path + " as " + target + ": " +
                                std::strerror(error));
    }
    throw SetAsideError("Could not keep " + path + ": every name for it is taken");
}

}  // namespace brivane::platform
