// Files that may be copies of one another without proof: the same size, the same
// folder and similar names, such as a report and a second download of it. Their
// content was never found equal, so none of them is selected for removal.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clutter/duplicates/clutter_duplicate_group.h"
#include "platform/core/digest.h"
#include "platform/core/file_url.h"

namespace brivane {

using SizeBucket = std::pair<std::int64_t, std::vector<platform::FileURL>>;

// Suspicious groups from the size buckets, leaving out the paths of exact groups.
// Folders are visited in path order, so the result does not depend on the walk.
std::vector<ClutterDuplicateGroup> makeSuspiciousGroups(const std::vector<SizeBucket>& buckets,
                                                        const std::set<std::string>& exactPaths);

// Clusters of at least two URLs whose name bigrams overlap by half or more with the
// cluster's first URL, and whose names do not differ only in a serial number.
std::vector<std::vector<platform::FileURL>> clusterSimilarNames(
    const std::vector<platform::FileURL>& urls);

// The letter pairs of the name without its extension, lower-cased.
std::set<std::string> nameBigrams(const platform::FileURL& url);
// ASCII letters and everything outside ASCII; digits, spaces and punctuation dropped.
std::string lettersOnly(std::string_view text);
// The names differ only in a middle made of digits, punctuation, hyphens, underscores
// or spaces ("IMG_0001.jpg" and "IMG_0002.jpg").
bool namesDifferOnlyInNumbering(const platform::FileURL& a, const platform::FileURL& b);
// SHA-256 of the members' sorted paths joined by line feeds.
platform::Sha256Digest suspiciousGroupHash(const std::vector<ClutterDuplicateItem>& members);

}  // namespace brivane
