#pragma once

// Input of the texture decoder targets: the width and height as two little-endian 16-bit numbers (cut
// to 1..kMaxSide), one selector byte for the decoder's variant, then the blocks. The blocks are handed
// over in a buffer of exactly the size the level needs, so a decoder reading past them shows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvor::fuzz {

class TextureInput {
public:
    // Large enough for every edge of the block walks, small enough for thousands of runs a second.
    static constexpr uint32_t kMaxSide = 256;
    static constexpr size_t kHeaderBytes = 5;

    static std::optional<TextureInput> read(const uint8_t* data, size_t size);

    // The rest of the input, repeated (zeros when there is none) to exactly bytes bytes.
    std::vector<uint8_t> blocks(size_t bytes) const;
    std::vector<uint8_t> rest() const { return {body, body + bodySize}; }

    // What a texture upload does with decoded RGBA8 pixels for a GPU without that format: converts
    // them to the plain format the selector's high bits pick. Returns a digest of the result.
    static size_t convertPixels(std::vector<uint8_t>& rgba, uint8_t selector);

    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t selector = 0;

private:
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
};

}
