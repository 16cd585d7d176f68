// Accepted images turned into similar groups and pixel-identical groups, and both into
// scan items whose default selection keeps one image of each group.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>

#include "clutter/images/similar_images_scan_task.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

// The reference is the hash of the member that opened the cluster. Newcomers are compared with it
// alone, so two members can lie up to 6 bits apart: hashes ending in 000111 and 111000 both differ
// from a reference of 0 by 3 bits.
struct Cluster {
    std::uint64_t reference = 0;
    std::vector<ClutterSimilarImageItem> members;
};

// The best-scoring item, the earlier one on a tie.
const ClutterSimilarImageItem& best(const std::vector<ClutterSimilarImageItem>& items) {
    // The list must not be empty, since front() is read before the loop; the callers here pass at
    // least two items.
    const ClutterSimilarImageItem* chosen = &items.front();
    for (const auto& item : items) {
        if (item.qualityScore() > chosen->qualityScore())
            chosen = &item;
    }
    return *chosen;
}

// The images must share one thumbnail digest, because the first one's contentHash stands for the
// whole group.
ClutterDuplicateGroup pixelIdenticalGroup(const std::vector<ClutterSimilarImageItem>& images) {
    ClutterDuplicateGroup group;
    group.id = platform::Uuid::random();
    group.contentHash = images.front().contentHash;
    for (const auto& image : images) {
        ClutterDuplicateItem item;
        item.url = image.url;
        // The URL doubles as the id, so that retainedItemID, which is set to a URL below, names
        // one of these items.
        item.id = image.url;
        item.size = image.size;
        item.modifiedAt = image.modifiedAt;
        group.items.push_back(std::move(item));
    }
    group.retainedItemID = best(images).url;
    group.category = platform::L("clutter.similar_images.pixel_identical", "Pixel Identical");
    group.kind = ClutterDuplicateKind::exact;
    return group;
}

// Zero padding gives 16 hex digits plus the terminator, hence the 17 bytes. Keeping the first 8
// digits leaves the upper 32 bits: 0x0123456789abcdef becomes "01234567".
std::string upperHashKey(std::uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text, 8);
}

std::string title() {
    return platform::L("clutter.category.similar_images.title", "Similar Photos");
}

ScanItem imageItem(const platform::FileURL& url, std::int64_t size, const std::string& category,
                   const std::string& key, bool selected) {
    ScanItem item;
    item.url = url;
    item.size = size;
    item.group = title();
    item.category = category;
    item.subCategory = key;
    item.isDefaultSelected = selected;
    return item;
}

// Called before the cap is applied, so the figures cover every similar group found and not just
// those returned.
void traceGroups(const std::vector<ClutterSimilarImageGroup>& similar, std::size_t pixelGroups,
                 std::size_t pixelItems) {
    platform::emitTrace("clutter.similar.pixelsplit pixelDupGroups=" + std::to_string(pixelGroups) +
                        " pixelDupItems=" + std::to_string(pixelItems) +
                        " similarGroups=" + std::to_string(similar.size()));
    // Counts groups by member count, in ascending order: groups of 2, 2 and 3 images are traced as
    // " 2=2 3=1".
    std::map<std::size_t, std::size_t> sizes;
    for (const auto& group : similar)
        ++sizes[group.items.size()];
    std::string line = "clutter.similar.groupsize";
    for (const auto& [size, count] : sizes)
        line += " " + std::to_string(size) + "=" + std::to_string(count);
    platform::emitTrace(line);
    // Sorting pointers leaves the caller's groups in their order and copies no image lists.
    std::vector<const ClutterSimilarImageGroup*> sorted;
    for (const auto& group : similar)
        sorted.push_back(&group);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return a->reclaimableBytes() > b->reclaimableBytes();
    });
    for (std::size_t i = 0; i < std::min<std::size_t>(10, sorted.size()); ++i) {
        const auto& group = *sorted[i];
        std::string sample;
        // At most three names are shown, and the ellipsis below stands for the rest: a group of
        // five lists its first three.
        for (std::size_t k = 0; k < std::min<std::size_t>(3, group.items.size()); ++k)
            sample += (k ? ", " : "") + group.items[k].url.lastPathComponent();
        if (group.items.size() >= 4)
            sample += ", \u2026";
        platform::emitTrace("clutter.similar.top[" + std::to_string(i) +
                            "] hash=" + upperHashKey(group.items.front().hash) +
                            " members=" + std::to_string(group.items.size()) + " reclaim=" +
                            formatByteCount(group.reclaimableBytes()) + " sample=[" + sample + "]");
    }
}

}  // namespace

