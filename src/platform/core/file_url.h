// A file URL as a value: an absolute, standardised path plus whether it names a
// folder. Two URLs are equal when their standardised paths are, whatever their folder
// flag says, so "/a/b" and "/a/b/" are one item (the file system sees one item too).
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

// The path without "." segments, repeated slashes or a trailing slash, with ".."
// taken back lexically (the disk is not consulted, so a symbolic link is not
// followed). "/.." stays "/"; a relative path stays relative and keeps leading "..".
std::string standardizePath(std::string_view path);

// Where the entry an open descriptor stands for lies, as the kernel names it (every link
// resolved, not standardised); none when it cannot say plainly (no /proc, the entry
// removed meanwhile, a name beyond this process's root or as long as PATH_MAX).
std::optional<std::string> kernelPathOf(int fd);

// The text with every "%XX" escape decoded; none for a malformed escape or an escaped NUL.
std::optional<std::string> percentDecoded(std::string_view text);

// "At or below": `path` is `folder` or begins with `folder` followed by "/". The texts
// are compared as they stand, so callers standardise both first where that matters.
bool isPathAtOrBelow(std::string_view path, std::string_view folder);

class FileURL {
  public:
    // The empty URL: no path, and an empty text form.
    FileURL() = default;
    // A relative path is taken from the current working folder. A path written with
    // a trailing slash, and the root, name a folder whatever `isDirectory` says.
    explicit FileURL(std::string_view path, bool isDirectory = false);

    // "file:///path" or "file://localhost/path", percent escapes decoded. Other schemes
    // and hosts, relative paths, bad escapes and escaped NUL bytes give no value.
    static std::optional<FileURL> parse(std::string_view text);

    bool isEmpty() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    bool isDirectory() const { return isDirectory_; }

    // "/" for the root.
    std::string lastPathComponent() const;
    // The text after the last dot of the last component; none for ".hidden" or "name.".
    std::string pathExtension() const;
    FileURL deletingPathExtension() const;
    FileURL appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    // The parent folder; the root stays the root.
    FileURL deletingLastPathComponent() const;

    // "file:///Users/me/My%20File.txt"; a folder ends with "/". Bytes outside the
    // characters a URL path may hold are percent-encoded (upper-case hex).
    std::string absoluteString() const;

    // The path with every symbolic link resolved in its longest existing prefix; the
    // part that does not exist is appended unchanged.
    FileURL resolvingSymlinksInPath() const;
    // The same, but no value when a part that exists cannot be resolved (a link whose
    // target is too long or loops, a folder that cannot be searched, a file used as a
    // folder) or when a link on the way leads nowhere: only parts that do not exist
    // stay unresolved. A last component that is a link leading nowhere is kept as it
    // stands, since removing it removes the link alone.
    std::optional<FileURL> resolvingSymlinksInPathStrictly() const;

    bool operator==(const FileURL& other) const { return path_ == other.path_; }
    std::strong_ordering operator<=>(const FileURL& other) const {
        return path_.compare(other.path_) <=> 0;
    }

  private:
    std::optional<FileURL> resolvingLinks(bool strictly) const;

    std::string path_;
    bool isDirectory_ = false;
};

}  // namespace brivane::platform

template <>
struct std::hash<brivane::platform::FileURL> {
    std::size_t operator()(const brivane::platform::FileURL& url) const noexcept {
        return std::hash<std::string>{}(url.path());
    }
};
