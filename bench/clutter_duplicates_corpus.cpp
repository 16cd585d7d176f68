// Makes a corpus for the exact-duplicates benchmark with a known truth.
//
//   clutter_duplicates_corpus <kind> <corpus folder> <truth file> [files] [seed] [scale]
//
// Kinds (the file count can be given to scale one down; media's sizes are scaled by the
// `scale` argument instead, its count staying):
//   medium  7,411 files of 16 KiB to 1.5 MiB, mostly small (log-uniform), about 2.4 GiB;
//   large   29,007 files of the same sizes, about 10 GB;
//   small   57,967 files of 16 to 128 KiB, about 3 GB;
//   mixed   200,000 files of 1 byte to 1 MiB, nineteen in twenty below 16 KiB, about
//           3 GB, with symbolic links besides: more entries than a walk of the task
//           handles;
//   fewsizes  7,000 files of five sizes, 64 to 640 KiB, about 2.4 GiB: unrelated files
//           share a size, so nearly every file is a candidate;
//   fewsmall  50,000 files of four sizes, 16 to 100 KiB, about 2.6 GiB;
//   lastbyte  10,000 files of one size (100,000 bytes) that differ only in the last byte,
//           in groups by that byte, with a hard link to one in eight;
//   fewmixed  200,000 entries as in mixed, the files of 16 KiB and more in four sizes;
//   media   60 files of 100 MiB to 1 GiB (times the scale): 8 with a copy, 10 pairs of one
//           size that differ only in their last 4 KiB, the rest of sizes of their own;
//   photos  6,000 files of 1 to 8 MiB (the count times the scale), 12% of them copies;
//   middiff 4,000 files of 1 MiB (the count times the scale) in families of 2 to 8 that
//           share everything but the middle byte, which a few members share;
//   many    200,000 entries (1,000 folders of 199 files of 16 to 20 KiB), for the memory of
//           a scan at the walk's cap. Each file holds one block of data; the rest of it is
//           allocated but never written, so it fills its blocks on disk at little cost.
//
// The grouped kinds hold groups of 2 to 6 identical files, files that differ from a
// group only in the last byte or only in the middle (so they share its size and first
// 4 KiB), files of a group's size with other content, hard links (one file, never a copy
// of itself) and single files; medium and large also hold sparse copies (the same bytes
// in fewer blocks), mixed also symbolic links to group members. The truth file has one
// line per group of at least 16 KiB: the members' paths joined by tabs, one path for
// each distinct file (a hard link of a member is not listed). The many kind has no truth
// (hashing stops at its cap) and writes an empty truth file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::mt19937_64 rng;

std::uint64_t below(std::uint64_t n) {
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng);
}

double uniform() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

std::size_t logUniform(double low, double high) {
    return static_cast<std::size_t>(std::exp(std::log(low) + uniform() * std::log(high / low)));
}

std::string content(std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + i, &state, 8);
    }
    for (; i < size; ++i)
        bytes[i] = static_cast<char>(state >> (8 * (i % 8)));
    return bytes;
}

// Data, a hole of zeros, data: the same bytes can be stored sparse or dense.
std::string holeyContent(std::size_t size, std::uint64_t seed) {
    std::string bytes = content(size, seed);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(size / 4),
              bytes.begin() + static_cast<std::ptrdiff_t>(size / 4 + size / 2), '\0');
    return bytes;
}

// With `allocatedSize` the file is that long, its blocks allocated past the bytes written.
void writeFile(const std::string& path, std::string_view bytes, bool sparse = false,
               std::size_t allocatedSize = 0) {
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    constexpr std::size_t block = 4096;
    for (std::size_t offset = 0; offset < bytes.size(); offset += block) {
        const std::size_t length = std::min(block, bytes.size() - offset);
        bool zero = sparse && length == block;
        for (std::size_t k = 0; zero && k < length; ++k)
            zero = bytes[offset + k] == 0;
        if (!zero && ::pwrite(fd, bytes.data() + offset, length, static_cast<off_t>(offset)) !=
                         static_cast<ssize_t>(length)) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    if (allocatedSize > bytes.size()) {
        if (::posix_fallocate(fd, 0, static_cast<off_t>(allocatedSize)) != 0)
            std::perror(path.c_str());
    } else if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        std::perror(path.c_str());
    }
    ::close(fd);
}

void linkFile(const std::string& existing, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    fs::create_hard_link(existing, path);
}

struct Namer {
    std::string root;
    std::uint64_t next = 0;
    std::string operator()() {
        const std::uint64_t n = next++;
        char name[96];
        std::snprintf(name, sizeof name, "/d%02llu/s%03llu/f%06llu.bin",
                      static_cast<unsigned long long>(below(40)),
                      static_cast<unsigned long long>(below(25)),
                      static_cast<unsigned long long>(n));
        return root + name;
    }
};

