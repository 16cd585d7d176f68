/*
 * Brings paths and file URL text to one standard spelling, mostly by working on the text alone.
 * Parsing checks the scheme and host, cuts off any query or fragment, decodes the escapes and
 * hands the path to the constructor, which makes it absolute and standardised; absoluteString goes
 * the other way. Code that cuts at the last slash counts on the path having no trailing one. Link
 * resolution does consult the disk: it asks the kernel about the whole path first, then tries
 * realpath on ever shorter prefixes.
 */
#include "platform/core/file_url.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/hex_digit.h"

namespace brivane::platform {

namespace {

// Where `path` leads, every link followed, as the kernel names what it opened: one open
// and one read of the descriptor's entry in /proc, where resolving component by component
// reads every component's link. None when the kernel cannot say plainly, and the caller
// resolves the long way, which also says why.
std::optional<std::string> kernelResolvedPath(const std::string& path) {
    // O_PATH needs no read permission on the entry itself, only search permission on the folders
    // leading to it.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The name must be read before the close, because the /proc entry goes away with the
    // descriptor.
    std::optional<std::string> target = kernelPathOf(fd);
    ::close(fd);
    return target;
}

std::string currentFolder() {
    std::vector<char> buffer(PATH_MAX);
    // When the working folder has no usable name, for example because it was removed, relative
    // paths are taken from the root.
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return "/";
    return buffer.data();
}

// Characters a URL path keeps as they are (unreserved, sub-delimiters, ':', '@', '/').
bool isPathCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // '%', '?' and '#' are absent here, so absoluteString escapes them and parse neither decodes
    // nor cuts at a character that belongs to a name.
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
        case '/':
            return true;
        default:
            return false;
    }
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 rejects it, while
        // "%41" passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const char decoded = static_cast<char>(high << 4 | low);
        // A NUL would end the path early in every system call that takes a C string.
        if (decoded == '\0')
            return std::nullopt;
        out += decoded;
        // Moves to the second digit and the loop steps past it, so decoded output is never decoded
        // again: "%2541" gives "%41", not "A".
        i += 2;
    }
    return out;
}

std::optional<std::string> kernelPathOf(int fd) {
    const std::string entry = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(entry.c_str(), target.data(), target.size());
    // readlink cuts a long name silently and adds no terminator, so a full buffer counts as a
    // failure. Descriptors such as pipes have names that do not start with '/'.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target[0] != '/')
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    // The kernel adds this suffix for a removed entry. A file really named that way is refused
    // too, which only sends link resolution to its slower route.
    if (std::string_view(target).ends_with(" (deleted)"))
        return std::nullopt;
    return target;
}

std::string standardizePath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
            // Nothing: repeated slashes and "." say nothing about the location.
        } else if (part == "..") {
            // ".." takes back the part before it, but not an earlier ".." that was kept:
            // "a/../../b" becomes "../b". In an absolute path with nothing left to take back it is
            // dropped.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }

    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

bool isPathAtOrBelow(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder))
        return false;
    // The prefix must end at a component border: "/a/bc" starts with "/a/b", but the next
    // character is 'c', so it is not below it.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

FileURL::FileURL(std::string_view path, bool isDirectory) {
    if (path.empty())
        return;
    // Read before standardizePath drops the trailing slash, which is the only sign of a folder in
    // the text.
    const bool written = path.back() == '/';
    path_ = path.front() == '/' ? standardizePath(path)
                                : standardizePath(currentFolder() + "/" + std::string(path));
    isDirectory_ = isDirectory || written || path_ == "/";
}

std::optional<FileURL> FileURL::parse(std::string_view text) {
    constexpr std::string_view kScheme = "file://";
    if (text.size() < kScheme.size() || !equalsIgnoringAsciiCase(text.substr(0, 7), kScheme)) {
        return std::nullopt;
    }
    text.remove_prefix(kScheme.size());
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = text.substr(0, slash);
    if (!host.empty() && !equalsIgnoringAsciiCase(host, "localhost"))
        return std::nullopt;
    std::string_view encoded = text.substr(slash);
    // Cut before decoding, so an escaped "%3F" or "%23" stays part of the name.
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    const auto path = percentDecoded(encoded);
    if (!path)
        return std::nullopt;
    // The encoded text starts with '/', so the decoded path is not empty and back() is valid.
    return FileURL(*path, path->back() == '/');
}

