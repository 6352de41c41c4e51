/*
 * Decodes MP3 through an mpg123 handle that pulls its bytes from an engine stream by way of two
 * callbacks. open builds the handle, fixes the output layout and measures the length; read and
 * seek then work on that handle and do nothing until open has succeeded. The handle keeps a bare
 * pointer to the stream, so the handle is always freed before the stream.
 */
#include "audio/AudioDecoderMp3.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <mpg123.h>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace ax {

namespace {

mpg123_ssize_t readStream(void* source, void* buffer, size_t count)
{
    // Capped so that the byte count also fits a signed 32-bit result; mpg123 accepts a short read.
    const size_t wanted = std::min<size_t>(count, std::numeric_limits<int32_t>::max());
    return static_cast<IFileStream*>(source)->read(buffer, uint32_t(wanted));
}

off_t seekStream(void* source, off_t offset, int origin)
{
    const int64_t position = static_cast<IFileStream*>(source)->seek(offset, origin);
    return position < 0 ? -1 : off_t(position);
}

}

AudioDecoderMp3::~AudioDecoderMp3()
{
    close();
}

bool AudioDecoderMp3::open(std::string_view path)
{
    // Drops a file opened earlier, so the decoder can be reused for another path.
    close();
    stream = FileUtils::getInstance()->openFileStream(path, IFileStream::READ);
    if (!stream) {
        log(LogLevel::Error, "{}Trouble with minimp3(1): {}\n\n", std::strerror(errno));
        return false;
    }
    if (!openDecoder()) {
        // openDecoder can fail after the handle exists, and close is not called on this path, so
        // the partial handle is freed here.
        freeDecoder();
        stream.reset();
        return false;
    }
    opened = true;
    return true;
}

bool AudioDecoderMp3::openDecoder()
{
    int error = MPG123_OK;
    handle = mpg123_new(nullptr, &error);
    if (!handle)
        return false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Only 16-bit output, at the file's own rate and channel count.
    mpg123_format_none(handle);
    if (mpg123_format2(handle, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return false;
    if (mpg123_replace_reader_handle(handle, readStream, seekStream, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, stream.get()) != MPG123_OK)
        return false;
    // Scanning the whole file gives the exact length even without a header that states it.
    if (mpg123_scan(handle) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
        return false;
    // Later frames of another layout would not fit the buffers sized for this one.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, encoding);
    const off_t length = mpg123_length(handle);
    sampleRate = uint32_t(rate);
    channelCount = uint32_t(channels);
    sourceFormat = SIGNED_16;
    // Two bytes for each channel's 16-bit sample: 4 for stereo.
    bytesPerBlock = channelCount * 2;
    // A negative length, mpg123's error result, becomes 0 frames.
    totalFrames = uint32_t(std::clamp<off_t>(length, 0, std::numeric_limits<uint32_t>::max()));
    return true;
}

void AudioDecoderMp3::freeDecoder()
{
    if (!handle)
        return;
    mpg123_close(handle);
    mpg123_delete(handle);
    handle = nullptr;
}

void AudioDecoderMp3::close()
{
    freeDecoder();
    stream.reset();
    opened = false;
}

uint32_t AudioDecoderMp3::read(uint32_t frames, char* buffer)
{
    if (!opened)
        return 0;
    const size_t wanted = size_t(frames) * bytesPerBlock;
    size_t done = 0;
    while (done < wanted) {
        size_t got = 0;
        const int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(buffer) + done, wanted - done, &got);
        // Counted before the result is examined, because the call that reports the end or a new
        // format may also have delivered bytes.
        done += got;
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result != MPG123_OK || got == 0)
            break;
    }
    // Whole frames only: 10 bytes of stereo count as 2 frames. openDecoder refuses a file without
    // channels, so the divisor is not zero.
    return uint32_t(done / bytesPerBlock);
}

bool AudioDecoderMp3::seek(uint32_t frame)
{
    return opened && mpg123_seek(handle, off_t(frame), SEEK_SET) >= 0;
}

}
