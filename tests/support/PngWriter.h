#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ax::test {

// An 8-bit RGBA PNG of the pixels (rows top first), for tests that need image files of their own.
std::string encodeRgbaPng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

// Width × height pixels of one colour.
std::string solidRgbaPng(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

}
