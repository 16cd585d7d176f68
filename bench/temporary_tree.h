// What the benchmarks share: a temporary folder removed with everything in it at the
// end, and the median of a few timed rounds.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/locations.h"

namespace brivane::bench {

class TemporaryTree {
  public:
    explicit TemporaryTree(const std::string& prefix) {
        std::string pattern = platform::temporaryDirectory() + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~TemporaryTree() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TemporaryTree(const TemporaryTree&) = delete;
    TemporaryTree& operator=(const TemporaryTree&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace brivane::bench
