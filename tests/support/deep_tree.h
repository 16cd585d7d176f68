// A folder tree deeper than a process may hold folders open: a chain of folders named
// "d", with a file in some of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brivane::testing {

struct DeepTree {
    std::size_t depth = 0;
    std::int64_t files = 0;
    std::int64_t bytes = 0;  // logical
};

// Makes `depth` nested folders below `root` (made when missing) and a file of
// `fileBytes` in the root and in every `fileEvery`-th folder. Made through descriptors,
// so no path grows past what one call accepts. Throws std::runtime_error.
DeepTree makeDeepTree(const std::string& root, std::size_t depth, std::size_t fileEvery,
                      std::size_t fileBytes);

// Such a tree in a folder of its own, on a memory file system where there is one (on a
// disk, removing 1,500 nested folders takes seconds), removed with everything in it.
class ScopedDeepTree {
  public:
    ScopedDeepTree(std::size_t depth, std::size_t fileEvery, std::size_t fileBytes);
    ~ScopedDeepTree();
    ScopedDeepTree(const ScopedDeepTree&) = delete;
    ScopedDeepTree& operator=(const ScopedDeepTree&) = delete;

    // The tree's root.
    const std::string& root() const { return root_; }
    const DeepTree& tree() const { return tree_; }

  private:
    std::string folder_;
    std::string root_;
    DeepTree tree_;
};

}  // namespace brivane::testing
