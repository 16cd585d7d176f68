// The platform's metadata search: a query for the items whose attribute has a value,
// within search scopes, that gathers its results in the background and says once, on
// the main thread, that it has finished. A query is made, started, read and stopped on
// the main thread. This platform keeps no metadata index, so the query walks its scopes
// (bounded by the request's limits) to answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist/plist_value.h"

namespace brivane::platform {

// Search scopes: the whole computer and the user's home folder. Any other scope is an
// absolute folder path.
inline constexpr std::string_view kMetadataQueryLocalComputerScope =
    "NSMetadataQueryLocalComputerScope";
inline constexpr std::string_view kMetadataQueryUserHomeScope = "NSMetadataQueryUserHomeScope";

// Attribute names of a result.
inline constexpr std::string_view kMDItemPath = "kMDItemPath";
inline constexpr std::string_view kMDItemDisplayName = "kMDItemDisplayName";
inline constexpr std::string_view kMDItemContentType = "kMDItemContentType";
inline constexpr std::string_view kMDItemLastUsedDate = "kMDItemLastUsedDate";
inline constexpr std::string_view kMDItemUsedDates = "kMDItemUsedDates";
inline constexpr std::string_view kMDItemContentTypeTree = "kMDItemContentTypeTree";
inline constexpr std::string_view kMDItemFSSize = "kMDItemFSSize";
inline constexpr std::string_view kMDItemFSCreationDate = "kMDItemFSCreationDate";
inline constexpr std::string_view kMDItemFSContentChangeDate = "kMDItemFSContentChangeDate";

// The content type of application bundles.
inline constexpr std::string_view kApplicationBundleContentType = "com.apple.application-bundle";
// The content types (in a content type tree) of disk images and installer packages.
inline constexpr std::string_view kDiskImageContentType = "com.apple.disk-image";
inline constexpr std::string_view kInstallerPackageContentType = "com.apple.installer-package";

// "attribute == value".
struct MetadataPredicate {
    std::string attribute;
    std::string value;

    // The predicate as the platform writes it: kMDItemContentType == "com.apple.x".
    std::string format() const;
    bool operator==(const MetadataPredicate&) const = default;
};

struct MetadataQueryRequest {
    MetadataPredicate predicate;
    // Further predicates, any of which may match instead ("a OR b").
    std::vector<MetadataPredicate> alternatives;
    // Empty: the whole computer, then the home folder.
    std::vector<std::string> searchScopes;
    std::vector<std::string> valueListAttributes;
    // How much gathering may find and how long it may take; a query that reaches either
    // finishes with what it has.
    std::size_t resultLimit = 0;
    std::chrono::milliseconds timeLimit{0};
};

class MetadataQuery {
  public:
    using GatheringFinished = std::function<void()>;

    virtual ~MetadataQuery() = default;

    // Starts gathering. `finished` runs once, on the main thread, when gathering is
    // done; it never runs for a query that refused to start (false) or was stopped.
    virtual bool start(GatheringFinished finished) = 0;
    // The result list stops changing.
    virtual void disableUpdates() = 0;
    virtual void stop() = 0;

    virtual std::size_t resultCount() const = 0;
    // One result: an item is a dictionary of attribute name to value; any other value is
    // not an item.
    virtual PlistValue result(std::size_t index) const = 0;
};

using MetadataQueryFactory =
    std::function<std::unique_ptr<MetadataQuery>(const MetadataQueryRequest&)>;

// A query from the installed factory: the walking one unless a test installed its own.
std::unique_ptr<MetadataQuery> makeMetadataQuery(const MetadataQueryRequest& request);

// The walking query. It answers the application-bundle content type (folders named
// "*.app", never entered), and the disk-image and installer-package content type trees
// (regular files named "*.dmg" and "*.pkg", letter case ignored, with their size and
// dates); it finds nothing for any other predicate. It does not follow
// links, leave the volume a scope starts on, or enter hidden folders.
std::unique_ptr<MetadataQuery> makeWalkingMetadataQuery(const MetadataQueryRequest& request);

// Installs a factory until destroyed, then puts back the one before.
class ScopedMetadataQueryFactory {
  public:
    explicit ScopedMetadataQueryFactory(MetadataQueryFactory factory);
    ~ScopedMetadataQueryFactory();
    ScopedMetadataQueryFactory(const ScopedMetadataQueryFactory&) = delete;
    ScopedMetadataQueryFactory& operator=(const ScopedMetadataQueryFactory&) = delete;

  private:
    MetadataQueryFactory previous_;
};

}  // namespace brivane::platform
