#pragma once

#include <cstdint>

#include "renderer/commands/RenderCommand.h"

namespace ax {

class GroupCommandManager;

// Draws a render queue of its own in its place; the queue id stays reserved while it lives.
// Only the renderer's pool makes them.
class GroupCommand : public RenderCommand {
public:
    explicit GroupCommand(GroupCommandManager* manager);
    ~GroupCommand() override;
    GroupCommand(const GroupCommand&) = delete;
    GroupCommand& operator=(const GroupCommand&) = delete;

    // Stores the order and takes a queue id again (the same one, released ids go newest first).
    void init(float globalOrder);
    int32_t getRenderQueueID() const { return renderQueueID; }

private:
    GroupCommandManager* manager;
    int32_t renderQueueID;
};

}
