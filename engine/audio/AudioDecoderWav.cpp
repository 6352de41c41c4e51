/*
 * Reads a RIFF WAVE file and hands out its sound bytes as stored, without converting them. A
 * successful open goes through readHeader, which walks the chunks to the format and then to the
 * sound data, and copies the result into the decoder's members. Reading and seeking then work on
 * byte offsets between dataStart and dataEnd, and framesToBytes and bytesToFrames translate
 * between those bytes and frames. Both directions count in whole blocks, so the block size and the
 * frames per block must be set before either is used. Until open succeeds, read returns 0 and seek
 * returns false.
 */
#include "audio/AudioDecoderWav.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace ax {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagAlaw = 6;
constexpr uint16_t kTagMulaw = 7;
constexpr uint16_t kTagImaAdpcm = 17;
constexpr uint16_t kTagExtensible = 0xFFFE;

// 24 bytes up to the sub-format identifier plus its first 12 bytes, which are the tag and the 10
// bytes of kSubFormatTail.
constexpr uint32_t kFormatBytesRead = 36;
// The fields read from each format chunk end with bitsPerSample at bytes 14 and 15.
constexpr uint32_t kFormatBytesNeeded = 16;
constexpr uint32_t kSubFormatOffset = 24;
// Bytes 2 to 11 of the sub-format identifiers of PCM and IEEE float; bytes 0 and 1 hold the plain tag.
constexpr std::array<uint8_t, 10> kSubFormatTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA};
// Per channel, an MS ADPCM block starts with 7 header bytes and an IMA ADPCM block with 4.
constexpr uint32_t kMsAdpcmHeaderBytes = 7;
constexpr uint32_t kImaAdpcmHeaderBytes = 4;

struct ChunkHeader {
    std::array<char, 4> id{};
    uint32_t size = 0;

    // Compares exactly four bytes, so shorter names need their padding, as in "fmt " with its
    // space.
    bool is(const char* name) const { return std::memcmp(id.data(), name, 4) == 0; }
};

uint16_t readU16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint32_t readU32(const uint8_t* bytes)
{
    // Each byte is widened before the shift, so a top byte of 0x80 or more does not land in the
    // sign bit of an int.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

bool readExactly(IFileStream& stream, void* buffer, uint32_t count)
{
    // A short read counts as a failure, just like an error.
    return stream.read(buffer, count) == int(count);
}

bool readChunkHeader(IFileStream& stream, ChunkHeader& header)
{
    uint8_t bytes[8];
    if (!readExactly(stream, bytes, sizeof(bytes)))
        return false;
    std::memcpy(header.id.data(), bytes, 4);
    header.size = readU32(bytes + 4);
    return true;
}

// Chunk bodies of odd size are followed by one pad byte.
bool skipBytes(IFileStream& stream, uint64_t count)
{
    return count == 0 || stream.seek(int64_t(count), 1) >= 0;
}

// On success the stream stands at the first byte of the chunk's body and header holds its size.
// The search goes forward only; chunks passed on the way are not looked at again.
bool skipToChunk(IFileStream& stream, const char* name, ChunkHeader& header)
{
    while (readChunkHeader(stream, header)) {
        if (header.is(name))
            return true;
        // The sum is made in 64 bits, so a size of 0xFFFFFFFF plus its pad byte does not wrap to
        // 0. A chunk of 5 bytes is skipped as 6.
        if (!skipBytes(stream, uint64_t(header.size) + (header.size & 1)))
            return false;
    }
    return false;
}

uint16_t pcmSourceFormat(uint16_t tag, uint16_t bits)
{
    const bool isFloat = tag == kTagFloat;
    switch (bits) {
    case 8:
        return AudioDecoder::UNSIGNED_8;
    case 16:
        return AudioDecoder::SIGNED_16;
    case 24:
        return AudioDecoder::INTEGER_24;
    case 32:
        return isFloat ? AudioDecoder::FLOAT_32 : AudioDecoder::INTEGER_32;
    case 64:
        return isFloat ? AudioDecoder::FLOAT_64 : AudioDecoder::INTEGER_64;
    default:
        // A width without a matching format gives 0, which readFormatChunk refuses.
        return 0;
    }
}

// The plain tag an extensible header stands for, or the extensible tag itself when it is neither PCM nor float.
uint16_t extensibleTag(const uint8_t* subFormat)
{
    const uint16_t tag = readU16(subFormat);
    if ((tag != kTagPcm && tag != kTagFloat) || !std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), subFormat + 2))
        return kTagExtensible;
    return tag;
}

