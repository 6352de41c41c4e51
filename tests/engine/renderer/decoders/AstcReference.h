/*
 * Wraps one astcenc context for a fixed block size, so tests can encode images, decode blocks and
 * inspect a single block with code independent of the engine. Pixels are tightly packed 8-bit RGBA
 * and blocks are 16 bytes each. The context is allocated for one thread and reused from call to
 * call, so an instance should not be shared between threads.
 */
#pragma once

// The ARM astcenc library as an independent ASTC encoder and decoder for the tests (LDR, linear).

#include <astcenc.h>

#include <cstdint>
#include <vector>

class AstcReference {
public:
    // Quality as astcenc's presets: 10 fast, 60 thorough.
    AstcReference(unsigned blockWidth, unsigned blockHeight, float quality = 10.0f) : blockWidth(blockWidth), blockHeight(blockHeight)
    {
        astcenc_config config{};
        astcenc_config_init(ASTCENC_PRF_LDR, blockWidth, blockHeight, 1, quality, 0, &config);
        astcenc_context_alloc(&config, 1, &context);
    }
    ~AstcReference() { astcenc_context_free(context); }
    // The destructor frees the context, so a copy would free it a second time.
    AstcReference(const AstcReference&) = delete;
    AstcReference& operator=(const AstcReference&) = delete;

    size_t blockCount(unsigned width, unsigned height) const
    {
        // Rounds up both ways: 61x43 pixels in 6x6 blocks give 11 * 8 = 88 blocks.
        return size_t((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
    }

    // Takes the pixels by value because astcenc_image wants non-const slice pointers.
    std::vector<uint8_t> compress(std::vector<uint8_t> rgba, unsigned width, unsigned height)
    {
        std::vector<uint8_t> blocks(blockCount(width, height) * 16);
        void* slices[]{rgba.data()};
        astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, slices};
        astcenc_compress_image(context, &image, &kSwizzle, blocks.data(), blocks.size(), 0);
        // Makes the context ready for another image.
        astcenc_compress_reset(context);
        return blocks;
    }

    std::vector<uint8_t> decompress(const std::vector<uint8_t>& blocks, unsigned width, unsigned height)
    {
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        void* slices[]{rgba.data()};
        astcenc_image image{width, height, 1, ASTCENC_TYPE_U8, slices};
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &kSwizzle, 0);
        astcenc_decompress_reset(context);
        return rgba;
    }

    astcenc_block_info info(const uint8_t* block)
    {
        astcenc_block_info result{};
        astcenc_get_block_info(context, block, &result);
        return result;
    }

private:
    static constexpr astcenc_swizzle kSwizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    unsigned blockWidth;
    unsigned blockHeight;
    astcenc_context* context = nullptr;
};
