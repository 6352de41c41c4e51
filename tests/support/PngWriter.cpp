/*
 * Builds a PNG file in memory: signature, header chunk, one compressed data chunk and the end
 * chunk. The pixels are first laid out as rows with a filter byte each, then packed by zlib.
 * putChunk frames each part with its length and checksum, in the big-endian order PNG requires.
 */
#include "support/PngWriter.h"

#include <zlib.h>

namespace ax::test {

namespace {

void putBigEndian(std::string& out, uint32_t value)
{
    // Highest byte first: 258 is written as 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void putChunk(std::string& out, const char* type, const std::string& payload)
{
    // The length counts the payload alone, while the checksum also covers the four type
    // characters.
    putBigEndian(out, static_cast<uint32_t>(payload.size()));
    const std::string body = std::string(type, 4) + payload;
    out += body;
    putBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

}

std::string encodeRgbaPng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
{
    std::string header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    // Bit depth 8 and colour type 6 (RGBA), then zeros. The explicit length keeps those zeros,
    // which would otherwise end the string.
    header += std::string("\x08\x06\x00\x00\x00", 5);

    // Every row starts with filter type 0.
    std::string raw;
    for (uint32_t row = 0; row < height; ++row) {
        raw.push_back('\0');
        // Rows are read without gaps, so rgba must hold width × height × 4 bytes; in a
        // 2-pixel-wide image, row 1 starts at byte 8.
        raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(row) * width * 4, size_t(width) * 4);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    // compressBound gave the worst case; compress has since stored the real size in packedSize.
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

std::string solidRgbaPng(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    return encodeRgbaPng(pixels, width, height);
}

}
