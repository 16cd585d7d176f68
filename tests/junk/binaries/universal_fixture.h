// Universal (fat) Mach-O files for tests: headers written byte by byte in either byte
// order and entry width, and real two-architecture objects built with clang and joined
// with llvm-lipo where those tools are installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivane::testing {

inline constexpr std::uint32_t kCpuX86_64 = 0x1000007;
inline constexpr std::uint32_t kCpuArm64 = 0x100000C;
inline constexpr std::uint32_t kCpuPowerPC = 0x12;

struct FatEntry {
    std::uint32_t cpuType = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct FatLayout {
    bool wide = false;                           // 64-bit entries
    bool littleEndian = false;                   // the byte-swapped magics
    std::optional<std::uint32_t> declaredCount;  // the entry count written; else the real one
};

// The header and entry table alone.
std::string fatHeader(const std::vector<FatEntry>& entries, const FatLayout& layout = {});

// A file holding the header and `fileSize` bytes in all (zero-filled after the header).
void writeFatFile(const std::string& path, const std::vector<FatEntry>& entries,
                  std::uint64_t fileSize, const FatLayout& layout = {});

// A universal file whose slices (cpu type, size) follow one another, each at a 4096-byte
// boundary after the header.
void writeUniversalFile(const std::string& path,
                        const std::vector<std::pair<std::uint32_t, std::uint64_t>> slices,
                        const FatLayout& layout = {});

// The LLVM tools the thinning tests run, when installed.
std::optional<std::string> llvmLipo();
std::optional<std::string> clangForMachO();

// An x86_64 + arm64 object file built from a small C source; throws when the tools fail.
void buildUniversalObject(const std::string& path, const std::string& workFolder);

}  // namespace brivane::testing
