/*
 * Looks up localized texts in a table read from the main bundle's Localizable.json, with the
 * caller's English text as the fallback. Each lookup asks for the current table, which is loaded
 * on first use and again once the bundle's generation has changed or the table was dropped. The
 * mutex guards the cache, not the lookups: a loaded table is not modified, and callers search it
 * through their own shared pointer.
 */
#include "platform/text/localization.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/core/bundle.h"
#include "platform/text/json.h"

namespace brivane::platform {

namespace {

// A text and, for a text with plural forms, its "one" form ("other" is the text).
struct Entry {
    std::string other;
    std::optional<std::string> one;
};
using Table = std::map<std::string, Entry, std::less<>>;

struct Cache {
    std::mutex mutex;
    std::shared_ptr<const Table> table;
    std::uint64_t generation = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

// Gives a table in every case, an empty one when the file is missing or cannot be opened. The
// empty table is cached too, so a missing file is not looked for again on each lookup.
std::shared_ptr<const Table> loadTable() {
    auto table = std::make_shared<Table>();
    const auto path = Bundle::main().resourcePath("Localizable", "json");
    if (!path)
        return table;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return table;
    std::ostringstream contents;
    contents << in.rdbuf();
    try {
        const Json json = parseJson(contents.str());
        // Thrown to the catch below, so a file holding, say, an array is reported like a syntax
        // error and leaves the table empty.
        if (!json.is_object())
            throw JsonError("The table is not a JSON object.");
        for (const auto& [key, value] : json.items()) {
            // Values that are neither a string nor an object, such as numbers, get no entry, and
            // their keys read as missing.
            if (value.is_string()) {
                table->emplace(key, Entry{value.get<std::string>(), std::nullopt});
            } else if (value.is_object()) {
                const auto other = value.find("other");
                const auto one = value.find("one");
                // Without its "other" form an entry has nothing for most counts.
                if (other == value.end() || !other->is_string())
                    continue;
                Entry entry{other->get<std::string>(), std::nullopt};
                if (one != value.end() && one->is_string())
                    entry.one = one->get<std::string>();
                table->emplace(key, std::move(entry));
            }
        }
    } catch (const JsonError& e) {
        // A broken table is a packaging fault; the English texts still serve.
        std::fprintf(stderr, "Localizable.json ignored: %s\n", e.what());
    }
    return table;
}

std::shared_ptr<const Table> currentTable() {
    Cache& c = cache();
    // Held while loading as well, so threads that arrive together read the file once.
    std::lock_guard lock(c.mutex);
    // Read before loading: if the bundle is replaced meanwhile, the older number is stored and the
    // next lookup loads again.
    const std::uint64_t generation = Bundle::mainGeneration();
    if (!c.table || c.generation != generation) {
        c.table = loadTable();
        c.generation = generation;
    }
    return c.table;
}

}  // namespace

std::string L(std::string_view key, std::string_view englishDefault) {
    const auto table = currentTable();
    const auto it = table->find(key);
    return it != table->end() ? it->second.other : std::string(englishDefault);
}

std::string Lp(std::string_view key, std::int64_t count, std::string_view englishOne,
               std::string_view englishOther) {
    const bool one = count == 1;
    const auto table = currentTable();
    const auto it = table->find(key);
    if (it == table->end())
        return std::string(one ? englishOne : englishOther);
    const Entry& entry = it->second;
    // With only "other" in the table, a count of 1 gives that form, not the English singular.
    // Counts of 0 and -1 take "other" too.
    return one && entry.one ? *entry.one : entry.other;
}

void reloadLocalizedStrings() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    // Lookups under way keep the old table alive through their own pointer. The generation can
    // stay, since a null table alone forces a load.
    c.table.reset();
}

}  // namespace brivane::platform
