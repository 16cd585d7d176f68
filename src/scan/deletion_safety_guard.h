// Decides whether a path proposed for removal may really be removed: only inside
// folders of regenerable or disposable data, never protected content, the running
// system or this application's own diagnostics. Every check is judged on both the
// path as written (standardised) and the path with its links resolved.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane {

class KnowledgeBase;

class DeletionSafetyGuard {
  public:
    DeletionSafetyGuard() = delete;

    struct Partition {
        std::vector<platform::FileURL> safe;
        std::vector<platform::FileURL> blocked;
    };

    // A Trash folder of the desktop (the home's or a volume's) or what lies in it, judged
    // on the standardised text.
    static bool isTrashPath(std::string_view path);
    // The symbol-cache and App Store cache folders, also in per-user temporary folders.
    static bool isAllowedSystemCache(std::string_view path);
    // Below an allowed deletion root (never the root itself, nor a Trash's own
    // folders), or one of the further allowed cases, and neither at or below a
    // never-deletable folder nor holding one.
    static bool isInsideAllowedDeletionRoot(std::string_view path);

    // The protection half of the boundary verdict: no protected content, no protected
    // path pattern and no knowledge-base protected path, on the path as written and
    // resolved; the allowed deletion area is not asked. For removals that lie outside
    // the junk cleaner's area by nature (an application and its own files). A path
    // whose links cannot be resolved is refused.
    static bool isFreeOfProtectedContent(const platform::FileURL& url,
                                         const KnowledgeBase& knowledge);
    // The same for a symbolic link that is moved or removed as the link: it is judged
    // where it lies (the links of its folder resolved), never where it points, since
    // its target is not touched.
    static bool isLinkFreeOfProtectedContent(const platform::FileURL& url,
                                             const KnowledgeBase& knowledge);

    // The full boundary verdict, with the shared knowledge base. A path whose links
    // cannot be resolved is refused.
    static bool isWithinSafeBoundary(const platform::FileURL& url);
    static bool isWithinSafeBoundary(const platform::FileURL& url, const KnowledgeBase& knowledge);
    // The same verdict with the path's links resolved by the caller, as
    // FileURL::resolvingSymlinksInPathStrictly would (platform::EntryFolder does so for
    // many entries of one folder at once); none is a path that could not be resolved.
    static bool isWithinSafeBoundary(const platform::FileURL& url, const KnowledgeBase& knowledge,
                                     const std::optional<std::string>& resolved);

    // Each URL's boundary verdict, then the running-process verdict; both lists keep the
    // input order.
    static Partition partitionSafeURLs(const std::vector<platform::FileURL>& urls);
    static Partition partitionSafeURLs(const std::vector<platform::FileURL>& urls,
                                       const KnowledgeBase& knowledge);
};

}  // namespace brivane
