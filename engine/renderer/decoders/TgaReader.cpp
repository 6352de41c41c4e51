/*
 * Turns a TGA file in memory into a heap record with a status and, on success, its pixels. The
 * header is parsed and checked first, then the data size is tested against the claimed dimensions
 * before pixels are allocated. Pixels are copied or run-length expanded with red and blue swapped
 * on the way, after which 16-bit colours are repacked and bottom-up images flipped. Failures after
 * the record is allocated are reported through its status.
 */
#include "renderer/decoders/TgaReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "renderer/LittleEndian.h"

namespace ax {

namespace {

using littleendian::load16;

constexpr uint32_t kHeaderSize = 18;
constexpr uint8_t kTypeColourMapped = 1;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeGrey = 3;
constexpr uint8_t kTypeTrueColourRle = 10;
constexpr uint8_t kTopOriginBit = 0x20;
// Every RLE packet takes at least its header byte and covers at most 128 pixels.
constexpr uint64_t kMaxPixelsPerPacketByte = 128;

// Filled field by field from byte offsets, not laid over the buffer, so padding and alignment do
// not matter.
struct TgaHeader {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t type;
    uint16_t colourMapLength;
    uint8_t colourMapEntryBits;
    // Signed: a stored size above 32767 turns negative and checkHeader refuses it.
    int16_t width;
    int16_t height;
    uint8_t pixelDepth;
    uint8_t descriptor;
};

// Needs kHeaderSize readable bytes, which read_tga checks beforehand.
TgaHeader readHeader(const uint8_t* b)
{
    return {b[0], b[1], b[2], load16(b + 5), b[7], int16_t(load16(b + 12)), int16_t(load16(b + 14)), b[16], b[17]};
}

// A colour map may be present even in a true-colour file and has to be skipped. Entry sizes round
// up to whole bytes: 256 entries of 15 bits take 512 bytes.
uint64_t pixelDataOffset(const TgaHeader& header)
{
    uint64_t colourMapBytes = 0;
    if (header.colourMapType == 1)
        colourMapBytes = uint64_t(header.colourMapLength) * ((header.colourMapEntryBits + 7u) / 8u);
    return kHeaderSize + header.idLength + colourMapBytes;
}

int32_t checkHeader(const TgaHeader& header)
{
    if (header.type == kTypeColourMapped)
        return kTgaColourMapped;
    if (header.type != kTypeTrueColour && header.type != kTypeGrey && header.type != kTypeTrueColourRle)
        return kTgaUnsupported;
    const uint32_t bytesPerPixel = header.pixelDepth / 8u;
    // The limit of 4 bytes per pixel also keeps each pixel within the value buffer of
    // readRunLength.
    if (header.width <= 0 || header.height <= 0 || bytesPerPixel == 0 || bytesPerPixel > 4)
        return kTgaUnsupported;
    return kTgaOk;
}

void swapRedBlue(uint8_t* pixel, uint32_t bytesPerPixel)
{
    if (bytesPerPixel >= 3)
        std::swap(pixel[0], pixel[2]);
}

// Reads one stored pixel at the cursor; false when the buffer ends before it.
bool readPixel(const uint8_t* data, size_t dataLength, size_t& cursor, uint8_t* pixel, uint32_t bytesPerPixel)
{
    // The cursor never passes dataLength, so this subtraction cannot wrap. On failure the cursor
    // and the pixel are left as they were.
    if (dataLength - cursor < bytesPerPixel)
        return false;
    std::memcpy(pixel, data + cursor, bytesPerPixel);
    swapRedBlue(pixel, bytesPerPixel);
    cursor += bytesPerPixel;
    return true;
}

// Stops quietly where the data ends; pixels never reached stay zero.
void readRunLength(const uint8_t* data, size_t dataLength, uint8_t* pixels, size_t pixelCount, uint32_t bytesPerPixel)
{
    size_t cursor = 0;
    uint8_t value[4]{};
    size_t left = 0;
    bool isRun = false;
    // left counts the pixels still owed by the current packet; at zero the next byte is a packet
    // header. Packets are free to cross row ends, since the loop counts pixels of the whole image.
    for (size_t i = 0; i < pixelCount; ++i, --left) {
        const bool packetStart = left == 0;
        if (packetStart) {
            if (cursor >= dataLength)
                return;
            isRun = data[cursor] & 0x80;
            // The low seven bits hold the count minus one: 0x82 is a run of 3 pixels, 0x02 is 3
            // separate ones.
            left = (data[cursor] & 0x7Fu) + 1u;
            ++cursor;
        }
        // A run reads its pixel once and repeats it; a raw packet reads a new one each time.
        if ((packetStart || !isRun) && !readPixel(data, dataLength, cursor, value, bytesPerPixel))
            return;
        std::memcpy(pixels + i * bytesPerPixel, value, bytesPerPixel);
    }
}

// Does no bounds check of its own: readPixels has already compared the size with the data.
void readUncompressed(const uint8_t* data, uint8_t* pixels, size_t pixelCount, uint32_t bytesPerPixel)
{
    std::memcpy(pixels, data, pixelCount * bytesPerPixel);
    for (size_t i = 0; i < pixelCount; ++i)
        swapRedBlue(pixels + i * bytesPerPixel, bytesPerPixel);
}

// A1R5G5B5 becomes RGB5A1; without attribute bits in the descriptor the alpha bit means nothing and
// the pixel is opaque.
void convertA1r5g5b5(uint8_t* pixels, size_t pixelCount, bool hasAlpha)
{
    for (size_t i = 0; i < pixelCount; ++i) {
        uint8_t* p = pixels + i * 2;
        const uint32_t v = load16(p);
        const uint32_t alpha = hasAlpha ? v >> 15 : 1u;
        // Moves the colour bits up by one and alpha to the bottom: 0xFC00, opaque red, becomes
        // 0xF801.
        const uint32_t converted = (v & 0x7FFFu) << 1 | alpha;
        // Written byte by byte to stay little-endian on every host.
        p[0] = uint8_t(converted), p[1] = uint8_t(converted >> 8);
    }
}

// Needs at least one row, as rows - 1 would wrap at zero. The middle row of an odd count stays in
// place.
void flipRows(uint8_t* pixels, size_t rowBytes, size_t rows)
{
    for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes, pixels + bottom * rowBytes);
}

int32_t readPixels(const uint8_t* buffer, uint32_t length, const TgaHeader& header, uint8_t*& pixels)
{
    const uint32_t bytesPerPixel = header.pixelDepth / 8u;
    const size_t pixelCount = size_t(header.width) * size_t(header.height);
    const uint64_t offset = pixelDataOffset(header);
    if (offset > length)
        return kTgaTruncated;
    const size_t dataLength = length - size_t(offset);
    const bool rle = header.type == kTypeTrueColourRle;
    // Run-length data has no exact size to compare, so the best possible packing is the bound: 100
    // bytes can cover at most 12800 pixels. This refuses a tiny file with huge dimensions before
    // the allocation.
    if (rle ? pixelCount > dataLength * kMaxPixelsPerPacketByte : pixelCount * bytesPerPixel > dataLength)
        return kTgaTruncated;
    pixels = static_cast<uint8_t*>(std::calloc(pixelCount, bytesPerPixel));
    if (!pixels)
        return kTgaNoMemoryOrHeader;
    if (rle)
        readRunLength(buffer + offset, dataLength, pixels, pixelCount, bytesPerPixel);
    else
        readUncompressed(buffer + offset, pixels, pixelCount, bytesPerPixel);
    // Two-byte grey pixels are not packed colours and stay as stored.
    if (bytesPerPixel == 2 && header.type != kTypeGrey)
        convertA1r5g5b5(pixels, pixelCount, (header.descriptor & 0x0F) != 0);
    if (!(header.descriptor & kTopOriginBit))
        flipRows(pixels, size_t(header.width) * bytesPerPixel, size_t(header.height));
    return kTgaOk;
}

}

TgaImage* read_tga(const uint8_t* buffer, uint32_t length)
{
    if (!buffer)
        return nullptr;
    // Zeroed, so imageData is null and flipped is 0 on every failure path.
    auto* image = static_cast<TgaImage*>(std::calloc(1, sizeof(TgaImage)));
    if (!image)
        return nullptr;
    if (length < kHeaderSize) {
        image->status = kTgaNoMemoryOrHeader;
        return image;
    }
    const TgaHeader header = readHeader(buffer);
    // Copied before the check, so a refused image still reports its type, depth and size.
    image->type = header.type;
    image->pixelDepth = header.pixelDepth;
    image->width = header.width;
    image->height = header.height;
    image->status = checkHeader(header);
    if (image->status == kTgaOk)
        image->status = readPixels(buffer, length, header, image->imageData);
    return image;
}

}
