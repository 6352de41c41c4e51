#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/ProgramManager.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "support/RecordingDevice.h"
#include "support/SceneGraphFixture.h"

namespace ax::test {

// A director with a window-less view over the recording GPU device, so that nodes can be drawn
// through the real renderer and what reached the device be read back.
class NodeRenderFixture : public SceneGraphFixture {
protected:
    void SetUp() override
    {
        SceneGraphFixture::SetUp();
        device = std::make_unique<RecordingDeviceScope>();
        FileUtils::getInstance()->addSearchPath(KELVOR_CONTENT_DIR "shaders", false);
        installView(Director::Projection::_2D, 200.0f, 100.0f);
        renderer = director->getRenderer();
        gpu = device->driver->commandBuffer;
        gpu->recordEvents = false;
    }
    void TearDown() override
    {
        drainAutoreleased();
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        SceneGraphFixture::TearDown();
        device.reset();
    }

    // From now on the device makes no program; programs made before are forgotten by the manager.
    void refusePrograms()
    {
        device->driver->refusePrograms = true;
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
    }

    size_t linesContaining(std::string_view fragment) const
    {
        size_t count = 0;
        for (const std::string& text : capture.texts())
            count += text.find(fragment) != std::string::npos;
        return count;
    }

    // The node's commands as one frame would draw them.
    void renderNode(Node* node)
    {
        gpu->clearRecords();
        node->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
    }

    std::unique_ptr<RecordingDeviceScope> device;
    Renderer* renderer = nullptr;
    RecordingCommandBuffer* gpu = nullptr;
};

}
