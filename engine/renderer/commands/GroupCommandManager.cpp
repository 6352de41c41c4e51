/*
 * Keeps released ids on a stack and asks the renderer for another queue only when that stack is
 * empty, which bounds the queue count.
 */
#include "renderer/commands/GroupCommandManager.h"

#include "renderer/Renderer.h"

namespace ax {

int32_t GroupCommandManager::getGroupID()
{
    int32_t id;
    if (unusedIDs.empty()) {
        id = renderer->createRenderQueue();
    } else {
        id = unusedIDs.back();
        unusedIDs.pop_back();
    }
    groupMapping[id] = true;
    return id;
}

void GroupCommandManager::releaseGroupID(int32_t id)
{
    groupMapping[id] = false;
    unusedIDs.push_back(id);
}

}
