#pragma once

#include <cstdint>
#include <string_view>

namespace ax {

// Turns one sound file into interleaved PCM (or ADPCM blocks), frame by frame. A frame holds one sample
// of every channel; a block is one frame for PCM and one compressed block for ADPCM.
class AudioDecoder {
public:
    // The sample layout of what read produces.
    enum SourceFormat : uint16_t {
        UNSIGNED_8 = 1,
        SIGNED_16 = 2,
        INTEGER_24 = 3,
        INTEGER_32 = 4,
        INTEGER_64 = 5,
        FLOAT_32 = 6,
        FLOAT_64 = 7,
        MULAW = 8,
        ALAW = 9,
        MS_ADPCM = 10,
        IMA_ADPCM = 11,
    };

    AudioDecoder() = default;
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;
    // Each decoder's own destructor closes it.
    virtual ~AudioDecoder() = default;

    virtual bool open(std::string_view path) = 0;
    virtual bool isOpened() const { return opened; }
    virtual void close() = 0;
    // Up to that many frames into the buffer; the frames decoded, 0 at the end.
    virtual uint32_t read(uint32_t frames, char* buffer) = 0;
    // Reads until the request is met or the file ends, then zero-fills the rest of the requested bytes.
    // The frames actually decoded.
    virtual uint32_t readFixedFrames(uint32_t frames, char* buffer);
    virtual bool seek(uint32_t frame) = 0;

    virtual uint32_t getTotalFrames() const { return totalFrames; }
    virtual uint64_t framesToBytes(uint32_t frames) const { return uint64_t(frames) * bytesPerBlock; }
    virtual uint32_t bytesToFrames(uint64_t bytes) const { return bytesPerBlock ? uint32_t(bytes / bytesPerBlock) : 0; }
    virtual uint32_t getSampleRate() const { return sampleRate; }
    virtual uint32_t getChannelCount() const { return channelCount; }
    virtual uint16_t getSourceFormat() const { return sourceFormat; }

    uint32_t getBytesPerBlock() const { return bytesPerBlock; }
    uint32_t getSamplesPerBlock() const { return samplesPerBlock; }

protected:
    bool opened = false;
    uint32_t totalFrames = 0;
    uint32_t bytesPerBlock = 0;
    uint32_t samplesPerBlock = 1;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    uint16_t sourceFormat = SIGNED_16;
};

}
