/*
 * Decides which of two CPU architectures this machine keeps and measures how many bytes the other
 * one takes up in a universal Mach-O file. The kept architecture comes from the system unless a
 * ScopedMachineArchitecture has put its choice into the process-wide machineOverride.
 * readFatSlices parses the header and slice table, treating the file as untrusted input: each size
 * and offset is checked before use, and one bad entry rejects the whole file. removableBytes adds
 * up the matching slices from that result. Files are only read here, never changed.
 */
#include "junk/binaries/universal_binary_macho_analyzer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <limits>

#include "platform/system/system_value.h"

namespace brivane {

namespace {

// -1: ask the system; otherwise the kept architecture's case number.
std::atomic<int> machineOverride{-1};

UniversalBinaryArchitecture systemKeptArchitecture() {
    // Asked before uname because an Intel process translated on Apple silicon sees x86_64 there. A
    // value other than 1 means Intel; only a missing value leads on to uname.
    if (const auto value = platform::systemInt32Value("hw.optional.arm64"))
        return *value == 1 ? UniversalBinaryArchitecture::arm64
                           : UniversalBinaryArchitecture::x86_64;
    struct utsname names {};
    if (::uname(&names) == 0) {
        const std::string_view machine = names.machine;
        if (machine == "aarch64" || machine == "arm64")
            return UniversalBinaryArchitecture::arm64;
    }
    return UniversalBinaryArchitecture::x86_64;
}

// Puts the bytes together by hand, so the result depends neither on the host's byte order nor on
// alignment. The bytes CA FE BA BE give 0xCAFEBABE as big-endian and 0xBEBAFECA as little-endian.
std::uint32_t readUInt32(const std::uint8_t* bytes, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t byte = bytes[bigEndian ? i : 3 - i];
        value = (value << 8) | byte;
    }
    return value;
}

std::uint64_t readUInt64(const std::uint8_t* bytes, bool bigEndian) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t byte = bytes[bigEndian ? i : 7 - i];
        value = (value << 8) | byte;
    }
    return value;
}

