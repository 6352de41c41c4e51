/*
 * Gives sprite tests a renderer that runs against a recording device, along with textures whose
 * lifetime the fixture manages.
 */
#pragma once

#include <memory>
#include <vector>

#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"

namespace ax::test {

// A director, a recording GPU device and a renderer of our own, and textures of chosen sizes.
class SpriteFixture : public SceneGraphFixture {
protected:
    // The device has to exist before the renderer is initialised, since the renderer works on it.
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        device = std::make_unique<RecordingDeviceScope>();
        renderer = std::make_unique<Renderer>();
        renderer->init();
        gpu = device->driver->commandBuffer;
        gpu->recordEvents = false;
    }

    // Autoreleased sprites go first, while the renderer and the textures they use still exist. The
    // device goes last, after everything created from it.
    void TearDown() override
    {
        drainAutoreleased();
        renderer.reset();
        for (Texture2D* t : textures)
            t->release();
        SceneGraphFixture::TearDown();
        // Their programs came from this test's device.
        ProgramStateRegistry::destroyInstance();
        ProgramManager::destroyInstance();
        device.reset();
    }

    // The fixture keeps the only reference it creates and releases it in TearDown(), so tests must
    // not release the result. The pixels are opaque white, for which straight and premultiplied
    // data are identical.
    Texture2D* makeTexture(int32_t width, int32_t height, bool premultiplied = false)
    {
        auto* made = new Texture2D();
        const std::vector<uint8_t> pixels(size_t(width * height * 4), 0xFF);
        made->initWithData(pixels.data(), int64_t(pixels.size()), backend::PixelFormat::RGBA8,
                           backend::PixelFormat::RGBA8, width, height, premultiplied);
        textures.push_back(made);
        return made;
    }

    std::unique_ptr<RecordingDeviceScope> device;
    std::unique_ptr<Renderer> renderer;
    RecordingCommandBuffer* gpu = nullptr;
    std::vector<Texture2D*> textures;
};

}
