/*
 * Makes, writes, reads and measures sound data for tests. Tones come from sox and are encoded by
 * oggenc or lame, each run as a child process; a tool that fails shows up as an empty path or an
 * empty result. WAV files can also be built byte by byte and captures read back by walking their
 * chunks. The frequency search then tells which tone some decoded samples contain.
 */
#include "support/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/TempDirectory.h"

namespace ax::test {

namespace {

std::string temporaryRawPath(const std::string& path)
{
    return path + ".sox.raw";
}

}

bool runTool(const std::string& tool, const std::vector<std::string>& arguments)
{
    // Tools are taken from /usr/bin only, and an exit status of 0 counts as success. The child is
    // given the temporary directory to work in, so callers should pass full paths.
    return runChildProcess("/usr/bin/" + tool, arguments, std::filesystem::temp_directory_path(), {}) == 0;
}

std::string makeToneWav(const TempDirectory& dir, const std::string& name, const Tone& tone,
                        const std::vector<std::string>& outputArguments)
{
    const std::string path = dir / name;
    // sox ties options to the file name that follows them. The -n stands for an empty input, so
    // the rate, channels and encoding after it describe the output, and the words after the path
    // are the effects.
    std::vector<std::string> arguments{"-q", "-n", "-r", std::to_string(tone.rate), "-c", std::to_string(tone.channels)};
    // sox's synthesiser works in 32 bits, which a plain output would keep.
    static const std::vector<std::string> kSigned16{"-e", "signed-integer", "-b", "16"};
    const std::vector<std::string>& encoding = outputArguments.empty() ? kSigned16 : outputArguments;
    arguments.insert(arguments.end(), encoding.begin(), encoding.end());
    for (const char* word : {"-t", "wav"})
        arguments.emplace_back(word);
    arguments.push_back(path);
    for (const std::string& word : {std::string("synth"), std::to_string(tone.seconds), std::string("sine"),
                                    std::to_string(tone.frequency), std::string("vol"), std::string("0.5")})
        arguments.push_back(word);
    return runTool("sox", arguments) ? path : std::string();
}

std::string encodeOgg(const TempDirectory& dir, const std::string& wavPath, const std::string& name)
{
    const std::string path = dir / name;
    return runTool("oggenc", {"-Q", "-q", "4", "-o", path, wavPath}) ? path : std::string();
}

std::string encodeMp3(const TempDirectory& dir, const std::string& wavPath, const std::string& name)
{
    const std::string path = dir / name;
    return runTool("lame", {"--quiet", "-b", "128", wavPath, path}) ? path : std::string();
}

std::string readWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

namespace {

// Puts the lowest byte first whatever the host's order: 0x1234 in 2 bytes is written as 34, then
// 12.
void appendLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

uint32_t littleEndian(const std::string& bytes, size_t offset, int count)
{
    uint32_t value = 0;
    // Starts at the highest byte, which is stored last, so each shift makes room for the next
    // lower one.
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[offset + size_t(i)]);
    return value;
}

}

void writeWav(const std::string& path, uint32_t rate, uint32_t channels, uint16_t tag, uint16_t bits, const std::string& samples)
{
    // Bytes in one frame across all channels: stereo at 32 bits gives 2 * 32 / 8 = 8.
    const uint32_t blockAlign = channels * bits / 8;
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    appendLittleEndian(out, uint32_t(36 + samples.size()), 4);
    out += "WAVEfmt ";
    appendLittleEndian(out, 16, 4);
    appendLittleEndian(out, tag, 2);
    appendLittleEndian(out, channels, 2);
    appendLittleEndian(out, rate, 4);
    appendLittleEndian(out, rate * blockAlign, 4);
    appendLittleEndian(out, blockAlign, 2);
    appendLittleEndian(out, bits, 2);
    out += "data";
    appendLittleEndian(out, uint32_t(samples.size()), 4);
    out += samples;
    std::ofstream(path, std::ios::binary) << out;
}

