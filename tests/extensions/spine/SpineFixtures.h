#pragma once

#include <memory>
#include <string>
#include <vector>

#include "spine/runtime/Atlas.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/TextureLoader.h"

namespace spine::test {

// Hands out a distinct fake texture per page and records every load and unload.
class RecordingTextureLoader : public TextureLoader {
public:
    void load(AtlasPage& page, const std::string& path) override;
    void unload(void* texture) override;

    std::vector<std::string> loadedPaths;
    std::vector<void*> unloaded;

private:
    std::vector<std::unique_ptr<int>> textures;
};

std::string fixturePath(const std::string& name);
std::string readFixture(const std::string& name);

// The human fixture over its atlas (pages get no textures); the atlas outlives the data.
struct HumanFixture {
    HumanFixture(float scale = 1);

    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
};

}
