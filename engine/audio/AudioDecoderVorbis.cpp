/*
 * Decodes Ogg Vorbis to 16-bit PCM through vorbisfile, which reads an engine stream by way of four
 * callbacks. The stream comes from the constructor or from open, and both routes end in
 * openStream, which fills in the format fields and sets opened. That flag guards read, seek and
 * close, so the library's state is touched only after a successful open.
 */
#include "audio/AudioDecoderVorbis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace ax {

namespace {

size_t readStream(void* buffer, size_t size, size_t count, void* source)
{
    // A zero item size would divide by zero below.
    if (size == 0)
        return 0;
    const size_t wanted = std::min<size_t>(size * count, std::numeric_limits<int32_t>::max());
    const int got = static_cast<IFileStream*>(source)->read(buffer, uint32_t(wanted));
    // Reports whole items rather than bytes, as fread does.
    return got > 0 ? size_t(got) / size : 0;
}

int seekStream(void* source, ogg_int64_t offset, int origin)
{
    return static_cast<IFileStream*>(source)->seek(offset, origin) < 0 ? -1 : 0;
}

// The decoder owns the stream and frees it after clearing the library's state.
int closeStream(void*)
{
    return 0;
}

long tellStream(void* source)
{
    return long(static_cast<IFileStream*>(source)->tell());
}

constexpr ov_callbacks kStreamCallbacks{readStream, seekStream, closeStream, tellStream};

}

AudioDecoderVorbis::AudioDecoderVorbis(std::unique_ptr<IFileStream> stream)
{
    openStream(std::move(stream));
}

AudioDecoderVorbis::~AudioDecoderVorbis()
{
    close();
}

bool AudioDecoderVorbis::open(std::string_view path)
{
    // A stream given to the constructor is already open, so the path is ignored.
    if (opened)
        return true;
    auto newStream = FileUtils::getInstance()->openFileStream(path, IFileStream::READ);
    if (!newStream) {
        log(LogLevel::Error, "{}Trouble with ogg(1): {}\n\n", std::strerror(errno));
        return false;
    }
    return openStream(std::move(newStream));
}

bool AudioDecoderVorbis::openStream(std::unique_ptr<IFileStream> newStream)
{
    // On failure newStream still owns the file and frees it on return, leaving the members
    // unchanged.
    if (!newStream || ov_open_callbacks(newStream.get(), &file, nullptr, 0, kStreamCallbacks) != 0)
        return false;
    stream = std::move(newStream);
    const vorbis_info* info = ov_info(&file, -1);
    sampleRate = uint32_t(info->rate);
    channelCount = uint32_t(info->channels);
    bytesPerBlock = channelCount * 2;
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    totalFrames = uint32_t(std::clamp<ogg_int64_t>(total, 0, std::numeric_limits<uint32_t>::max()));
    opened = true;
    return true;
}

void AudioDecoderVorbis::close()
{
    if (!opened)
        return;
    // Clears the library's state while the stream it points to still exists.
    ov_clear(&file);
    stream.reset();
    opened = false;
}

uint32_t AudioDecoderVorbis::read(uint32_t frames, char* buffer)
{
    if (!opened || bytesPerBlock == 0)
        return 0;
    // The library takes the size as an int. For stereo, 2147483647 / 4 allows 536870911 frames, so
    // the product below cannot overflow.
    const uint32_t maxFrames = uint32_t(std::numeric_limits<int>::max()) / bytesPerBlock;
    const int wanted = int(std::min(frames, maxFrames) * bytesPerBlock);
    int bitstream = 0;
    // Asks for little-endian, 2-byte, signed samples. One call may return fewer frames than
    // requested, so callers that need them all must loop.
    const long got = ov_read(&file, buffer, wanted, 0, 2, 1, &bitstream);
    return got > 0 ? uint32_t(got) / bytesPerBlock : 0;
}

bool AudioDecoderVorbis::seek(uint32_t frame)
{
    return opened && ov_pcm_seek(&file, ogg_int64_t(frame)) == 0;
}

}