// Greedy clustering in one pass, then a split of each cluster into proven pixel-identical sets and
// a similar remainder. An image ends up in at most one returned group.
SimilarImageGroups SimilarImagesScanTask::groupSimilar(std::vector<ClutterSimilarImageItem> items,
                                                       const PixelProof& proof,
                                                       std::size_t maxSimilarGroups) {
    SimilarImageGroups result;
    if (items.size() < 2)
        return result;
    // The order decides the clusters: the best image among those not yet placed becomes a
    // reference, and weaker ones gather around it. The stable sort keeps equal scores in input
    // order, so the same input gives the same clusters.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.qualityScore() > b.qualityScore();
    });
    std::vector<Cluster> clusters;
    for (auto& item : items) {
        Cluster* home = nullptr;
        for (Cluster& cluster : clusters) {
            // The first cluster that fits wins, even if a later one is closer. XOR leaves the
            // differing bits set and popcount counts them: 1011 against 0010 gives 1001, a
            // distance of 2, which is within the limit of 3. A full cluster is passed over, so a
            // sixth look-alike may open a new cluster with its own hash as reference.
            if (cluster.members.size() < maximumClusterSize &&
                std::popcount(cluster.reference ^ item.hash) <= maximumHammingDistance) {
                home = &cluster;
                break;
            }
        }
        if (home == nullptr) {
            // Growing the vector can move its clusters, so the pointer is taken only after the
            // insertion and is not kept for the next item.
            clusters.push_back({item.hash, {}});
            home = &clusters.back();
        }
        // The move comes last because the hash is still read from the item above.
        home->members.push_back(std::move(item));
    }

    std::size_t pixelItems = 0;
    for (const Cluster& cluster : clusters) {
        // An image that attracted no other has nothing to be compared with and is left out of the
        // result.
        if (cluster.members.size() < 2)
            continue;
        // Images with one thumbnail digest are only candidates: a resized copy shares it.
        // They are one picture when their full pixels are proven equal too.
        std::map<platform::Sha256Digest, std::vector<std::size_t>> byThumbnail;
        // Indices are stored instead of copies so that taken can later mark the same members.
        for (std::size_t i = 0; i < cluster.members.size(); ++i)
            byThumbnail[cluster.members[i].contentHash].push_back(i);
        std::vector<bool> taken(cluster.members.size(), false);
        for (const auto& [digest, indices] : byThumbnail) {
            if (indices.size() < 2)
                continue;
            std::map<platform::Sha256Digest, std::vector<std::size_t>> byPixels;
            for (const std::size_t index : indices) {
                // The proof runs only for images that already share a thumbnail digest within a
                // cluster. An image without a proof, or every image when no proof function is
                // given, enters no pixel set and stays available for the similar group.
                if (const auto pixels = proof ? proof(cluster.members[index].url) : std::nullopt)
                    byPixels[*pixels].push_back(index);
            }
            for (const auto& [pixels, same] : byPixels) {
                // A picture whose full pixels match no other is not marked as taken, so it falls
                // through to the remainder.
                if (same.size() < 2)
                    continue;
                std::vector<ClutterSimilarImageItem> images;
                for (const std::size_t index : same) {
                    images.push_back(cluster.members[index]);
                    taken[index] = true;
                }
                pixelItems += images.size();
                result.pixelIdentical.push_back(pixelIdenticalGroup(images));
            }
        }
        // Members keep their quality order here. In a cluster of five with two proven identical,
        // the other three form a similar group; with four proven identical, the single one left
        // forms none.
        std::vector<ClutterSimilarImageItem> remainder;
        for (std::size_t i = 0; i < cluster.members.size(); ++i) {
            if (!taken[i])
                remainder.push_back(cluster.members[i]);
        }
        if (remainder.size() >= 2) {
            ClutterSimilarImageGroup group;
            group.id = platform::Uuid::random();
            // The best image must be looked up before the next line moves the remainder away.
            group.retainedItemID = best(remainder).url;
            group.items = std::move(remainder);
            result.similar.push_back(std::move(group));
        }
    }
    traceGroups(result.similar, result.pixelIdentical.size(), pixelItems);
    // Only a result over the cap is reordered; otherwise the groups stay in cluster order. With
    // 250 groups and a cap of 200, the 50 with the least reclaimable space are dropped.
    // Pixel-identical groups are not capped.
    if (result.similar.size() > maxSimilarGroups) {
        platform::emitTrace(
            "clutter.similar.groupcap total=" + std::to_string(result.similar.size()) +
            " surface=" + std::to_string(maxSimilarGroups));
        std::stable_sort(result.similar.begin(), result.similar.end(),
                         [](const auto& a, const auto& b) {
                             return a.reclaimableBytes() > b.reclaimableBytes();
                         });
        result.similar.resize(maxSimilarGroups);
    }
    return result;
}

