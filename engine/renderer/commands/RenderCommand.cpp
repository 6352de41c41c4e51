/*
 * Sets the sorting fields shared by all commands; the transform is only used for the depth here,
 * not stored.
 */
#include "renderer/commands/RenderCommand.h"

#include "base/Camera.h"
#include "base/Node.h"

namespace ax {

void RenderCommand::init(float order, const Mat4& modelViewTransform, uint32_t flags)
{
    globalOrder = order;
    if (!(flags & Node::FLAGS_RENDER_AS_3D)) {
        threeD = false;
        depth = 0;
        return;
    }
    threeD = true;
    if (const Camera* camera = Camera::getVisitingCamera())
        depth = camera->getDepthInView(modelViewTransform);
}

// The transform and pipeline descriptor are not reset, so the next user must set them.
void RenderCommand::resetForReuse()
{
    transparent = true;
    skipBatching = false;
    globalOrder = 0;
    threeD = false;
    depth = 0;
    wireframe = false;
}

}