struct Profile {
    std::size_t files;
    std::size_t (*pickSize)();
    bool holes;     // groups stored sparse and dense
    bool symlinks;  // links to group members besides
};

// Groups smaller than this are not listed in the truth: no tool is asked for them.
constexpr std::size_t kSmallestTrueGroup = 16 * 1024;

// Mostly a few hundred KiB, a tail up to 1.5 MiB.
std::size_t mediumSize() {
    return logUniform(16.0 * 1024, 1.5 * 1024 * 1024);
}

// Spread over 16 to 128 KiB, so unrelated files seldom share a size, as real ones
// seldom do.
std::size_t smallSize() {
    return logUniform(16.0 * 1024, 128.0 * 1024);
}

// A home's mix: most files tiny, one in twenty of 16 KiB to 1 MiB.
std::size_t mixedSize() {
    return below(20) == 0 ? logUniform(16.0 * 1024, 1024.0 * 1024) : logUniform(1.0, 16.0 * 1024);
}

// A handful of sizes, as files of one camera, one export or one format come: nearly every
// file shares its size with unrelated others.
std::size_t oneOf(std::initializer_list<std::size_t> sizes) {
    return *(sizes.begin() + static_cast<std::ptrdiff_t>(below(sizes.size())));
}
std::size_t fewSizes() {
    return oneOf({64 * 1024, 192 * 1024, 320 * 1024, 512 * 1024, 640 * 1024});
}
std::size_t fewSmallSizes() {
    return oneOf({16 * 1024, 32 * 1024, 64 * 1024, 100 * 1000});
}
std::size_t fewMixedSizes() {
    return below(20) == 0 ? oneOf({20 * 1024, 48 * 1024, 200 * 1024, 1024 * 1024})
                          : logUniform(1.0, 16.0 * 1024);
}

struct Counts {
    std::size_t files = 0, groups = 0, nearMisses = 0, twins = 0, links = 0, sparse = 0,
                singles = 0, symlinks = 0;
};

void makeGroupedCorpus(const std::string& root, std::ofstream& truth, const Profile& profile,
                       Counts& counts) {
    Namer name{root};
    std::uint64_t seed = 1;
    // About half of the files sit in groups, the rest are singles and companions.
    while (counts.files < profile.files / 2) {
        const std::size_t members = 2 + below(5);
        const bool holey = profile.holes && below(12) == 0;
        const std::size_t size = profile.pickSize();
        const std::uint64_t groupSeed = seed++;
        const std::string bytes = holey ? holeyContent(size, groupSeed) : content(size, groupSeed);
        std::string line;
        std::string first;
        for (std::size_t m = 0; m < members; ++m) {
            const std::string path = name();
            const bool asSparse = holey && m % 2 == 1;
            writeFile(path, bytes, asSparse);
            counts.sparse += asSparse ? 1 : 0;
            line += (m ? "\t" : "") + path;
            if (m == 0)
                first = path;
            ++counts.files;
        }
        if (size >= kSmallestTrueGroup) {
            truth << line << '\n';
            ++counts.groups;
        }
        if (below(4) == 0) {  // a hard link to the first member: the same file again
            linkFile(first, name());
            ++counts.links;
            ++counts.files;
        }
        if (profile.symlinks && below(4) == 0) {  // a symbolic link is no copy either
            const std::string path = name();
            fs::create_directories(fs::path(path).parent_path());
            fs::create_symlink(first, path);
            ++counts.symlinks;
        }
        if (below(4) == 0) {  // differs only in the last byte
            std::string near = bytes;
            near.back() = static_cast<char>(near.back() ^ 0x01);
            writeFile(name(), near);
            ++counts.nearMisses;
            ++counts.files;
        }
        if (below(4) == 0) {  // differs only in the middle
            std::string near = bytes;
            near[near.size() / 2] = static_cast<char>(near[near.size() / 2] ^ 0x01);
            writeFile(name(), near);
            ++counts.nearMisses;
            ++counts.files;
        }
        if (below(4) == 0) {  // the group's size, other content
            writeFile(name(), content(size, seed++));
            ++counts.twins;
            ++counts.files;
        }
    }
    while (counts.files < profile.files) {
        const std::string path = name();
        writeFile(path, content(profile.pickSize(), seed++));
        ++counts.singles;
        ++counts.files;
        if (below(40) == 0 && counts.files < profile.files) {
            linkFile(path, name());
            ++counts.links;
            ++counts.files;
        }
    }
}

