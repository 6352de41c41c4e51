/*
 * Builds a full-length read on top of read, which may deliver less than asked: each pass requests
 * only the missing frames and writes them after those already there.
 */
#include "audio/AudioDecoder.h"

#include <cstring>

namespace ax {

uint32_t AudioDecoder::readFixedFrames(uint32_t frames, char* buffer)
{
    uint32_t framesRead = 0;
    while (framesRead < frames) {
        const uint32_t got = read(frames - framesRead, buffer + framesToBytes(framesRead));
        if (got == 0)
            break;
        framesRead += got;
    }
    if (framesRead < frames) {
        const uint64_t filled = framesToBytes(framesRead);
        std::memset(buffer + filled, 0, framesToBytes(frames) - filled);
    }
    return framesRead;
}

}
