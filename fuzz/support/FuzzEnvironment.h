#pragma once

// Process-wide set-up shared by the fuzz targets. Log lines are formatted as usual (escaping of
// outside text included) and then dropped, so a run is not slowed down by the console; a private
// scratch folder (in memory when /dev/shm is there) holds the files the file-form targets read and is removed when the run ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvor {
class GameManager;
}

namespace kelvor::fuzz {

class FuzzEnvironment {
public:
    // Longest input a target takes; longer ones are skipped, so every run stays within a second.
    static constexpr size_t kMaxInputBytes = size_t(4) << 20;

    // Sets the environment up on the first call.
    static FuzzEnvironment& get();

    const std::string& scratchPath() const { return scratch; }
    // Installs the tests' recording render device once, so that textures can be made and filled.
    static void useRecordingDevice();
    // The game manager, made on the first call over a recording render device with one-frame essential
    // sheets written to the scratch folder.
    GameManager* gameManager();
    // Keeps the reads behind a digest from being optimised away.
    static void keep(size_t digest);
    // For sums of numbers a file gave: they may be huge, NaN or infinite, which no integer can hold.
    static void keep(float sum);

    // Replaces scratch/name with the bytes and returns the file's full path.
    std::string writeFile(std::string_view name, const uint8_t* data, size_t size) const;

    FuzzEnvironment(const FuzzEnvironment&) = delete;
    FuzzEnvironment& operator=(const FuzzEnvironment&) = delete;

private:
    FuzzEnvironment();
    ~FuzzEnvironment();

    std::string scratch;
};

}
