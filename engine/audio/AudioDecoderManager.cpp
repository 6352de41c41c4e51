/*
 * Chooses a decoder from the end of the path, ignoring case. MP3 and WAV decoders are returned
 * unopened and without a look at the file, while an Ogg file is opened and checked for Vorbis data
 * first, and its stream moves into the decoder. Whatever createDecoder returns should go back
 * through destroyDecoder.
 */
#include "audio/AudioDecoderManager.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "audio/AudioDecoderMp3.h"
#include "audio/AudioDecoderVorbis.h"
#include "audio/AudioDecoderWav.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

namespace ax {

namespace {

constexpr int64_t kVorbisMarkerOffset = 28;
// The marker's offset plus its 8 bytes, 28 + 8; a smaller file cannot hold it.
constexpr int64_t kMinimumOggSize = 36;
// The start of the Vorbis identification header, right after the first Ogg page's header.
constexpr std::array<char, 8> kVorbisMarker{0x01, 'v', 'o', 'r', 'b', 'i', 's', 0x00};

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

bool holdsVorbis(IFileStream& stream)
{
    std::array<char, 8> marker{};
    const bool found = stream.seek(kVorbisMarkerOffset, 0) == kVorbisMarkerOffset &&
                       stream.read(marker.data(), uint32_t(marker.size())) == int(marker.size()) && marker == kVorbisMarker;
    // Rewinds on success and failure alike, because the Vorbis decoder takes over this stream and
    // has to start at its first byte.
    stream.seek(0, 0);
    return found;
}

AudioDecoder* createVorbisDecoder(std::string_view path)
{
    auto stream = FileUtils::getInstance()->openFileStream(path, IFileStream::READ);
    if (!stream || stream->size() < kMinimumOggSize)
        return nullptr;
    if (!holdsVorbis(*stream)) {
        logError("{}Fail create decoder due to codec error in file: {}\n", path);
        return nullptr;
    }
    return new AudioDecoderVorbis(std::move(stream));
}

}

AudioDecoder* AudioDecoderManager::createDecoder(std::string_view path)
{
    // Four characters is the length of the shortest extension tested below.
    if (path.size() < 4)
        return nullptr;
    // A file named .opus passes the same marker check, so it gets a decoder only if it holds
    // Vorbis data.
    if (endsWithNoCase(path, ".ogg") || endsWithNoCase(path, ".opus"))
        return createVorbisDecoder(path);
    if (endsWithNoCase(path, ".mp3"))
        return new AudioDecoderMp3();
    if (endsWithNoCase(path, ".wav"))
        return new AudioDecoderWav();
    return nullptr;
}

void AudioDecoderManager::destroyDecoder(AudioDecoder* decoder)
{
    if (!decoder)
        return;
    decoder->close();
    delete decoder;
}

}
