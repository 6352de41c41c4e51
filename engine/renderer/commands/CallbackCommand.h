#pragma once

#include <functional>

#include "renderer/commands/RenderCommand.h"

namespace ax {

// Runs a function when the render pass reaches it. Only the renderer's pool makes them.
class CallbackCommand : public RenderCommand {
public:
    CallbackCommand() : RenderCommand(Type::CALLBACK_COMMAND) {}

    void execute()
    {
        if (func)
            func();
    }

    std::function<void()> func;
};

}
