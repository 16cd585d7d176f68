// Writes the orientation tag into a JPEG file, as cameras do, for tests of images that
// are stored sideways and displayed upright.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brivane::testing {

// Inserts an EXIF segment holding only `orientation` (1 to 8) after the start marker.
// Returns false when the file is not a JPEG.
inline bool setJpegOrientation(const std::string& path, std::uint16_t orientation) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    in.close();
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    const std::vector<std::uint8_t> segment = {
        0xFF,
        0xE1,
        0x00,
        0x22,  // APP1, 34 bytes
        'E',
        'x',
        'i',
        'f',
        0x00,
        0x00,  // EXIF header
        'M',
        'M',
        0x00,
        0x2A,
        0x00,
        0x00,
        0x00,
        0x08,  // big-endian TIFF, first IFD at 8
        0x00,
        0x01,  // one entry
        0x01,
        0x12,
        0x00,
        0x03,
        0x00,
        0x00,
        0x00,
        0x01,  // orientation, SHORT, one value
        static_cast<std::uint8_t>(orientation >> 8),
        static_cast<std::uint8_t>(orientation & 0xFF),
        0x00,
        0x00,  // value, padded
        0x00,
        0x00,
        0x00,
        0x00,  // no next IFD
    };
    bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace brivane::testing
