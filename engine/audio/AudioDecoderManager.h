#pragma once

#include <string_view>

namespace ax {

class AudioDecoder;

// Picks the decoder for a sound file by its extension.
class AudioDecoderManager {
public:
    static bool init() { return true; }
    static void destroy() {}

    // A new decoder, or null. A Vorbis decoder comes open already; the others open in open.
    static AudioDecoder* createDecoder(std::string_view path);
    // Closes and deletes; null is allowed.
    static void destroyDecoder(AudioDecoder* decoder);
};

}
