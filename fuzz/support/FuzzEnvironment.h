#pragma once

// Process-wide set-up shared by the fuzz targets. Log lines are formatted as usual (escaping of
// outside text included) and then dropped, so a run is not slowed down by the console; a private
// scratch folder (in memory when /dev/shm is there) holds the files the file-form targets read, the
// settings store and the session key file, and is removed when the run ends.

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
    // A file of the placeholder resource folder the build generates for the fuzz targets.
    static std::string assetPath(std::string_view name);
    // Installs the tests' recording render device once, so that textures can be made and filled.
    static void useRecordingDevice();
    // The game manager, made on the first call over a recording render device, with the placeholder
    // sheets the build generates (icons and interface frames) behind the scratch folder. When the
    // process ends it goes, and then the font atlas cache's atlases, so the leak check finds none.
    GameManager* gameManager();
    // A new game manager in place of the old one, as a new link starts with: no game configuration and no
    // zone yet, so that the next configuration command builds them from its sections.
    GameManager* freshGameManager();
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
    void releaseAtExit();

    std::string scratch;
    GameManager* manager = nullptr;
};

}
