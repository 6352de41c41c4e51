/*
 * Ties a queue id to a command's lifetime; init releases before it acquires, so the id just freed
 * is the one handed back.
 */
#include "renderer/commands/GroupCommand.h"

#include "renderer/commands/GroupCommandManager.h"

namespace ax {

GroupCommand::GroupCommand(GroupCommandManager* manager)
    : RenderCommand(Type::GROUP_COMMAND), manager(manager), renderQueueID(manager->getGroupID())
{
}

GroupCommand::~GroupCommand()
{
    manager->releaseGroupID(renderQueueID);
}

void GroupCommand::init(float order)
{
    globalOrder = order;
    manager->releaseGroupID(renderQueueID);
    renderQueueID = manager->getGroupID();
}

}
