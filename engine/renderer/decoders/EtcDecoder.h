#pragma once

// Software decoding of ETC1, ETC2 RGB8 and ETC2 RGBA8 (EAC alpha) into RGBA8 pixels, for GPUs without
// ETC, and the PKM header tests that recognise ETC files.

#include <cstdint>

namespace ax {

enum EtcKind : int32_t {
    kEtcRgb8 = 1,
    kEtcRgba8 = 3,
};

// Decodes ceil(width/4) x ceil(height/4) blocks (8 bytes for RGB8, 16 for RGBA8) into width x height
// pixels of red, green, blue, alpha. Returns 0, or -1 without writing for an unknown kind.
int32_t decode_etc_image(int32_t kind, const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height);

// PKM headers: 16 bytes that the caller has checked are present.
bool pkm_is_etc1(const uint8_t* header);
bool pkm_is_etc2(const uint8_t* header);
uint16_t pkm_width(const uint8_t* header);
uint16_t pkm_height(const uint8_t* header);
uint16_t pkm_format(const uint8_t* header);

}
