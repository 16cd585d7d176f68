// What names one file on disk whatever path reaches it: its device and inode.
#pragma once

#include <cstdint>
#include <optional>

namespace brivane::platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

// An entry as it was examined, so that a later look can tell it from a file made in its
// place: once a file is deleted, the file system may give its inode number to the next
// file made, so device and inode alone name "whatever now has this inode". The file
// system's generation number of the inode (changed each time an inode is used again)
// tells them apart; where it cannot be read (a link, a file the reader may not open, a
// file system without one), the entry's birth time does.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::uint32_t> generation;
    // Nanoseconds since 1970.
    std::optional<std::int64_t> birthTime;

    FileIdentity file() const { return {device, inode}; }
    // Whether it carries a mark that tells a remade file from this one.
    bool isMarked() const { return generation.has_value() || birthTime.has_value(); }

    bool operator==(const EntryIdentity&) const = default;
};

enum class EntryMatch {
    same,
    different,
    // Device and inode agree, but the two share no mark to tell a remade file by.
    undecided,
};

// `found` against the entry as `examined`: different when device or inode, or any mark
// both carry, differ.
inline EntryMatch matchEntry(const EntryIdentity& examined, const EntryIdentity& found) {
    if (examined.file() != found.file())
        return EntryMatch::different;
    bool marked = false;
    if (examined.generation && found.generation) {
        if (*examined.generation != *found.generation)
            return EntryMatch::different;
        marked = true;
    }
    if (examined.birthTime && found.birthTime) {
        if (*examined.birthTime != *found.birthTime)
            return EntryMatch::different;
        marked = true;
    }
    return marked ? EntryMatch::same : EntryMatch::undecided;
}

}  // namespace brivane::platform
