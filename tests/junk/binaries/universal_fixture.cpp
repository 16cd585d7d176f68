/*
 * Makes fat files by two separate routes. On the synthetic route writeUniversalFile picks slice
 * offsets and passes them to writeFatFile, which pads the bytes from fatHeader with zeros, so the
 * slices hold no real code. On the other, buildUniversalObject runs the tools found by
 * clangForMachO and llvmLipo through the shell. A missing tool is an empty optional from the
 * lookups, but failed writes of fat files and failed commands throw std::runtime_error.
 */
#include "universal_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace brivane::testing {

namespace {

void put32(std::string& out, std::uint32_t value, bool littleEndian) {
    // Big-endian starts at shift 24, little-endian at 0: 0xCAFEBABE comes out as CA FE BA BE or BE
    // BA FE CA.
    for (int i = 0; i < 4; ++i) {
        const int shift = littleEndian ? 8 * i : 8 * (3 - i);
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void put64(std::string& out, std::uint64_t value, bool littleEndian) {
    for (int i = 0; i < 8; ++i) {
        const int shift = littleEndian ? 8 * i : 8 * (7 - i);
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

bool executable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

void run(const std::string& command) {
    // Nonzero covers a failing command as well as a shell that could not be started.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("fixture command failed: " + command);
}

}  // namespace

std::string fatHeader(const std::vector<FatEntry>& entries, const FatLayout& layout) {
    std::string out;
    // The magic is written as its bytes read big-endian.
    const std::uint32_t magic = layout.wide ? 0xCAFEBABF : 0xCAFEBABE;
    put32(out, magic, layout.littleEndian);
    // A declared count changes only this field; the table below still has one record per entry, so
    // the two can disagree on purpose.
    put32(out, layout.declaredCount.value_or(static_cast<std::uint32_t>(entries.size())),
          layout.littleEndian);
    for (const FatEntry& entry : entries) {
        put32(out, entry.cpuType, layout.littleEndian);
        put32(out, 3, layout.littleEndian);  // subtype
        // A wide record takes 32 bytes and a narrow one 20, so two entries give a header of 72 or
        // 48 bytes.
        if (layout.wide) {
            put64(out, entry.offset, layout.littleEndian);
            put64(out, entry.size, layout.littleEndian);
            put32(out, 12, layout.littleEndian);
            put32(out, 0, layout.littleEndian);
        } else {
            // Narrow fields keep the low 32 bits: an offset of 0x100001000 is written as 0x1000.
            put32(out, static_cast<std::uint32_t>(entry.offset), layout.littleEndian);
            put32(out, static_cast<std::uint32_t>(entry.size), layout.littleEndian);
            put32(out, 12, layout.littleEndian);
        }
    }
    return out;
}

void writeFatFile(const std::string& path, const std::vector<FatEntry>& entries,
                  std::uint64_t fileSize, const FatLayout& layout) {
    std::string bytes = fatHeader(entries, layout);
    // Only ever grows the file, so a fileSize below the header length still leaves the whole
    // header. Entries are not compared with fileSize and may point past the end.
    if (bytes.size() < fileSize)
        bytes.resize(fileSize, '\0');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeUniversalFile(const std::string& path,
                        const std::vector<std::pair<std::uint32_t, std::uint64_t>> slices,
                        const FatLayout& layout) {
    std::vector<FatEntry> entries;
    std::uint64_t offset = 4096;
    for (const auto& [cpu, size] : slices) {
        entries.push_back({cpu, offset, size});
        // Rounds each size up to whole 4096-byte blocks: 5000 takes 8192, moving the next slice
        // from 4096 to 12288. A size of 0 adds nothing, so the next slice shares its offset. The
        // final value becomes the file size.
        offset += (size + 4095) / 4096 * 4096;
    }
    writeFatFile(path, entries, offset, layout);
}

std::optional<std::string> llvmLipo() {
    // The versioned name is tried first and wins when both are installed.
    for (const char* candidate : {"/usr/bin/llvm-lipo-14", "/usr/bin/llvm-lipo"}) {
        if (executable(candidate))
            return std::string(candidate);
    }
    return std::nullopt;
}

std::optional<std::string> clangForMachO() {
    for (const char* candidate : {"/usr/bin/clang-14", "/usr/bin/clang"}) {
        if (executable(candidate))
            return std::string(candidate);
    }
    return std::nullopt;
}

void buildUniversalObject(const std::string& path, const std::string& workFolder) {
    const auto clang = clangForMachO();
    const auto lipo = llvmLipo();
    if (!clang || !lipo)
        throw std::runtime_error("clang and llvm-lipo are needed");
    const std::string source = workFolder + "/fixture_object.c";
    {
        // The inner scope closes the stream, flushing the source to disk before clang reads it.
        std::ofstream out(source);
        // Large enough that each slice is well above a page.
        out << "static const char padding[20000] = {1};\n"
               "int fixture_entry(int i) { return padding[i]; }\n";
    }
    const std::string x86 = workFolder + "/fixture_x86_64.o";
    const std::string arm = workFolder + "/fixture_arm64.o";
    // With -c clang stops at an object file, so no linker or macOS SDK is needed.
    run(*clang + " -target x86_64-apple-macos11 -c '" + source + "' -o '" + x86 + "'");
    run(*clang + " -target arm64-apple-macos11 -c '" + source + "' -o '" + arm + "'");
    run(*lipo + " -create '" + x86 + "' '" + arm + "' -output '" + path + "'");
    ::chmod(path.c_str(), 0755);
}

}  // namespace brivane::testing
