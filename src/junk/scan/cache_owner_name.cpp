/*
 * Derives an owner's name from a cache folder's path and swaps it for a friendlier one where the
 * knowledge base has an alias. ownerDisplayName tries the path layouts from the most specific to
 * the plain folder name, and the first that fits supplies the identifier. cacheOwnerAlias then
 * looks that up, and the identifier itself is the fallback. Nothing here touches the disk.
 */
#include "junk/scan/cache_owner_name.h"

#include <vector>

#include "platform/text/text.h"

namespace brivane {

namespace {

bool endsWithComponents(const std::vector<std::string>& parts,
                        std::initializer_list<std::string_view> tail) {
    // Without this check the unsigned subtraction below would wrap around for a path shorter than
    // the tail.
    if (parts.size() < tail.size())
        return false;
    std::size_t index = parts.size() - tail.size();
    for (const std::string_view component : tail) {
        if (parts[index++] != component)
            return false;
    }
    return true;
}

// The component after the first `marker` that has one.
std::optional<std::string> componentAfter(const std::vector<std::string>& parts,
                                          std::string_view marker) {
    // Writing `i + 1 < size` keeps the empty list from underflowing and passes over a marker that
    // is the last component.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == marker)
            return parts[i + 1];
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> cacheOwnerAlias(std::string_view name,
                                           const KnowledgeBase& knowledgeBase) {
    const std::string lowered = platform::lowercased(name);
    const auto& aliases = knowledgeBase.appCacheOwnerAliases;
    if (const auto exact = aliases.find(lowered); exact != aliases.end())
        return exact->second;
    const std::string* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [key, displayName] : aliases) {
        // The strict comparison keeps the first of equally long keys. For "com.example.Foo", the
        // keys "foo" (3) and "example.foo" (11) both fit and the longer wins. Keys must be
        // lower-case to match at all.
        if (!key.empty() && key.size() > bestLength && lowered.ends_with(key)) {
            best = &displayName;
            bestLength = key.size();
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

std::string ownerDisplayName(const platform::FileURL& url,
                             const std::optional<std::string>& overrideName,
                             const KnowledgeBase& knowledgeBase) {
    if (overrideName && !overrideName->empty())
        return *overrideName;
    const std::vector<std::string> parts = platform::splitNonEmpty(url.path(), '/');
    std::optional<std::string> owner;
    // ".../Containers/com.example.app/Data/Library/Caches" gives "com.example.app". If no
    // "Containers" component is found, the later rules still get their turn.
    if (endsWithComponents(parts, {"Data", "Library", "Caches"}))
        owner = componentAfter(parts, "Containers");
    if (!owner && endsWithComponents(parts, {"Library", "Caches"}))
        owner = componentAfter(parts, "Group Containers");
    if (!owner)
        owner = componentAfter(parts, "Application Support");
    if (!owner) {
        // "/Library/Caches/com.example.app" gives its own name. A folder that is itself called
        // "Caches" says nothing about its owner, so its parent's name is used: ".../Foo/Caches"
        // gives "Foo".
        owner = url.lastPathComponent();
        if (*owner == "Caches")
            owner = url.deletingLastPathComponent().lastPathComponent();
    }
    return cacheOwnerAlias(*owner, knowledgeBase).value_or(*owner);
}

}  // namespace brivane
