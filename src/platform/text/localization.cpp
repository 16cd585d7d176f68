#include "platform/text/localization.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/core/bundle.h"
#include "platform/text/json.h"

namespace brivane::platform {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

struct Cache {
    std::mutex mutex;
    std::shared_ptr<const Table> table;
    std::uint64_t generation = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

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
        if (!json.is_object())
            throw JsonError("The table is not a JSON object.");
        for (const auto& [key, value] : json.items()) {
            if (value.is_string())
                table->emplace(key, value.get<std::string>());
        }
    } catch (const JsonError& e) {
        // A broken table is a packaging fault; the English texts still serve.
        std::fprintf(stderr, "Localizable.json ignored: %s\n", e.what());
    }
    return table;
}

std::shared_ptr<const Table> currentTable() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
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
    return it != table->end() ? it->second : std::string(englishDefault);
}

void reloadLocalizedStrings() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.table.reset();
}

}  // namespace brivane::platform
