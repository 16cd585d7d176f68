// Who a cache folder belongs to, worked out from its path alone: the container or
// group-container identifier, the Application Support folder, or the folder's own name,
// replaced by the knowledge base's display name for it when one is known.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/file_url.h"
#include "scan/knowledge_base.h"

namespace brivane {

// The display name for an identifier or folder name: the alias whose key is the name
// lower-cased, else the one with the longest key the lower-cased name ends with (the
// first in key order among equally long ones); none when no key fits.
std::optional<std::string> cacheOwnerAlias(std::string_view name,
                                           const KnowledgeBase& knowledgeBase);

// A non-empty override is returned as it stands; otherwise the owner from the path.
std::string ownerDisplayName(const platform::FileURL& url,
                             const std::optional<std::string>& overrideName = std::nullopt,
                             const KnowledgeBase& knowledgeBase = KnowledgeBase::shared());

}  // namespace brivane