// Groups come out with the most reclaimable space first. Each starts with its kept image,
// unselected, followed by its removable images, selected and largest first. The shared subCategory
// key marks the items of one group.
std::vector<ScanItem> SimilarImagesScanTask::makeScanItems(
    const std::vector<ClutterSimilarImageGroup>& groups) {
    std::vector<const ClutterSimilarImageGroup*> sorted;
    for (const auto& group : groups)
        sorted.push_back(&group);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return a->reclaimableBytes() > b->reclaimableBytes();
    });
    std::vector<ScanItem> items;
    const std::string category = title();
    for (const ClutterSimilarImageGroup* group : sorted) {
        // The first item stands in as the kept one if no id matches retainedItemID, so the group
        // must hold at least one item.
        const ClutterSimilarImageItem* kept = &group->items.front();
        for (const auto& item : group->items) {
            if (item.id == group->retainedItemID) {
                kept = &item;
                break;
            }
        }
        // The group's own id keeps two groups apart whose kept images hash alike.
        const std::string key = upperHashKey(kept->hash) + "-" + group->id.string();
        items.push_back(imageItem(kept->url, kept->size, category, key, false));
        std::vector<ClutterSimilarImageItem> removable = group->removableItems();
        std::stable_sort(removable.begin(), removable.end(),
                         [](const auto& a, const auto& b) { return a.size > b.size; });
        for (const auto& item : removable)
            items.push_back(imageItem(item.url, item.size, category, key, true));
    }
    return items;
}

// The order is that of makeScanItems, but the category comes from the group itself, which keeps
// these items apart from the similar ones under the same title.
std::vector<ScanItem> SimilarImagesScanTask::makePixelIdenticalScanItems(
    const std::vector<ClutterDuplicateGroup>& groups) {
    std::vector<const ClutterDuplicateGroup*> sorted;
    for (const auto& group : groups)
        sorted.push_back(&group);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return a->reclaimableBytes() > b->reclaimableBytes();
    });
    std::vector<ScanItem> items;
    for (const ClutterDuplicateGroup* group : sorted) {
        // Eight hex digits are the first four bytes of the digest; the group's id makes the key
        // distinct where two groups share them.
        const std::string key =
            platform::toHex(group->contentHash).substr(0, 8) + "-" + group->id.string();
        if (const auto kept = group->retainedItem())
            items.push_back(imageItem(kept->url, kept->size, group->category, key, false));
        std::vector<ClutterDuplicateItem> removable = group->removableItems();
        std::stable_sort(removable.begin(), removable.end(),
                         [](const auto& a, const auto& b) { return a.size > b.size; });
        for (const auto& item : removable)
            items.push_back(imageItem(item.url, item.size, group->category, key, true));
    }
    return items;
}

}  // namespace brivane
