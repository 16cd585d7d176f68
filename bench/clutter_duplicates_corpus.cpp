// Makes a corpus for the exact-duplicates benchmark with a known truth: groups of 2 to 6
// identical files of 16 KiB to 8 MiB spread over folders, files that differ from a group
// only in the last byte or only in the middle, hard links (one file, never a copy of
// itself) and sparse copies (the same bytes in fewer blocks).
//
//   clutter_duplicates_corpus <corpus folder> <truth file> [files, default 20000] [seed]
//
// The truth file has one line per group: the members' paths joined by tabs, one path
// for each distinct file (a hard link of a member is not listed).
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
#include <random>
#include <string>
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

// Mostly small files with a tail of large ones, so 20,000 files stay near 4 GB.
std::size_t pickSize() {
    const bool large = uniform() < 0.05;
    const double low = large ? 256.0 * 1024 : 16.0 * 1024;
    const double high = large ? 8.0 * 1024 * 1024 : 256.0 * 1024;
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
    const std::size_t hole = size / 2;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(size / 4),
              bytes.begin() + static_cast<std::ptrdiff_t>(size / 4 + hole), '\0');
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes, bool sparse = false) {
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
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        std::perror(path.c_str());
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <truth file> [files] [seed]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::size_t target = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20'000;
    rng.seed(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
    if (fs::exists(root) && !fs::is_empty(root)) {
        std::fprintf(stderr, "%s exists and is not empty\n", root.c_str());
        return 2;
    }
    fs::create_directories(root);
    Namer name{root};
    std::ofstream truth(argv[2], std::ios::trunc);

    std::size_t files = 0;
    std::uint64_t seed = 1;
    std::size_t groups = 0, nearMisses = 0, links = 0, sparse = 0, singles = 0;
    // About half of the files sit in groups, the rest are singles and their companions.
    while (files < target / 2) {
        const std::size_t members = 2 + below(5);
        const bool holey = below(12) == 0;
        const std::size_t size = holey ? std::max<std::size_t>(pickSize(), 256 * 1024) : pickSize();
        const std::uint64_t groupSeed = seed++;
        const std::string bytes = holey ? holeyContent(size, groupSeed) : content(size, groupSeed);
        std::string line;
        for (std::size_t m = 0; m < members; ++m) {
            const std::string path = name();
            const bool asSparse = holey && m % 2 == 1;
            writeFile(path, bytes, asSparse);
            sparse += asSparse ? 1 : 0;
            line += (m ? "\t" : "") + path;
            ++files;
        }
        truth << line << '\n';
        ++groups;
        if (below(4) == 0) {  // a hard link to the first member: the same file again
            linkFile(line.substr(0, line.find('\t')), name());
            ++links;
            ++files;
        }
        if (below(4) == 0) {  // differs only in the last byte
            std::string near = bytes;
            near.back() = static_cast<char>(near.back() ^ 0x01);
            writeFile(name(), near);
            ++nearMisses;
            ++files;
        }
        if (below(4) == 0) {  // differs only in the middle
            std::string near = bytes;
            near[near.size() / 2] = static_cast<char>(near[near.size() / 2] ^ 0x01);
            writeFile(name(), near);
            ++nearMisses;
            ++files;
        }
    }
    while (files < target) {
        const std::string path = name();
        writeFile(path, content(pickSize(), seed++));
        ++singles;
        ++files;
        if (below(40) == 0 && files < target) {
            linkFile(path, name());
            ++links;
            ++files;
        }
    }
    std::printf(
        "corpus %s: %zu files, %zu groups, %zu near misses, %zu hard links, %zu sparse "
        "copies, %zu singles\n",
        root.c_str(), files, groups, nearMisses, links, sparse, singles);
    return 0;
}
