// Whether anything inside a folder about to be removed must stay: a breadth-first walk
// of its descendants that stops at the first one a protection rule claims, or when its
// node budget runs out. Linked folders are never entered; a link is judged by where it
// leads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "junk/model/junk_removal_subtree_verdict.h"
#include "platform/core/file_url.h"

namespace brivane {

inline constexpr std::size_t kSubtreeNodeBudget = 4096;

// The reason tags a descendant can trigger, in the order they are tried.
inline constexpr const char* kSubtreeTagProcess = "process";
inline constexpr const char* kSubtreeTagLandmine = "landmine";
inline constexpr const char* kSubtreeTagReserved = "qvx-reserved";
inline constexpr const char* kSubtreeTagKnowledgeBase = "kb-ignore";
inline constexpr const char* kSubtreeTagSymlinkEscape = "symlink-escape";
inline constexpr const char* kSubtreeTagSymlinkTargetPrefix = "symlink-target-";

// The root is listed but never examined itself. Never fails: what cannot be listed has
// no descendants.
JunkRemovalSubtreeVerdict evaluateSubtreeSensitivity(const platform::FileURL& root,
                                                     std::size_t nodeBudget = kSubtreeNodeBudget);

// The first four tests (process, landmine, reserved, knowledge base) on one path.
std::optional<std::string> subtreeReasonTag(const platform::FileURL& url);

}  // namespace brivane
