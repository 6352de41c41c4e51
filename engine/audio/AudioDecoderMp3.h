#pragma once

#include <memory>

#include "audio/AudioDecoder.h"
#include "platform/IFileStream.h"

struct mpg123_handle_struct;

namespace ax {

// MPEG audio layer 3 through libmpg123, reading the file through the engine's stream. 16-bit output,
// seeking by frame, gapless (the encoder's delay and padding are dropped when the file says how much).
class AudioDecoderMp3 : public AudioDecoder {
public:
    AudioDecoderMp3() = default;
    ~AudioDecoderMp3() override;

    bool open(std::string_view path) override;
    void close() override;
    uint32_t read(uint32_t frames, char* buffer) override;
    bool seek(uint32_t frame) override;

private:
    bool openDecoder();
    void freeDecoder();

    std::unique_ptr<IFileStream> stream;
    mpg123_handle_struct* handle = nullptr;
};

}
