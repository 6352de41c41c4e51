#pragma once

#include <memory>

#include "audio/AudioDecoder.h"
#include "platform/IFileStream.h"

namespace ax {

// RIFF WAVE files: integer PCM, float, µ-law, A-law, and MS and IMA ADPCM passed on as whole blocks.
class AudioDecoderWav : public AudioDecoder {
public:
    // What the header says, as far as decoding needs it.
    struct Format {
        uint16_t sourceFormat = 0;
        uint16_t channelCount = 0;
        uint32_t sampleRate = 0;
        uint16_t blockAlign = 0;
        uint16_t bitsPerSample = 0;
        uint32_t samplesPerBlock = 1;
        // Bytes of sound data, at most what the file holds after the data start.
        uint32_t dataSize = 0;
        int64_t dataStart = 0;
    };

    AudioDecoderWav() = default;
    ~AudioDecoderWav() override;

    // Reads the header from the start of the stream and leaves it at the data start; false (with a log
    // line) for a file this decoder cannot play.
    static bool readHeader(IFileStream& stream, Format& format);

    bool open(std::string_view path) override;
    void close() override;
    uint32_t read(uint32_t frames, char* buffer) override;
    bool seek(uint32_t frame) override;
    uint64_t framesToBytes(uint32_t frames) const override;
    uint32_t bytesToFrames(uint64_t bytes) const override;

private:
    std::unique_ptr<IFileStream> stream;
    int64_t dataStart = 0;
    int64_t dataEnd = 0;
};

}
