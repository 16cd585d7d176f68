// Reading the universal ("fat") header of a Mach-O file: which architectures it holds
// and where each slice lies, and how many bytes dropping one architecture would free.
// Only the header and its entry table are read, never a slice.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_url.h"
#include "platform/fs/file_identity.h"

namespace brivane {

enum class UniversalBinaryArchitecture {
    x86_64,
    arm64,
};

std::string_view rawValue(UniversalBinaryArchitecture architecture);
std::optional<UniversalBinaryArchitecture> universalBinaryArchitectureFromRawValue(
    std::string_view raw);

// The architecture this machine runs, which thinning keeps: arm64 when the system says
// the processor has it ("hw.optional.arm64" is 1, or, where that value does not exist,
// the machine name is an Arm 64-bit one), else x86_64.
UniversalBinaryArchitecture keptUniversalBinaryArchitecture();
// The other one: what thinning takes out.
UniversalBinaryArchitecture removedUniversalBinaryArchitecture();

// Makes the two answers above follow `kept` until destroyed, for tests.
class ScopedMachineArchitecture {
  public:
    explicit ScopedMachineArchitecture(UniversalBinaryArchitecture kept);
    ~ScopedMachineArchitecture();
    ScopedMachineArchitecture(const ScopedMachineArchitecture&) = delete;
    ScopedMachineArchitecture& operator=(const ScopedMachineArchitecture&) = delete;

  private:
    int previous_;
};

// One definition for every feature: two of one name could not meet in one file.
using platform::FileIdentity;

struct FileIdentityAndLinkCount {
    FileIdentity identity;
    std::uint64_t linkCount = 0;
};

// lstat of the path, a final link not followed: a regular file's identity and link
// count; none for anything else or when lstat fails.
std::optional<FileIdentityAndLinkCount> fileIdentityAndLinkCount(const platform::FileURL& url);

namespace UniversalBinaryMachOAnalyzer {

inline constexpr std::uint32_t kCpuTypeX86_64 = 0x1000007;
inline constexpr std::uint32_t kCpuTypeArm64 = 0x100000C;
inline constexpr std::uint32_t kMinimumSliceCount = 2;
inline constexpr std::uint32_t kMaximumSliceCount = 64;

struct Slice {
    std::optional<UniversalBinaryArchitecture> architecture;  // none for other CPU types
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    bool operator==(const Slice&) const = default;
};

enum class FatMagicKind {
    notUniversal,
    bigEndian32,
    bigEndian64,
    littleEndian32,
    littleEndian64,
};

// The first four bytes read as a big-endian number.
FatMagicKind fatMagicKind(std::uint32_t magic);

// The slices of a valid universal binary: 2 to 64 entries, each starting inside the
// file, not empty, and ending by the file's end. None for anything else.
std::optional<std::vector<Slice>> readFatSlices(const platform::FileURL& url);

// The bytes of the slices of `architecture`; none when the file is not universal, holds
// no such slice or they add up to 0.
std::optional<std::uint64_t> removableBytes(const platform::FileURL& url,
                                            UniversalBinaryArchitecture architecture);

}  // namespace UniversalBinaryMachOAnalyzer

}  // namespace brivane