// 0 for a tag this decoder does not play.
uint16_t sourceFormatFor(uint16_t tag, uint16_t bits)
{
    switch (tag) {
    case kTagPcm:
    case kTagFloat:
        return pcmSourceFormat(tag, bits);
    case kTagMsAdpcm:
        return AudioDecoder::MS_ADPCM;
    case kTagAlaw:
        return AudioDecoder::ALAW;
    case kTagMulaw:
        return AudioDecoder::MULAW;
    case kTagImaAdpcm:
        return AudioDecoder::IMA_ADPCM;
    default:
        return 0;
    }
}

// Frames per block; 0 when an ADPCM block cannot hold its channels' headers.
uint32_t samplesPerBlockFor(const AudioDecoderWav::Format& format)
{
    // Divides by the channel count, so readFormatChunk must have refused 0 channels before this
    // runs.
    const uint32_t perChannel = format.blockAlign / format.channelCount;
    // The 7 header bytes carry two samples and each further byte two more: a mono block of 256
    // bytes gives 256 * 2 - 12 = 500 frames, that is 2 + 249 * 2.
    if (format.sourceFormat == AudioDecoder::MS_ADPCM)
        return perChannel < kMsAdpcmHeaderBytes ? 0 : perChannel * 2 - 12;
    // The header carries one sample and each 4 bytes after it carry 8: a mono block of 256 bytes
    // gives 252 / 4 * 8 + 1 = 505 frames.
    if (format.sourceFormat == AudioDecoder::IMA_ADPCM)
        return perChannel < kImaAdpcmHeaderBytes ? 0 : (perChannel - 4) / 4 * 8 + 1;
    return 1;
}

// Expects the stream at the body of the format chunk and, on success, leaves it at the next chunk
// header.
bool readFormatChunk(IFileStream& stream, uint32_t size, AudioDecoderWav::Format& format)
{
    uint8_t bytes[kFormatBytesRead] = {};
    const uint32_t kept = std::min(size, kFormatBytesRead);
    // The size is tested first, so a chunk that is too small is not read at all. With a size of
    // 41, 36 bytes are kept and 6 skipped: the 5 left over and the pad byte.
    if (size < kFormatBytesNeeded || !readExactly(stream, bytes, kept) ||
        !skipBytes(stream, uint64_t(size - kept) + (size & 1))) {
        logError("{}[AudioDecoderWav] The format chunk is cut short\n");
        return false;
    }
    uint16_t tag = readU16(bytes);
    format.channelCount = readU16(bytes + 2);
    format.sampleRate = readU32(bytes + 4);
    format.blockAlign = readU16(bytes + 12);
    format.bitsPerSample = readU16(bytes + 14);
    // An extensible chunk too short to hold the whole identifier keeps its tag, which
    // sourceFormatFor then turns into 0.
    if (tag == kTagExtensible && kept == kFormatBytesRead)
        tag = extensibleTag(bytes + kSubFormatOffset);
    format.sourceFormat = sourceFormatFor(tag, format.bitsPerSample);
    if (format.sourceFormat == 0) {
        logWarn("{}The wav format {} doesn't supported currently!\n", tag);
        return false;
    }
    // Must come before samplesPerBlockFor, which divides by the channel count.
    if (format.channelCount == 0 || format.sampleRate == 0 || format.blockAlign == 0) {
        logError("{}[AudioDecoderWav] Refused: {} channels, {} Hz, block align {}\n", format.channelCount,
                 format.sampleRate, format.blockAlign);
        return false;
    }
    format.samplesPerBlock = samplesPerBlockFor(format);
    if (format.samplesPerBlock == 0) {
        logError("{}[AudioDecoderWav] Refused: an ADPCM block of {} bytes is too small for {} channels\n",
                 format.blockAlign, format.channelCount);
        return false;
    }
    return true;
}

}

