/*
 * Loads the fixture files and builds the atlas and skeleton data that the tests share.
 */
#include "SpineFixtures.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "spine/runtime/AtlasAttachmentLoader.h"
#include "spine/runtime/SkeletonJson.h"

namespace spine::test {

void RecordingTextureLoader::load(AtlasPage& page, const std::string& path)
{
    loadedPaths.push_back(path);
    // Each page gets its own heap int, whose address stays the same when the vector grows, so
    // earlier page.texture pointers remain valid.
    textures.push_back(std::make_unique<int>(static_cast<int>(textures.size())));
    page.texture = textures.back().get();
}

void RecordingTextureLoader::unload(void* texture)
{
    unloaded.push_back(texture);
}

std::string fixturePath(const std::string& name)
{
    return std::string(SPINE_FIXTURE_DIR) + name;
}

std::string readFixture(const std::string& name)
{
    std::ifstream file(fixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

HumanFixture::HumanFixture(float scale)
{
    atlas.reset(Atlas::create(readFixture("characters.atlas"), "", nullptr, false));
    AtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    json.setScale(scale);
    data.reset(json.readSkeletonData(readFixture("human.json")));
    // EXPECT rather than ASSERT, which returns from the function and can't be used in a
    // constructor; after a failure data is null.
    EXPECT_TRUE(data) << json.getError();
}

}
