// A sound file read through the decoder its extension picks (the first byte chooses .wav, .ogg or
// .mp3): opened, streamed to its end in reads of a varying number of frames, then seeked and read
// again with the zero-filling read, as the audio engine streams and loops a sound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/AudioDecoder.h"
#include "audio/AudioDecoderManager.h"
#include "support/FuzzEnvironment.h"

namespace {

constexpr const char* kNames[] = {"sound.wav", "sound.ogg", "sound.mp3"};
// A streamed sound of about 20 seconds; longer inputs take the same paths.
constexpr uint64_t kMaxFramesRead = uint64_t(1) << 20;
// A read buffer the engine would not go beyond.
constexpr uint64_t kMaxBufferBytes = uint64_t(8) << 20;

}

// Debian's libvorbisfile 1.3.7 loses a few bytes when ov_open_callbacks refuses some malformed streams
// (for one, an Ogg page claiming a huge packet after the identification header); the loss is the
// library's own, not the decoder's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    const uint8_t selector = data[0];
    const std::string path = environment.writeFile(kNames[selector % 3], data + 1, size - 1);
    ax::AudioDecoder* decoder = ax::AudioDecoderManager::createDecoder(path);
    if (!decoder)
        return 0;
    if (decoder->isOpened() || decoder->open(path)) {
        const uint32_t framesPerRead = 1 + (uint32_t(selector) >> 2) * 61;
        const uint64_t bufferBytes = uint64_t(decoder->framesToBytes(framesPerRead));
        if (bufferBytes > 0 && bufferBytes <= kMaxBufferBytes) {
            // Exactly the bytes the frames take, so a decoder writing past them shows.
            std::vector<char> buffer(bufferBytes);
            uint64_t framesRead = 0;
            while (framesRead < kMaxFramesRead) {
                const uint32_t got = decoder->read(framesPerRead, buffer.data());
                if (got == 0)
                    break;
                if (got > framesPerRead)
                    __builtin_trap();
                framesRead += got;
            }
            decoder->seek(decoder->getTotalFrames() / (1 + selector % 5));
            if (decoder->readFixedFrames(framesPerRead, buffer.data()) > framesPerRead)
                __builtin_trap();
        }
    }
    ax::AudioDecoderManager::destroyDecoder(decoder);
    return 0;
}
