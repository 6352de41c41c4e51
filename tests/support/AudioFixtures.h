#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ax::test {

class TempDirectory;

// Sound files made with sox, oggenc and lame, and sox's own decode of them to compare with.
struct Tone {
    uint32_t rate = 44100;
    uint32_t channels = 1;
    double seconds = 1.0;
    double frequency = 440.0;
};

// Runs /usr/bin/<tool>; true when it exits with 0.
bool runTool(const std::string& tool, const std::vector<std::string>& arguments);
// A WAV of a sine tone, signed 16-bit unless the output arguments name the encoding and width.
std::string makeToneWav(const TempDirectory& dir, const std::string& name, const Tone& tone,
                        const std::vector<std::string>& outputArguments = {});
std::string encodeOgg(const TempDirectory& dir, const std::string& wavPath, const std::string& name);
std::string encodeMp3(const TempDirectory& dir, const std::string& wavPath, const std::string& name);
// The file decoded by sox to interleaved signed 16-bit samples.
std::vector<int16_t> decodeWithSox(const std::string& path);
// The file's samples through sox in their own encoding, as raw bytes.
std::string rawWithSox(const std::string& path);
std::string readWholeFile(const std::string& path);
// A plain WAV of the given sample bytes (format tag 1 for integers, 3 for float).
void writeWav(const std::string& path, uint32_t rate, uint32_t channels, uint16_t tag, uint16_t bits, const std::string& samples);
std::string floatSamples(const std::vector<float>& samples);
// A capture of OpenAL Soft's wave writer (float or 16-bit), as interleaved floats.
struct Capture {
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<float> samples;
};
Capture readCapture(const std::string& path);
// The strongest frequency in 1 Hz steps between low and high, of the first channel.
double dominantFrequency(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, double low, double high);
double dominantFrequency(const float* samples, size_t frames, uint32_t channels, uint32_t rate, double low, double high);

}
