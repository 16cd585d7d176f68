// Preference files that no longer work: property lists in the Preferences folder that
// cannot be read, are empty, or that no property-list reader can parse. A file that
// parses but whose root is neither a dictionary nor an array counts as corrupt too.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scan/scan_task.h"

namespace brivane {

class BrokenPrefsScanTask : public ScanTask {
  public:
    // `notJudged`: the file could not be opened for want of a descriptor. It is no
    // finding, and the scan's record says the scan ran short, so the task runs again.
    enum class Verdict { valid, corrupt, unreadable, notJudged };

    // How long a broken-looking file must have stood unchanged before it counts as
    // broken: an application may be rewriting it in place.
    static constexpr std::chrono::milliseconds kDefaultRereadDelay{250};

    BrokenPrefsScanTask(std::vector<std::string> scanPaths, std::set<std::string> whitelist,
                        std::chrono::milliseconds rereadDelay = kDefaultRereadDelay);

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The verdict on bytes read whole: valid when the XML, binary or old text reader
    // parses them to a dictionary or an array.
    static Verdict judgeContents(const std::string& bytes);
    // The verdict on a file, settled: a file that looks broken is read again once it has
    // stood unchanged for the delay, and counts as broken only when it still looks so
    // and did not change meanwhile. A file in flux is taken as valid.
    Verdict judgeFile(const std::string& path) const;
    // The same for many files at once, in their order: every broken-looking file is read
    // again after one shared wait, only as long as the most recently changed of them
    // still needs (none when all of them stood still for the delay already).
    std::vector<Verdict> judgeFiles(const std::vector<std::string>& paths) const;

    std::vector<std::string> scanPaths;
    std::set<std::string> whitelist;
    // Waits before the second reading, at most once a call; sleeps when empty. A test
    // stands in to act meanwhile. Change times are read against platform::wallNow().
    std::function<void(std::chrono::milliseconds)> pauseBeforeReread;

  private:
    std::chrono::milliseconds rereadDelay_;
};

}  // namespace brivane