AudioDecoderWav::~AudioDecoderWav()
{
    close();
}

bool AudioDecoderWav::readHeader(IFileStream& stream, Format& format)
{
    uint8_t riff[12];
    if (stream.seek(0, 0) != 0 || !readExactly(stream, riff, sizeof(riff)) || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    ChunkHeader header;
    // The format chunk has to come before the sound data, because the second search starts where
    // this one ended.
    if (!skipToChunk(stream, "fmt ", header) || !readFormatChunk(stream, header.size, format))
        return false;
    if (!skipToChunk(stream, "data", header))
        return false;
    format.dataStart = stream.tell();
    const int64_t available = std::max<int64_t>(stream.size() - format.dataStart, 0);
    // A header that claims 1000 bytes when 600 follow the data start gives 600, so a truncated
    // file gets a matching length.
    format.dataSize = uint32_t(std::min<int64_t>(header.size, available));
    return true;
}

bool AudioDecoderWav::open(std::string_view path)
{
    // Lets one decoder be opened again for another file; the old stream is gone even when the new
    // open fails.
    close();
    stream = FileUtils::getInstance()->openFileStream(path, IFileStream::READ);
    Format format;
    if (!stream || !readHeader(*stream, format)) {
        stream.reset();
        return false;
    }
    sampleRate = format.sampleRate;
    channelCount = format.channelCount;
    sourceFormat = format.sourceFormat;
    bytesPerBlock = format.blockAlign;
    samplesPerBlock = format.samplesPerBlock;
    dataStart = format.dataStart;
    dataEnd = format.dataStart + format.dataSize;
    // Depends on bytesPerBlock and samplesPerBlock, which are assigned just above.
    totalFrames = bytesToFrames(format.dataSize);
    opened = true;
    return true;
}

void AudioDecoderWav::close()
{
    stream.reset();
    opened = false;
}

uint32_t AudioDecoderWav::read(uint32_t frames, char* buffer)
{
    if (!opened)
        return 0;
    // Chunks after the sound data are not sound.
    const int64_t position = stream->tell();
    // The position comes from the stream itself, so a seek needs no counter of its own kept in
    // step.
    const int64_t left = std::max<int64_t>(dataEnd - position, 0);
    // The request is rounded down to whole blocks: with 505 frames per block, asking for 1000
    // reads one block and returns 505. Asking for fewer frames than one block holds reads nothing.
    const uint32_t wanted = uint32_t(std::min<int64_t>(framesToBytes(frames), left));
    const int got = wanted ? stream->read(buffer, wanted) : 0;
    return got > 0 ? bytesToFrames(uint32_t(got)) : 0;
}

bool AudioDecoderWav::seek(uint32_t frame)
{
    if (!opened || frame > totalFrames)
        return false;
    // A frame inside an ADPCM block leads to the start of that block: with 505 frames per block,
    // frame 1200 goes to block 2, which begins at frame 1010.
    const int64_t offset = int64_t(framesToBytes(frame));
    const int64_t position = stream->seek(dataStart + offset, 0);
    // A failed seek reports a position before the data start; it becomes -1, which cannot equal an
    // offset.
    const int64_t reached = position < dataStart ? -1 : position - dataStart;
    return reached == offset;
}

uint64_t AudioDecoderWav::framesToBytes(uint32_t frames) const
{
    const uint32_t blocks = samplesPerBlock != 1 ? frames / samplesPerBlock : frames;
    return uint64_t(blocks) * bytesPerBlock;
}

uint32_t AudioDecoderWav::bytesToFrames(uint64_t bytes) const
{
    // Keeps the division below from failing while no block size is known.
    if (bytesPerBlock == 0)
        return 0;
    // The product is 64-bit and then capped, since nearly 4 GB of mono IMA ADPCM in 256-byte
    // blocks comes to about 8.4 billion frames.
    return uint32_t(std::min<uint64_t>(samplesPerBlock * (bytes / bytesPerBlock), UINT32_MAX));
}

}
