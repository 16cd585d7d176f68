// Which file system object a path named when a removal was planned: checked again just
// before the removal, so a file replaced in the meantime is never the one removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/file_url.h"

namespace brivane {

struct RemovalFileIdentity {
    enum class FileType : std::uint8_t {
        regular,
        directory,
        symlink,
        other,
    };

    std::int64_t device = 0;
    std::uint64_t inode = 0;
    FileType fileType = FileType::other;

    // lstat of the URL's path: a final link is the link itself. None when lstat fails.
    static std::optional<RemovalFileIdentity> capture(const platform::FileURL& url);

    bool operator==(const RemovalFileIdentity&) const = default;
};

std::string_view rawValue(RemovalFileIdentity::FileType type);
std::optional<RemovalFileIdentity::FileType> removalFileTypeFromRawValue(std::string_view raw);

}  // namespace brivane
