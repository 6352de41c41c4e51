/*
 * Provides a small skeleton and its atlas as text, and runs node tests on a recording device
 * instead of a GPU. SetUp builds from the bottom up: device, scene graph and view, atlas, page
 * texture, then the skeleton data read through the atlas. TearDown undoes this in the opposite
 * direction, with the device last. The atlas is made without a texture loader, so the fixture
 * creates the page texture and owns it.
 */
#include "SkeletonNodeFixture.h"

#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Texture2D.h"
#include "spine/EngineAtlasAttachmentLoader.h"
#include "spine/SkeletonBatch.h"
#include "spine/SkeletonTwoColorBatch.h"
#include "spine/runtime/SkeletonJson.h"

namespace spine::test {

std::string nodeSkeletonJson()
{
    // Slots draw in the order listed, so "clip" has to stand before "clipped". A region's x and y
    // are its centre: "clipped" spans 28..52 across, of which the clip keeps 40..52.
    return R"({
  "skeleton": { "spine": "4.2.0", "width": 64, "height": 64 },
  "bones": [
    { "name": "root" },
    { "name": "arm", "parent": "root", "length": 10 }
  ],
  "slots": [
    { "name": "red", "bone": "arm", "attachment": "square", "color": "ff0000ff" },
    { "name": "half", "bone": "root", "attachment": "square", "color": "00ff0080" },
    { "name": "mesh", "bone": "root", "attachment": "tri", "color": "ffff00ff" },
    { "name": "clip", "bone": "root", "attachment": "clip" },
    { "name": "clipped", "bone": "root", "attachment": "square" }
  ],
  "skins": [
    {
      "name": "default",
      "attachments": {
        "red": { "square": { "path": "white", "x": 12, "y": 12, "width": 16, "height": 16 } },
        "half": { "square": { "path": "white", "x": 32, "y": 12, "width": 16, "height": 16 } },
        "mesh": { "tri": { "type": "mesh", "path": "white", "uvs": [ 0, 0, 1, 0, 0, 1 ], "triangles": [ 0, 1, 2 ],
                           "vertices": [ 4, 36, 20, 36, 4, 52 ], "hull": 3, "width": 4, "height": 4 } },
        "clip": { "clip": { "type": "clipping", "end": "clipped", "vertexCount": 4,
                            "vertices": [ 40, 32, 64, 32, 64, 56, 40, 56 ] } },
        "clipped": { "square": { "path": "white", "x": 40, "y": 44, "width": 24, "height": 24 } }
      }
    },
    {
      "name": "alt",
      "attachments": {
        "red": { "square": { "path": "white", "x": 12, "y": 12, "width": 16, "height": 16, "color": "0000ffff" } }
      }
    }
  ],
  "events": { "step": {} },
  "animations": {
    "walk": {
      "bones": { "arm": { "rotate": [ { "value": 0 }, { "time": 1, "value": 90 } ] } },
      "events": [ { "time": 0.5, "name": "step" } ]
    },
    "run": { "bones": { "arm": { "rotate": [ { "value": 30 } ] } } }
  }
})";
}

std::string nodeAtlasText()
{
    // The region name has to match the "path" of the attachments in the JSON.
    return "white.png\nsize: 4, 4\nfilter: Nearest, Nearest\nwhite\n  bounds: 0, 0, 4, 4\n";
}

void SkeletonNodeTest::SetUp()
{
    device = std::make_unique<ax::test::RecordingDeviceScope>();
    SceneGraphFixture::SetUp();
    installView(ax::Director::Projection::_2D, 64, 64);
    atlas.reset(Atlas::create(nodeAtlasText(), "", nullptr, false));
    ASSERT_TRUE(atlas);
    // Needs the atlas, since it writes into the atlas's first page.
    usePageTexture(true);
    EngineAtlasAttachmentLoader loader(atlas.get());
    SkeletonJson json(&loader);
    data.reset(json.readSkeletonData(nodeSkeletonJson()));
    ASSERT_TRUE(data) << json.getError();
}

void SkeletonNodeTest::usePageTexture(bool premultiplied)
{
    // Empty on the first call only; a later call replaces the texture and gives up the fixture's
    // reference to the old one.
    if (pageTexture)
        pageTexture->release();
    const uint8_t white[4 * 4 * 4] = {};
    pageTexture = new ax::Texture2D();
    // The premultiplied flag decides which blend function the slots are drawn with.
    pageTexture->initWithData(white, sizeof(white), ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::RGBA8, 4,
                              4, premultiplied);
    atlas->getPages()[0]->texture = pageTexture;
}

void SkeletonNodeTest::TearDown()
{
    // Autoreleased nodes have to go while the skeleton data they use still exists.
    drainAutoreleased();
    SkeletonBatch::destroyInstance();
    SkeletonTwoColorBatch::destroyInstance();
    data.reset();
    atlas.reset();
    if (pageTexture)
        pageTexture->release();
    // A test may call SetUp again on this same object, and usePageTexture would then release a
    // stale pointer.
    pageTexture = nullptr;
    SceneGraphFixture::TearDown();
    // The program caches go while the device still exists.
    ax::ProgramManager::destroyInstance();
    ax::ProgramStateRegistry::destroyInstance();
    device.reset();
}

}