std::string FileURL::lastPathComponent() const {
    if (path_ == "/")
        return path_;
    const std::size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string FileURL::pathExtension() const {
    // Read in place: the name itself is not needed, and lists ask this of many items.
    std::string_view name = path_;
    if (name != "/")
        name.remove_prefix(name.rfind('/') + 1);  // npos + 1 is 0
    // Only the last dot counts: "archive.tar.gz" gives "gz".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return std::string(name.substr(dot + 1));
}

FileURL FileURL::deletingPathExtension() const {
    const std::string extension = pathExtension();
    if (extension.empty())
        return *this;
    FileURL url = *this;
    // Removes the extension and its dot: "/a/b.txt" has 8 characters, 8 - 3 - 1 leaves the 4 of
    // "/a/b". The folder flag is kept.
    url.path_.resize(path_.size() - extension.size() - 1);
    return url;
}

FileURL FileURL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    FileURL url;
    // A component starting with '/' still lands below this path, and ".." in it climbs lexically:
    // "/a/b" with "../c" gives "/a/c".
    url.path_ =
        standardizePath((path_.empty() ? std::string("/") : path_) + "/" + std::string(component));
    url.isDirectory_ =
        isDirectory || (!component.empty() && component.back() == '/') || url.path_ == "/";
    return url;
}

FileURL FileURL::deletingLastPathComponent() const {
    if (path_.empty())
        return *this;
    FileURL url;
    const std::size_t slash = path_.rfind('/');
    // For "/a" the only slash is at 0, and cutting there would leave an empty path instead of the
    // root.
    url.path_ = slash == 0 || slash == std::string::npos ? "/" : path_.substr(0, slash);
    url.isDirectory_ = true;
    return url;
}

std::string FileURL::absoluteString() const {
    if (path_.empty())
        return {};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "file://";
    out.reserve(out.size() + path_.size() + 1);
    for (const char c : path_) {
        // A plain char may be negative for bytes above 0x7F, which would spoil the digit indexes
        // below.
        const auto byte = static_cast<unsigned char>(c);
        if (isPathCharacter(byte)) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        }
    }
    if (isDirectory_ && path_ != "/")
        out += '/';
    return out;
}

FileURL FileURL::resolvingSymlinksInPath() const {
    // Falls back to the unresolved URL when not even the root resolves.
    return resolvingLinks(false).value_or(*this);
}

std::optional<FileURL> FileURL::resolvingSymlinksInPathStrictly() const {
    return resolvingLinks(true);
}

std::optional<FileURL> FileURL::resolvingLinks(bool strictly) const {
    if (path_.empty())
        return *this;
    if (const std::optional<std::string> whole = kernelResolvedPath(path_)) {
        FileURL url;
        url.path_ = standardizePath(*whole);
        // The flag is carried over from this URL, not read from the disk.
        url.isDirectory_ = isDirectory_;
        return url;
    }
    // With "/link" leading to "/data" and nothing below it, "/link/new/f" shrinks to "/link" while
    // rest grows to "/new/f", giving "/data/new/f".
    std::string prefix = path_;
    std::string rest;
    while (true) {
        const std::unique_ptr<char, decltype(&free)> resolved(realpath(prefix.c_str(), nullptr),
                                                              &free);
        if (resolved) {
            FileURL url;
            url.path_ = standardizePath(std::string(resolved.get()) + rest);
            url.isDirectory_ = isDirectory_;
            return url;
        }
        // The root cannot be shortened, so the loop must end there. Strictly, only a missing entry
        // allows a shorter prefix; a loop or a denied folder ends the search.
        if (prefix == "/" || (strictly && errno != ENOENT))
            return std::nullopt;
        if (strictly) {
            struct stat status {};
            // lstat does not follow the last link, which tells a missing entry from a link leading
            // nowhere. Such a link is accepted only while rest is empty, as the last component.
            if (::lstat(prefix.c_str(), &status) == 0) {
                // The entry is there, so what is missing is where its link leads.
                if (!S_ISLNK(status.st_mode) || !rest.empty())
                    return std::nullopt;
            } else if (errno != ENOENT) {
                return std::nullopt;
            }
        }
        const std::size_t slash = prefix.rfind('/');
        // rest keeps its leading slash, so it can be joined straight to the resolved prefix.
        rest = prefix.substr(slash) + rest;
        prefix = slash == 0 ? "/" : prefix.substr(0, slash);
    }
}

}  // namespace brivane::platform
