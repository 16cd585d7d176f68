// What names one file on disk whatever path reaches it: its device and inode.
#pragma once

#include <cstdint>

namespace brivane::platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

}  // namespace brivane::platform