std::string floatSamples(const std::vector<float>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
}

Capture readCapture(const std::string& path)
{
    const std::string bytes = readWholeFile(path);
    Capture capture;
    // Skips RIFF, the file size and WAVE, 12 bytes in all, to reach the first chunk.
    size_t offset = 12;
    uint32_t tag = 0, bits = 0;
    while (offset + 8 <= bytes.size()) {
        const std::string id = bytes.substr(offset, 4);
        const uint32_t size = littleEndian(bytes, offset + 4, 4);
        const size_t body = offset + 8;
        if (id == "fmt ") {
            tag = littleEndian(bytes, body, 2);
            capture.channels = littleEndian(bytes, body + 2, 2);
            capture.rate = littleEndian(bytes, body + 4, 4);
            bits = littleEndian(bytes, body + 14, 2);
            // The extensible header names the plain format in its sub-format's first two bytes.
            if (tag == 0xFFFE && size >= 40)
                tag = littleEndian(bytes, body + 24, 2);
        } else if (id == "data") {
            // The writer may not have patched the size of a capture that was not closed.
            const size_t end = std::min(bytes.size(), size ? body + size : bytes.size());
            // The step is one sample, not one frame, so channels stay interleaved, and a sample
            // cut off at the end is left out. The width comes from the format chunk, which
            // therefore has to come before the data.
            for (size_t at = body; at + bits / 8 <= end; at += bits / 8) {
                if (tag == 3 && bits == 32) {
                    float value;
                    std::memcpy(&value, bytes.data() + at, 4);
                    capture.samples.push_back(value);
                } else if (bits == 16) {
                    // Dividing by 32768 maps 16384 to 0.5 and -32768 to exactly -1.
                    capture.samples.push_back(float(int16_t(littleEndian(bytes, at, 2))) / 32768.0f);
                }
            }
            break;
        }
        // Chunks start at even offsets: one of 5 bytes is followed by a padding byte, so the next
        // begins 8 + 5 + 1 = 14 further on.
        offset = body + size + (size & 1);
    }
    return capture;
}

std::vector<int16_t> decodeWithSox(const std::string& path)
{
    const std::string raw = temporaryRawPath(path);
    if (!runTool("sox", {"-q", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw}))
        return {};
    const std::string bytes = readWholeFile(raw);
    std::filesystem::remove(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    // The casts to uint8_t stop a negative char from spreading its sign into the other byte. Bytes
    // 00 80 give 0x8000, which is -32768.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return samples;
}

std::string rawWithSox(const std::string& path)
{
    const std::string raw = temporaryRawPath(path);
    // No encoding is asked for, so the choice is left to sox and the bytes are returned as they
    // come, unlike the fixed 16-bit form of decodeWithSox.
    if (!runTool("sox", {"-q", path, "-t", "raw", raw}))
        return {};
    std::string bytes = readWholeFile(raw);
    std::filesystem::remove(raw);
    return bytes;
}

double dominantFrequency(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, double low, double high)
{
    // The values are not scaled down to 1, which does no harm: only the strongest frequency is
    // wanted, and a common factor does not change which one wins.
    std::vector<float> values(samples.begin(), samples.end());
    return dominantFrequency(values.data(), values.size() / channels, channels, rate, low, high);
}

double dominantFrequency(const float* samples, size_t frames, uint32_t channels, uint32_t rate, double low, double high)
{
    double best = 0.0;
    // Starting below zero lets the first frequency win even on silence, so silent input returns
    // low. If low is above high the loop does not run and the result is 0.
    double bestPower = -1.0;
    for (double frequency = low; frequency <= high; frequency += 1.0) {
        // Goertzel: one bin's power without a whole transform.
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
        double previous = 0.0;
        double beforePrevious = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            // Only the first channel is measured, as the index jumps a whole frame each time. The
            // search goes in steps of 1 Hz, so the answer is no finer than that, and a tie keeps
            // the lower frequency.
            const double current = samples[i * channels] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

}
