// Makes this process the kernel's first choice when memory runs out, for as long as the
// object lives, and puts the old preference back afterwards. Work that deliberately
// takes a large share of memory holds one, so that the kernel ends it rather than
// something the user cares about.
#pragma once

#include <optional>
#include <string>

namespace brivane::platform {

class ScopedOomScoreAdjustment {
  public:
    static constexpr int kMaximum = 1000;
    static constexpr const char* kSelfPath = "/proc/self/oom_score_adj";

    // Reads the current value from `path` and writes `raisedValue` there when it is
    // higher. Nothing happens where the file cannot be read or written.
    explicit ScopedOomScoreAdjustment(int raisedValue = kMaximum, std::string path = kSelfPath);
    // Writes the value read at construction back, when it was raised and no other
    // holder of the same file is still alive.
    ~ScopedOomScoreAdjustment();
    ScopedOomScoreAdjustment(const ScopedOomScoreAdjustment&) = delete;
    ScopedOomScoreAdjustment& operator=(const ScopedOomScoreAdjustment&) = delete;

    // The value found at construction; none when it could not be read.
    const std::optional<int>& previousValue() const { return previous_; }
    bool isRaised() const { return raised_; }

    static std::optional<int> read(const std::string& path);
    static bool write(const std::string& path, int value);

  private:
    std::string path_;
    std::optional<int> previous_;
    bool raised_ = false;
};

}  // namespace brivane::platform
