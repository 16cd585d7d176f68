// Which applications own a path: a table of folder prefixes, each tied to a bundle
// identifier, built once from the browser caches and the knowledge base's application
// cache rules. The junk removal asks it before it removes a folder a running
// application may be using.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

class KnowledgeBase;

namespace OwningAppResolver {

struct Entry {
    std::string pathPrefix;  // normalized
    std::string bundleID;

    bool operator==(const Entry&) const = default;
};

// "~" expanded, "/private" put before "/var/", "/tmp/" and "/etc/", lower-cased.
std::string normalizedPath(std::string_view path);

// The process-wide table, built on first use.
const std::vector<Entry>& entries();
// The same table over another knowledge base.
std::vector<Entry> buildEntries(const KnowledgeBase& knowledgeBase);

// The identifiers whose folder is the path, lies above it or lies below it.
std::set<std::string> owningBundleIDs(std::string_view path, const std::vector<Entry>& entries);

// Makes the junk removal's running-owner checks consult the process-wide table.
void installAsOwningBundleIDsLookup();

}  // namespace OwningAppResolver

}  // namespace brivane
