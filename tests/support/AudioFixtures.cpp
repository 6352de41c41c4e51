#include "support/AudioFixtures.h"

#include <cmath>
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
    return runChildProcess("/usr/bin/" + tool, arguments, std::filesystem::temp_directory_path(), {}) == 0;
}

std::string makeToneWav(const TempDirectory& dir, const std::string& name, const Tone& tone,
                        const std::vector<std::string>& outputArguments)
{
    const std::string path = dir / name;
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
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<int16_t> decodeWithSox(const std::string& path)
{
    const std::string raw = temporaryRawPath(path);
    if (!runTool("sox", {"-q", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw}))
        return {};
    const std::string bytes = readWholeFile(raw);
    std::filesystem::remove(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return samples;
}

std::string rawWithSox(const std::string& path)
{
    const std::string raw = temporaryRawPath(path);
    if (!runTool("sox", {"-q", path, "-t", "raw", raw}))
        return {};
    std::string bytes = readWholeFile(raw);
    std::filesystem::remove(raw);
    return bytes;
}

double dominantFrequency(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, double low, double high)
{
    const size_t frames = samples.size() / channels;
    double best = 0.0;
    double bestPower = -1.0;
    for (double frequency = low; frequency <= high; frequency += 1.0) {
        // Goertzel: one bin's power without a whole transform.
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
        double previous = 0.0;
        double beforePrevious = 0.0;
        for (size_t i = 0; i < frames; ++i) {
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
