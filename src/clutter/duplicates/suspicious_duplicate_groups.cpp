/*
 * Finds likely copies by size, folder and name. makeSuspiciousGroups takes buckets of equal size,
 * drops the paths already in exact groups and splits the rest by folder. clusterSimilarNames then
 * compares letter pairs within a folder, with namesDifferOnlyInNumbering keeping numbered series
 * apart, and each cluster that still has two items becomes a group.
 */
#include "clutter/duplicates/suspicious_duplicate_groups.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "clutter/duplicates/duplicate_retention_rank.h"
#include "clutter/duplicates/grapheme_clusters.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

// A cluster of several bytes, such as an accented letter or CR LF, never counts as numbering.
bool isNumberingCharacter(const std::string& cluster) {
    if (cluster.size() != 1)
        return false;
    const unsigned char c = static_cast<unsigned char>(cluster[0]);
    return c < 0x80 && (std::isdigit(c) || std::ispunct(c) || c == ' ');
}

}  // namespace

// Works on UTF-8 characters, so "Año 2024_b" becomes "Añob".
std::string lettersOnly(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = platform::utf8CharacterLength(text, i);
        if (length == 0) {
            ++i;  // a malformed byte is not a letter
            continue;
        }
        const unsigned char first = static_cast<unsigned char>(text[i]);
        if (length > 1 || std::isalpha(first))
            result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

// "Report 1.pdf" reduces to "report" and gives re, ep, po, or, rt. Repeated pairs count once, and
// a name with fewer than two letters gives an empty set. Pairing clusters keeps an accent with its
// letter.
std::set<std::string> nameBigrams(const platform::FileURL& url) {
    const std::string stem = url.deletingPathExtension().lastPathComponent();
    const std::vector<std::string> characters =
        graphemeClusters(lettersOnly(platform::lowercased(stem)));
    std::set<std::string> bigrams;
    for (std::size_t i = 0; i + 1 < characters.size(); ++i)
        bigrams.insert(characters[i] + characters[i + 1]);
    return bigrams;
}

// Strips the common start and end and looks at what is left. "IMG_0001.jpg" and "IMG_0002.jpg"
// leave "1" and "2", so the answer is true.
bool namesDifferOnlyInNumbering(const platform::FileURL& a, const platform::FileURL& b) {
    const std::string nameA = a.lastPathComponent();
    const std::string nameB = b.lastPathComponent();
    if (nameA == nameB)
        return false;
    const std::vector<std::string> first = graphemeClusters(nameA);
    const std::vector<std::string> second = graphemeClusters(nameB);
    const std::size_t shorter = std::min(first.size(), second.size());
    std::size_t prefix = 0;
    while (prefix < shorter && first[prefix] == second[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The bound keeps the suffix from overlapping the prefix: "aa" and "aaa" share a prefix of 2,
    // so no suffix is taken and the middle sizes below cannot go under zero.
    while (suffix < shorter - prefix &&
           first[first.size() - 1 - suffix] == second[second.size() - 1 - suffix])
        ++suffix;
    const std::size_t middleA = first.size() - prefix - suffix;
    const std::size_t middleB = second.size() - prefix - suffix;
    // One name is the other with something inserted: "report.pdf" and "report (1).pdf" leave an
    // empty middle on one side. That is how a second download looks, so it does not count as a
    // series.
    if (middleA == 0 || middleB == 0)
        return false;
    for (std::size_t i = prefix; i < prefix + middleA; ++i) {
        if (!isNumberingCharacter(first[i]))
            return false;
    }
    for (std::size_t i = prefix; i < prefix + middleB; ++i) {
        if (!isNumberingCharacter(second[i]))
            return false;
    }
    return true;
}

// Greedy: each unvisited URL opens a cluster and later ones are compared with it alone, so the
// input order can change the result. A URL joins at most one cluster.
std::vector<std::vector<platform::FileURL>> clusterSimilarNames(
    const std::vector<platform::FileURL>& urls) {
    std::vector<std::set<std::string>> bigrams;
    bigrams.reserve(urls.size());
    for (const platform::FileURL& url : urls)
        bigrams.push_back(nameBigrams(url));
    std::vector<bool> visited(urls.size(), false);
    std::vector<std::vector<platform::FileURL>> clusters;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (visited[i])
            continue;
        visited[i] = true;
        // Names without a letter pair, such as "2024.pdf", are never clustered.
        if (bigrams[i].empty())
            continue;
        std::vector<platform::FileURL> cluster = {urls[i]};
        for (std::size_t j = i + 1; j < urls.size(); ++j) {
            if (visited[j] || bigrams[j].empty())
                continue;
            std::size_t common = 0;
            for (const std::string& bigram : bigrams[j])
                common += bigrams[i].count(bigram);
            // Shared pairs over all distinct pairs: "report" has 5 and "report final" has 10, 5 of
            // them shared, so 5 / 10 = 0.5 just passes.
            const std::size_t unionSize = bigrams[i].size() + bigrams[j].size() - common;
            if (unionSize == 0)
                continue;
            const double similarity = static_cast<double>(common) / static_cast<double>(unionSize);
            // A URL turned down here stays unvisited and may open or join a later cluster.
            if (similarity >= 0.5 && !namesDifferOnlyInNumbering(urls[i], urls[j])) {
                visited[j] = true;
                cluster.push_back(urls[j]);
            }
        }
        if (cluster.size() >= 2)
            clusters.push_back(std::move(cluster));
    }
    return clusters;
}

// Identifies the group by its paths, not by file content. Sorting makes the member order
// irrelevant, and NFC gives composed and decomposed spellings of a path the same hash.
platform::Sha256Digest suspiciousGroupHash(const std::vector<ClutterDuplicateItem>& members) {
    std::vector<std::string> paths;
    paths.reserve(members.size());
    for (const ClutterDuplicateItem& member : members)
        paths.push_back(platform::normalizeNFC(member.url.path()));
    std::sort(paths.begin(), paths.end());  // UTF-8 byte order is code point order
    std::string joined;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += paths[i];
    }
    return platform::sha256(std::string_view(joined));
}

std::vector<ClutterDuplicateGroup> makeSuspiciousGroups(const std::vector<SizeBucket>& buckets,
                                                        const std::set<std::string>& exactPaths) {
    std::vector<ClutterDuplicateGroup> groups;
    for (const auto& [size, urls] : buckets) {
        std::map<std::string, std::vector<platform::FileURL>> folders;
        std::size_t remaining = 0;
        for (const platform::FileURL& url : urls) {
            if (exactPaths.contains(url.path()))
                continue;
            folders[url.deletingLastPathComponent().path()].push_back(url);
            ++remaining;
        }
        // Fewer than two files left in the bucket cannot form a pair in any folder.
        if (remaining < 2)
            continue;
        for (const auto& [folder, members] : folders) {
            if (members.size() < 2)
                continue;
            for (const auto& cluster : clusterSimilarNames(members)) {
                std::vector<ClutterDuplicateItem> items;
                for (const platform::FileURL& url : cluster) {
                    if (auto item = makeDuplicateItem(url))
                        items.push_back(std::move(*item));
                }
                // Files that gave no item have dropped out, so the cluster may now be too small.
                if (items.size() < 2)
                    continue;
                ClutterDuplicateGroup group;
                group.id = platform::Uuid::random();
                group.contentHash = suspiciousGroupHash(items);
                // The retained item and the category are worked out from `items` before it is
                // moved into the group.
                group.retainedItemID = retainedDuplicateURL(items);
                group.category = duplicateBucketCategory(items);
                group.kind = ClutterDuplicateKind::suspicious;
                group.items = std::move(items);
                groups.push_back(std::move(group));
            }
        }
    }
    return groups;
}

}  // namespace brivane
