#pragma once

#include <memory>

#include <vorbis/vorbisfile.h>

#include "audio/AudioDecoder.h"
#include "platform/IFileStream.h"

namespace ax {

// Ogg Vorbis through libvorbisfile, reading the file through the engine's stream. 16-bit output.
class AudioDecoderVorbis : public AudioDecoder {
public:
    AudioDecoderVorbis() = default;
    // Opens the library's decoder over the stream at once; isOpened tells whether that worked.
    explicit AudioDecoderVorbis(std::unique_ptr<IFileStream> stream);
    ~AudioDecoderVorbis() override;

    bool open(std::string_view path) override;
    void close() override;
    uint32_t read(uint32_t frames, char* buffer) override;
    bool seek(uint32_t frame) override;

private:
    bool openStream(std::unique_ptr<IFileStream> newStream);

    std::unique_ptr<IFileStream> stream;
    OggVorbis_File file{};
};

}