// Reads exactly `length` bytes at `offset`, retrying short reads.
bool readAt(int fd, std::uint8_t* buffer, std::size_t length, off_t offset) {
    std::size_t done = 0;
    while (done < length) {
        // Reads at an explicit position, so the descriptor's own offset, which the size check
        // moves to the end, does not matter.
        const ssize_t got = ::pread(fd, buffer + done, length - done, offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the requested length; a partly filled buffer counts as
        // failure.
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// Closes the descriptor on every return path. Copying is disabled because two owners would close
// the same number twice, perhaps after it had been reused.
class FileCloser {
  public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

  private:
    int fd_;
};

}  // namespace

std::string_view rawValue(UniversalBinaryArchitecture architecture) {
    return architecture == UniversalBinaryArchitecture::arm64 ? "arm64" : "x86_64";
}

std::optional<UniversalBinaryArchitecture> universalBinaryArchitectureFromRawValue(
    std::string_view raw) {
    if (raw == "x86_64")
        return UniversalBinaryArchitecture::x86_64;
    if (raw == "arm64")
        return UniversalBinaryArchitecture::arm64;
    return std::nullopt;
}

UniversalBinaryArchitecture keptUniversalBinaryArchitecture() {
    // Case numbers start at zero or above, so any negative value means that no override is set.
    const int forced = machineOverride.load();
    if (forced >= 0)
        return static_cast<UniversalBinaryArchitecture>(forced);
    return systemKeptArchitecture();
}

UniversalBinaryArchitecture removedUniversalBinaryArchitecture() {
    return keptUniversalBinaryArchitecture() == UniversalBinaryArchitecture::arm64
               ? UniversalBinaryArchitecture::x86_64
               : UniversalBinaryArchitecture::arm64;
}

// Remembers the earlier override instead of resetting to -1, so scopes can nest: arm64 outside and
// x86_64 inside goes back to arm64. Scopes must end in reverse order, and the override is seen by
// all threads.
ScopedMachineArchitecture::ScopedMachineArchitecture(UniversalBinaryArchitecture kept)
    : previous_(machineOverride.exchange(static_cast<int>(kept))) {}

ScopedMachineArchitecture::~ScopedMachineArchitecture() {
    machineOverride.store(previous_);
}

// Does not follow links, so a symbolic link yields no value, as does a folder or a missing file.
// Hard links to one file share the device and inode pair and show a link count of at least 2.
std::optional<FileIdentityAndLinkCount> fileIdentityAndLinkCount(const platform::FileURL& url) {
    struct stat status {};
    if (url.path().empty() || ::lstat(url.path().c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FileIdentityAndLinkCount{
        {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
        static_cast<std::uint64_t>(status.st_nlink)};
}

namespace UniversalBinaryMachOAnalyzer {

// Expects the first four bytes read as big-endian, whatever the file's order; a little-endian
// header then shows up as the reversed constant. Java class files also begin with CAFEBABE, so a
// match alone proves little and the later count and range checks still matter.
FatMagicKind fatMagicKind(std::uint32_t magic) {
    switch (magic) {
        case 0xCAFEBABE:
            return FatMagicKind::bigEndian32;
        case 0xCAFEBABF:
            return FatMagicKind::bigEndian64;
        case 0xBEBAFECA:
            return FatMagicKind::littleEndian32;
        case 0xBFBAFECA:
            return FatMagicKind::littleEndian64;
        default:
            return FatMagicKind::notUniversal;
    }
}

std::optional<std::vector<Slice>> readFatSlices(const platform::FileURL& url) {
    // Without O_NONBLOCK, opening a pipe that has no writer would hang before fstat could reject
    // it.
    const int fd = ::open(url.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const FileCloser closer(fd);
    struct stat status {};
    // Only a regular file has a size to check the slices against.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end <= 0)
        return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(end);

    std::array<std::uint8_t, 8> header{};
    if (!readAt(fd, header.data(), header.size(), 0))
        return std::nullopt;
    const FatMagicKind kind = fatMagicKind(readUInt32(header.data(), true));
    if (kind == FatMagicKind::notUniversal)
        return std::nullopt;
    const bool bigEndian = kind == FatMagicKind::bigEndian32 || kind == FatMagicKind::bigEndian64;
    const bool wide = kind == FatMagicKind::bigEndian64 || kind == FatMagicKind::littleEndian64;
    const std::uint32_t count = readUInt32(header.data() + 4, bigEndian);
    // Bounds the count before it sizes the table, so a damaged header cannot demand a huge
    // allocation.
    if (count < kMinimumSliceCount || count > kMaximumSliceCount)
        return std::nullopt;

    // A 32-bit entry holds five 4-byte fields. The wide form has 8-byte offset and size fields
    // plus a reserved word, which moves the size from byte 12 to byte 16.
    const std::size_t entrySize = wide ? 32 : 20;
    std::vector<std::uint8_t> table(count * entrySize);
    // The table follows directly after the 8-byte header.
    if (!readAt(fd, table.data(), table.size(), 8))
        return std::nullopt;

    std::vector<Slice> slices;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint8_t* entry = table.data() + index * entrySize;
        const std::uint32_t cpuType = readUInt32(entry, bigEndian);
        const std::uint64_t offset =
            wide ? readUInt64(entry + 8, bigEndian) : readUInt32(entry + 8, bigEndian);
        const std::uint64_t size =
            wide ? readUInt64(entry + 16, bigEndian) : readUInt32(entry + 12, bigEndian);
        // Subtracts instead of adding offset and size, which could wrap in 64 bits; the test
        // before it keeps the subtraction from going below zero. In a file of 100000 bytes, offset
        // 16384 allows a size up to 83616.
        if (offset < 1 || offset > fileSize || size == 0 || fileSize - offset < size)
            return std::nullopt;
        Slice slice;
        if (cpuType == kCpuTypeX86_64)
            slice.architecture = UniversalBinaryArchitecture::x86_64;
        else if (cpuType == kCpuTypeArm64)
            slice.architecture = UniversalBinaryArchitecture::arm64;
        slice.offset = offset;
        slice.size = size;
        // A slice of some other CPU type is listed too, so it counts toward the two slices
        // removableBytes asks for.
        slices.push_back(slice);
    }
    return slices;
}

std::optional<std::uint64_t> removableBytes(const platform::FileURL& url,
                                            UniversalBinaryArchitecture architecture) {
    const auto slices = readFatSlices(url);
    // With a single slice there is no second architecture to fall back on, so nothing is offered
    // for removal.
    if (!slices || slices->size() < 2)
        return std::nullopt;
    std::uint64_t total = 0;
    bool matched = false;
    // Several slices can match, and all are counted: sizes 40000 and 30000 give 70000. The table
    // and any padding between slices are not included.
    for (const Slice& slice : *slices) {
        if (slice.architecture != architecture)
            continue;
        matched = true;
        // Every slice lies inside the file, so the sum cannot pass the file size by
        // more than the slice count times over; still, never wrap.
        total = slice.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + slice.size;
    }
    // No match gives no value instead of zero, so callers receive either a positive count or
    // nothing.
    if (!matched || total == 0)
        return std::nullopt;
    return total;
}

}  // namespace UniversalBinaryMachOAnalyzer

}  // namespace brivane
