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
    enum class Verdict { valid, corrupt, unreadable };

    // How long to wait before reading a broken-looking file a second time: an
    // application may be rewriting it in place.
    static constexpr std::chrono::milliseconds kDefaultRereadDelay{250};

    BrokenPrefsScanTask(std::vector<std::string> scanPaths, std::set<std::string> whitelist,
                        std::chrono::milliseconds rereadDelay = kDefaultRereadDelay);

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The verdict on bytes read whole: valid when the XML, binary or old text reader
    // parses them to a dictionary or an array.
    static Verdict judgeContents(const std::string& bytes);
    // The verdict on a file, settled: a file that looks broken is read again after the
    // delay and counts as broken only when it still does and did not change meanwhile.
    // A file in flux is taken as valid.
    Verdict judgeFile(const std::string& path) const;

    std::vector<std::string> scanPaths;
    std::set<std::string> whitelist;
    // Waits out the reread delay; sleeps when empty. A test stands in to act meanwhile.
    std::function<void(std::chrono::milliseconds)> pauseBeforeReread;

  private:
    std::chrono::milliseconds rereadDelay_;
};

}  // namespace brivane