// Files of one size and content but for the last byte: those that share it are the groups.
// One in eight has a hard link besides (the same file again, never a copy).
void makeLastByteCorpus(const std::string& root, std::ofstream& truth, std::size_t files,
                        Counts& counts) {
    constexpr std::size_t kSize = 100'000;
    const std::size_t groups = std::max<std::size_t>(1, std::min<std::size_t>(250, files / 40));
    Namer name{root};
    std::string bytes = content(kSize, 7);
    std::vector<std::vector<std::string>> members(groups);
    while (counts.files < files) {
        const std::size_t group = below(groups);
        bytes.back() = static_cast<char>(group);
        const std::string path = name();
        writeFile(path, bytes);
        members[group].push_back(path);
        ++counts.files;
        if (below(8) == 0 && counts.files < files) {
            linkFile(path, name());
            ++counts.links;
            ++counts.files;
        }
    }
    for (const auto& group : members) {
        if (group.size() < 2) {
            counts.singles += group.size();
            continue;
        }
        std::string line;
        for (const std::string& path : group)
            line += (line.empty() ? "" : "\t") + path;
        truth << line << '\n';
        ++counts.groups;
    }
}

// Writes `size` bytes of the stream of `seed` a chunk at a time, so a file of a GiB needs no
// GiB of memory; with `tailSeed` the last 4 KiB come from that stream instead, and
// `middle` (when not negative) replaces the byte at size / 2.
void writeStream(const std::string& path, std::size_t size, std::uint64_t seed,
                 std::uint64_t tailSeed = 0, int middle = -1) {
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    constexpr std::size_t chunk = 1024 * 1024;
    const std::size_t tailFrom = tailSeed ? size - std::min<std::size_t>(size, 4096) : size;
    for (std::size_t offset = 0; offset < size; offset += chunk) {
        const std::size_t length = std::min(chunk, size - offset);
        std::string bytes = content(length, seed * 1'000'003 + offset / chunk);
        if (offset + length > tailFrom) {
            const std::size_t from = std::max(tailFrom, offset);
            const std::string tail = content(offset + length - from, tailSeed);
            std::memcpy(bytes.data() + (from - offset), tail.data(), tail.size());
        }
        if (middle >= 0 && size / 2 >= offset && size / 2 < offset + length)
            bytes[size / 2 - offset] = static_cast<char>(middle);
        if (::pwrite(fd, bytes.data(), length, static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(length)) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    ::close(fd);
}

void writeTruthLine(std::ofstream& truth, const std::vector<std::string>& group, Counts& counts) {
    std::string line;
    for (const std::string& path : group)
        line += (line.empty() ? "" : "\t") + path;
    truth << line << '\n';
    ++counts.groups;
}

// Films and disk images: few, large files, where the read rate of a cold disk is all.
void makeMediaCorpus(const std::string& root, std::ofstream& truth, double scale, Counts& counts) {
    Namer name{root};
    std::uint64_t seed = 1;
    std::set<std::size_t> sizes;
    // Sizes of their own, so only the pairs share one.
    const auto pickSize = [&] {
        for (;;) {
            const auto size = static_cast<std::size_t>(
                static_cast<double>(logUniform(100.0 * 1024 * 1024, 1024.0 * 1024 * 1024)) * scale);
            if (size >= kSmallestTrueGroup && sizes.insert(size).second)
                return size;
        }
    };
    for (int copied = 0; copied < 8; ++copied) {
        const std::size_t size = pickSize();
        const std::uint64_t groupSeed = seed++;
        std::vector<std::string> group{name(), name()};
        for (const std::string& path : group)
            writeStream(path, size, groupSeed);
        writeTruthLine(truth, group, counts);
        counts.files += 2;
    }
    for (int pair = 0; pair < 10; ++pair) {
        const std::size_t size = pickSize();
        const std::uint64_t pairSeed = seed++;
        writeStream(name(), size, pairSeed, seed++);
        writeStream(name(), size, pairSeed, seed++);
        counts.files += 2;
        counts.nearMisses += 1;
    }
    while (counts.files < 60) {
        writeStream(name(), pickSize(), seed++);
        ++counts.files;
        ++counts.singles;
    }
}

// A photo library: sizes spread over 1 to 8 MiB, seldom shared but by copies.
void makePhotosCorpus(const std::string& root, std::ofstream& truth, std::size_t files,
                      Counts& counts) {
    Namer name{root};
    const std::size_t copies = files * 12 / 100;
    struct Original {
        std::size_t size;
        std::uint64_t seed;
        std::vector<std::string> paths;
    };
    std::vector<Original> originals;
    for (std::size_t i = 0; i < files - copies; ++i) {
        originals.push_back({1024 * 1024 + below(7 * 1024 * 1024), i + 1, {name()}});
        writeStream(originals.back().paths.front(), originals.back().size, i + 1);
    }
    for (std::size_t i = 0; i < copies; ++i) {
        Original& original = originals[below(originals.size())];
        original.paths.push_back(name());
        writeStream(original.paths.back(), original.size, original.seed);
    }
    counts.files = files;
    for (const Original& original : originals) {
        if (original.paths.size() > 1)
            writeTruthLine(truth, original.paths, counts);
        else
            ++counts.singles;
    }
}

// Versions of one file: all of a size, heads and tails alike, so only a whole read tells
// them apart. A family's members take one of three middle bytes; those that share it are
// the groups.
void makeMiddiffCorpus(const std::string& root, std::ofstream& truth, std::size_t files,
                       Counts& counts) {
    constexpr std::size_t kSize = 1024 * 1024;
    Namer name{root};
    std::uint64_t family = 1;
    while (counts.files < files) {
        const std::size_t members = std::min<std::size_t>(2 + below(7), files - counts.files);
        std::vector<std::vector<std::string>> byMiddle(3);
        for (std::size_t m = 0; m < members; ++m) {
            const auto middle = static_cast<int>(below(3));
            byMiddle[static_cast<std::size_t>(middle)].push_back(name());
            writeStream(byMiddle[static_cast<std::size_t>(middle)].back(), kSize, family, 0,
                        middle);
            ++counts.files;
        }
        for (const auto& group : byMiddle) {
            if (group.size() > 1)
                writeTruthLine(truth, group, counts);
            counts.nearMisses += group.size() == 1 ? 1 : 0;
        }
        ++family;
    }
}

// 1,000 folders of 199 files: with the folders, the 200,000 entries the walk handles at
// most. Every file starts with one block of its own; one in ten copies the file before it.
void makeManyCorpus(const std::string& root, Counts& counts) {
    std::string previous;
    std::size_t previousSize = 0;
    std::uint64_t seed = 1;
    for (int folder = 0; folder < 1000; ++folder) {
        char folderName[32];
        std::snprintf(folderName, sizeof folderName, "/d%04d", folder);
        for (int file = 0; file < 199; ++file) {
            char fileName[32];
            std::snprintf(fileName, sizeof fileName, "/f%03d.dat", file);
            const std::string path = root + folderName + fileName;
            const bool copy = !previous.empty() && below(10) == 0;
            const std::size_t size = copy ? previousSize : 16 * 1024 + below(4 * 1024);
            const std::string block = copy ? previous : content(4096, seed++);
            writeFile(path, block, false, size);
            counts.groups += copy ? 1 : 0;
            ++counts.files;
            previous = block;
            previousSize = size;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: %s medium|large|small|mixed|fewsizes|fewsmall|lastbyte|fewmixed|media|photos|"
            "middiff|many <corpus folder> <truth file> [files] [seed] [scale]\n",
            argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::string root = argv[2];
    const std::size_t files = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0;
    const auto count = [&](std::size_t standard) { return files ? files : standard; };
    rng.seed(argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1);
    if (fs::exists(root) && !fs::is_empty(root)) {
        std::fprintf(stderr, "%s exists and is not empty\n", root.c_str());
        return 2;
    }
    fs::create_directories(root);
    std::ofstream truth(argv[3], std::ios::trunc);
    Counts counts;
    if (kind == "medium") {
        makeGroupedCorpus(root, truth, {count(7'411), mediumSize, true, false}, counts);
    } else if (kind == "large") {
        makeGroupedCorpus(root, truth, {count(29'007), mediumSize, true, false}, counts);
    } else if (kind == "small") {
        makeGroupedCorpus(root, truth, {count(57'967), smallSize, false, false}, counts);
    } else if (kind == "mixed") {
        makeGroupedCorpus(root, truth, {count(200'000), mixedSize, false, true}, counts);
    } else if (kind == "fewsizes") {
        makeGroupedCorpus(root, truth, {count(7'000), fewSizes, false, false}, counts);
    } else if (kind == "fewsmall") {
        makeGroupedCorpus(root, truth, {count(50'000), fewSmallSizes, false, false}, counts);
    } else if (kind == "lastbyte") {
        makeLastByteCorpus(root, truth, count(10'000), counts);
    } else if (kind == "fewmixed") {
        makeGroupedCorpus(root, truth, {count(200'000), fewMixedSizes, false, true}, counts);
    } else if (kind == "media") {
        makeMediaCorpus(root, truth, argc > 6 ? std::strtod(argv[6], nullptr) : 1.0, counts);
    } else if (kind == "photos") {
        makePhotosCorpus(root, truth, count(6'000), counts);
    } else if (kind == "middiff") {
        makeMiddiffCorpus(root, truth, count(4'000), counts);
    } else if (kind == "many") {
        makeManyCorpus(root, counts);
    } else {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    std::printf(
        "corpus %s (%s): %zu files, %zu true groups, %zu near misses, %zu same-size others, %zu "
        "hard links, %zu sparse copies, %zu singles, %zu symbolic links\n",
        root.c_str(), kind.c_str(), counts.files, counts.groups, counts.nearMisses, counts.twins,
        counts.links, counts.sparse, counts.singles, counts.symlinks);
    return 0;
}
