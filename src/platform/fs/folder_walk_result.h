// How a walk of a folder tree ended and what it could not read: the one value every
// layer above a walk hands on as it came, up to the scan's result and its page, so none
// can pass a part off as the whole.
#pragma once

#include <cstdint>

namespace brivane::platform {

// In the order of how much a walk's end leaves out, the least first.
enum class FolderTreeWalkEnd : std::uint8_t {
    complete,          // every folder that could be read was read
    stopped,           // the visitor (or the measure's stop check) ended it
    rootUnreadable,    // the root could not be opened or listed: nothing was visited
    pastDeadline,      // the deadline passed before the end: a part
    outOfDescriptors,  // folders could not be opened for want of descriptors, even with
                       // every other folder let go: a part, which a walk with more
                       // descriptors free may read whole
};

struct FolderTreeWalkResult {
    FolderTreeWalkEnd end = FolderTreeWalkEnd::complete;
    // Folders the walk would have entered but could not open or read to their end, for
    // want of access or of descriptors; the root among them when it could not be read.
    std::int64_t unreadableFolders = 0;

    // Every folder read and the walk run to its end.
    bool whole() const { return end == FolderTreeWalkEnd::complete && unreadableFolders == 0; }
    // Descriptors ran short: another try, once others are let go, may read more.
    bool shortOfDescriptors() const { return end == FolderTreeWalkEnd::outOfDescriptors; }

    // Of several walks together: their unreadable folders, and the end that leaves most
    // out.
    FolderTreeWalkResult& operator+=(const FolderTreeWalkResult& other) {
        unreadableFolders += other.unreadableFolders;
        if (other.end > end)
            end = other.end;
        return *this;
    }

    bool operator==(const FolderTreeWalkResult&) const = default;
};

// The case name, for trace lines and test output.
constexpr const char* folderTreeWalkEndName(FolderTreeWalkEnd end) {
    switch (end) {
        case FolderTreeWalkEnd::complete:
            return "complete";
        case FolderTreeWalkEnd::stopped:
            return "stopped";
        case FolderTreeWalkEnd::rootUnreadable:
            return "rootUnreadable";
        case FolderTreeWalkEnd::pastDeadline:
            return "pastDeadline";
        case FolderTreeWalkEnd::outOfDescriptors:
            return "outOfDescriptors";
    }
    return "complete";
}

}  // namespace brivane::platform
