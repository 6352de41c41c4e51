#pragma once

// A headless OpenGL ES 3 context (Mesa, surfaceless or on the X display) that uploads a compressed
// texture and reads its texels back, so tests can compare software decoders with the GL's own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GlesReadback {
public:
    // Null, with the reason in error, when no context can be made.
    static std::unique_ptr<GlesReadback> create(std::string& error);
    ~GlesReadback();

    // RGBA8 texels of level 0, top row (the first in the data) first; empty when GL refused the data.
    std::vector<uint8_t> decode(uint32_t glInternalFormat, const std::vector<uint8_t>& data, int width, int height);

private:
    GlesReadback() = default;
    bool init(std::string& error);

    void* display = nullptr;
    void* context = nullptr;
    uint32_t program = 0;
};
