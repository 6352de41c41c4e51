/*
 * Collects a program's vertex attributes by name, for whoever builds the vertex input state.
 */
#include "renderer/backend/VertexLayout.h"

#include "base/Log.h"

namespace ax::backend {

VertexLayout::VertexLayout()
{
    attributes.max_load_factor(0.5f);
}

void VertexLayout::setAttrib(std::string_view name, int32_t location, VertexFormat format, size_t offset,
                             bool normalized)
{
    if (location < 0) {
        logWarn("{}The vertex attribute '{}' vfmt={} not exist, unused/optimized?\n", name, uint32_t(format));
        return;
    }
    // Setting a name again overwrites its earlier entry, so the last call wins.
    Attribute& attribute = attributes[std::string(name)];
    attribute = {std::string(name), format, offset, uint32_t(location), normalized};
}

}
