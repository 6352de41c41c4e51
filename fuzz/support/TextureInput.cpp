/*
 * Turns raw input bytes into a bounded texture level and puts decoded pixels through a format
 * conversion. A target calls read(), asks blocks() for as many bytes as its decoder needs, and
 * hands the decoded pixels to convertPixels(). The input keeps a pointer into the caller's bytes,
 * which must outlive it.
 */
#include "support/TextureInput.h"

#include <cstdlib>

#include "renderer/PixelFormatUtils.h"

namespace kelvor::fuzz {

std::optional<TextureInput> TextureInput::read(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return std::nullopt;
    TextureInput input;
    // Bytes 0xff 0x00 give 255 and so a width of 256; 0x00 0x01 give 256, which wraps to 0 and so
    // a width of 1.
    input.width = 1 + (uint32_t(data[0]) | uint32_t(data[1]) << 8) % kMaxSide;
    input.height = 1 + (uint32_t(data[2]) | uint32_t(data[3]) << 8) % kMaxSide;
    input.selector = data[4];
    input.body = data + kHeaderBytes;
    input.bodySize = size - kHeaderBytes;
    return input;
}

std::vector<uint8_t> TextureInput::blocks(size_t bytes) const
{
    std::vector<uint8_t> out(bytes);
    // The bodySize test also keeps the modulo from dividing by zero.
    for (size_t i = 0; bodySize > 0 && i < bytes; ++i)
        out[i] = body[i % bodySize];
    return out;
}

size_t TextureInput::convertPixels(std::vector<uint8_t>& rgba, uint8_t selector)
{
    using ax::backend::PixelFormat;
    static constexpr PixelFormat kTargets[] = {PixelFormat::RGBA8, PixelFormat::RGB8, PixelFormat::R5G6B5,
        PixelFormat::RGBA4, PixelFormat::RGB5A1, PixelFormat::BGRA8, PixelFormat::R8, PixelFormat::RG8};
    // The top three bits give 0 to 7, one per format: selector 0x40 gives 2, R5G6B5.
    const PixelFormat target = kTargets[(selector >> 5) % std::size(kTargets)];
    uint8_t* converted = nullptr;
    size_t convertedLength = 0;
    ax::backend::PixelFormatUtils::convertDataToFormat(rgba.data(), rgba.size(), PixelFormat::RGBA8, target,
        &converted, &convertedLength);
    size_t digest = convertedLength;
    for (size_t i = 0; i < convertedLength; i += 61)
        digest += converted[i];
    // The result may be the input buffer itself, which the vector owns; only a separate one is
    // freed.
    if (converted != rgba.data())
        std::free(converted);
    return digest;
}

}
