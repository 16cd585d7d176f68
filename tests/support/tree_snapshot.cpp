/*
 * Records a folder tree as a sorted map from relative path to a one-line text, so comparing trees
 * is comparing strings. A recursive walk fills the map and differencesFrom() reads two such maps.
 * The text includes the inode, so a file replaced by an identical copy still counts as changed.
 */
#include "support/tree_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/core/digest.h"

namespace brivane::testing {

namespace {

// Reads errno, so it has to be called straight after the failing call.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::string hex(const platform::Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : digest) {
        // High half first: 0xA7 gives "a7".
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

std::string describe(const std::string& path, const struct stat& st) {
    std::string text;
    switch (st.st_mode & S_IFMT) {
        case S_IFDIR:
            text = "folder";
            break;
        case S_IFLNK: {
            std::string target(4096, '\0');
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0)
                fail("readlink", path);
            // readlink adds no terminator and returns the length, so the buffer is cut to it.
            target.resize(static_cast<std::size_t>(length));
            text = "link -> " + target;
            break;
        }
        case S_IFREG: {
            const auto digest = platform::sha256OfFile(path);
            if (!digest.digest)
                fail("read", path);
            text = "file sha256=" + hex(*digest.digest);
            break;
        }
        default:
            text = "special";
    }
    // The mask keeps the permission, set-id and sticky bits. Numbers are printed in decimal, so
    // mode 0755 reads as 493.
    text += " mode=" + std::to_string(st.st_mode & 07777) + " uid=" + std::to_string(st.st_uid) +
            " gid=" + std::to_string(st.st_gid) + " inode=" + std::to_string(st.st_ino) +
            " nlink=" + std::to_string(st.st_nlink);
    // A folder's size reflects how the file system stores its entries, so it is left out.
    if (!S_ISDIR(st.st_mode))
        text += " size=" + std::to_string(st.st_size);
    // A folder's time moves when an entry is made or removed in it, even one put back.
    text +=
        " mtime=" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    return text;
}

void walk(const std::string& root, const std::string& relative,
          const std::vector<std::string>& excluded, std::map<std::string, std::string>& entries) {
    // Checked before lstat, so an excluded entry may be missing or unreadable. The match is exact,
    // and returning here also skips everything below it.
    for (const auto& skip : excluded) {
        if (relative == skip)
            return;
    }
    const std::string path = relative.empty() ? root : root + "/" + relative;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        fail("lstat", path);
    entries[relative] = describe(path, st);
    if (!S_ISDIR(st.st_mode))
        return;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        fail("opendir", path);
    // Names are collected and the folder closed before recursing, so deep trees do not hold one
    // open descriptor per level. Their order does not matter, since the map sorts by path.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names)
        walk(root, relative.empty() ? name : relative + "/" + name, excluded, entries);
}

}  // namespace

TreeSnapshot TreeSnapshot::of(const std::string& root, const std::vector<std::string>& excluded) {
    TreeSnapshot snapshot;
    walk(root, "", excluded, snapshot.entries_);
    return snapshot;
}

std::vector<std::string> TreeSnapshot::differencesFrom(const TreeSnapshot& before) const {
    std::vector<std::string> lines;
    // This pass finds removed and changed entries; the second finds those only in the newer
    // snapshot. A renamed entry therefore shows up twice, as removed and as made.
    for (const auto& [path, was] : before.entries_) {
        const auto now = entries_.find(path);
        if (now == entries_.end())
            lines.push_back("removed " + path + " (" + was + ")");
        else if (now->second != was)
            lines.push_back("changed " + path + ": " + was + " -> " + now->second);
    }
    for (const auto& [path, now] : entries_) {
        if (!before.entries_.count(path))
            lines.push_back("made " + path + " (" + now + ")");
    }
    return lines;
}

}  // namespace brivane::testing
