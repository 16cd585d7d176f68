// What a log folder's finding stands for: the files in it that count by the age rule,
// and whether they are all it holds. The log scan sizes its findings by it; the
// removal plan removes by it, so a folder that also holds recent logs (or anything else
// not counted) is never removed whole, only its counted files and the subfolders that
// are counted throughout.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/scan_predicates.h"

namespace brivane {

struct CountedLogPart {
    std::string path;
    bool isDirectory = false;
    std::int64_t bytes = 0;
    bool isDefaultSelected = false;
};

struct CountedLogFolder {
    // The counted files' allocated bytes.
    std::int64_t bytes = 0;
    // Nothing in the folder but counted files: removing it whole frees exactly `bytes`.
    bool whole = true;
    // When not whole, what can go on its own: counted files, and folders counted
    // throughout (as one part each).
    std::vector<CountedLogPart> parts;
};

struct LogFolderRules {
    // Whether a regular file counts, from its path and lstat.
    std::function<bool(const std::string& path, const struct stat& status)> counts;
    // Whether a part is selected by default; judged where the part is found, on the
    // thread that found it.
    std::function<bool(const std::string& path)> isDefaultSelected;
    // Called before each entry; may throw to stop the walk.
    std::function<void()> checkCancelled;
};

// Hidden entries, links, other kinds of entry and what the knowledge base protects are
// never counted, so a folder holding one is not whole. Large folders are judged on
// several threads, each with the caller's scan token; the parts come in listing order.
CountedLogFolder countLogFolder(const std::string& folder, const KnowledgeBasePredicate& protection,
                                const LogFolderRules& rules);

// The rules as the removal applies them now: the age rule at this moment, by the
// modification time of the status its listing read.
LogFolderRules removalLogFolderRules();

}  // namespace brivane
