// What a folder holds, entry by entry and links not followed: each entry's kind, mode,
// owner, size, modification time, link target and a digest of its bytes. Two snapshots
// compare equal only when nothing below the folder was made, removed, moved or
// changed, so a dry run can be checked to leave a home byte for byte as it was.
//
//   const TreeSnapshot before = TreeSnapshot::of(home);
//   ... run in dry run ...
//   EXPECT_EQ(TreeSnapshot::of(home).differencesFrom(before), std::vector<std::string>{});
#pragma once

#include <map>
#include <string>
#include <vector>

namespace brivane::testing {

class TreeSnapshot {
  public:
    // Throws std::runtime_error, naming the path, when an entry cannot be read.
    // `excluded` names entries (relative paths) left out with all they hold, such as a
    // record a dry run is meant to write; the folder holding them still counts.
    static TreeSnapshot of(const std::string& root, const std::vector<std::string>& excluded = {});

    // One line per entry made, removed or changed, by relative path; empty when equal.
    std::vector<std::string> differencesFrom(const TreeSnapshot& before) const;

    const std::map<std::string, std::string>& entries() const { return entries_; }
    bool operator==(const TreeSnapshot&) const = default;

  private:
    // Relative path ("" is the root) -> a description of the entry.
    std::map<std::string, std::string> entries_;
};

}  // namespace brivane::testing
