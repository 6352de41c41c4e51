/*
 * Maps a mesh's texture coordinates from its original image to the atlas page.
 */
#include "spine/runtime/MeshAttachment.h"

#include "spine/runtime/Atlas.h"

namespace spine {

const RTTI MeshAttachment::rtti("MeshAttachment");

void MeshAttachment::updateRegion()
{
    // Gives `uvs` its size, and is the final result when there is no region.
    uvs = regionUVs;
    if (!region)
        return;
    const float originalWidth = static_cast<float>(region->originalWidth);
    const float originalHeight = static_cast<float>(region->originalHeight);
    for (size_t i = 0; i + 1 < uvs.size(); i += 2)
        region->imageToUV(regionUVs[i] * originalWidth, regionUVs[i + 1] * originalHeight, uvs[i], uvs[i + 1]);
}

}
