#pragma once

#include <functional>

#include "base/Object.h"
#include "renderer/commands/RenderCommand.h"

namespace ax {

// Runs a function when the render pass reaches it. Only the renderer's pool makes them.
class CallbackCommand : public RenderCommand {
public:
    CallbackCommand() : RenderCommand(Type::CALLBACK_COMMAND) {}
    ~CallbackCommand() override { releaseKept(); }

    void execute()
    {
        if (func)
            func();
    }

    // Retains the object until the renderer lets go of the command, whether it ran or not, so that a
    // function capturing only a plain pointer stays small enough to be stored without an allocation.
    void keepAlive(Object* object)
    {
        if (object)
            object->retain();
        releaseKept();
        kept = object;
    }

    void releaseKept()
    {
        Object* object = kept;
        kept = nullptr;
        if (object)
            object->release();
    }

    std::function<void()> func;

private:
    Object* kept = nullptr;
};

}
