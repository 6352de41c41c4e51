/*
 * Turns a posed skeleton into triangle commands. A draw computes the world coordinates of the
 * drawable slots into one flat array, culls the whole node by their bounds, then walks the slots
 * again in draw order, taking each slot's share of the array, multiplying its colours, clipping it
 * and handing it to the single-tint or two-colour batch. The counting, filling and drawing passes
 * must visit the same slots in the same order, since nothing but the running pointer ties
 * coordinates to a slot. Clip attachments draw nothing themselves but affect the slots after them.
 */
#include "spine/SkeletonRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "2d/DrawNode.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/Scene.h"
#include "renderer/Texture2D.h"
#include "spine/SkeletonBatch.h"
#include "spine/SkeletonTwoColorBatch.h"
#include "spine/runtime/Atlas.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/BoneData.h"
#include "spine/runtime/ClippingAttachment.h"
#include "spine/runtime/MeshAttachment.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/SkeletonClipping.h"
#include "spine/runtime/SkeletonData.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"

namespace spine {

namespace {

// Every region quad draws through this one list.
uint16_t quadIndices[6] = {0, 1, 2, 2, 3, 0};

// Counted in floats, two per vertex and eight per region quad: 31 quads take 248 and stay on the
// stack, 32 take 256 and go to the heap.
constexpr size_t kStackCoordinates = 252;

bool isKind(const Attachment* attachment, const RTTI& kind)
{
    return attachment->getRTTI().isExactly(kind);
}

// Channels past 0..1 (a curve overshooting in a colour timeline) would not fit a byte.
uint8_t toByte(float channel)
{
    // The fraction is cut off, not rounded: 0.5 gives 127.
    return static_cast<uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255);
}

ax::Color4B toBytes(const Color& color)
{
    return {toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)};
}

ax::BlendFunc slotBlendFunc(BlendMode mode, bool premultipliedTexture)
{
    using ax::backend::BlendFactor;
    // Premultiplied texels already carry their alpha, so scaling the source by it again would
    // darken soft edges.
    const BlendFactor source = premultipliedTexture ? BlendFactor::ONE : BlendFactor::SRC_ALPHA;
    switch (mode) {
    case BlendMode::Additive:
        return {source, BlendFactor::ONE};
    case BlendMode::Multiply:
        return {BlendFactor::DST_COLOR, BlendFactor::ONE_MINUS_SRC_ALPHA};
    case BlendMode::Screen:
        return {BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_COLOR};
    default:
        return {source, BlendFactor::ONE_MINUS_SRC_ALPHA};
    }
}

ax::Texture2D* pageTexture(const AtlasRegion* region)
{
    // Null for an attachment without a region or page and for a page whose image did not load;
    // drawSlot skips such a slot.
    return region && region->page ? static_cast<ax::Texture2D*>(region->page->texture) : nullptr;
}

// Smallest box around x, y pairs: (1, 2) and (5, 10) give origin (1, 2) and size 4 by 8. At least
// one pair is needed, so the callers return on a zero count first.
ax::Rect boundsOf(const float* coordinates, size_t count)
{
    float minX = std::numeric_limits<float>::max();
    float minY = minX;
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = maxX;
    for (size_t i = 0; i + 1 < count; i += 2) {
        minX = std::min(minX, coordinates[i]);
        minY = std::min(minY, coordinates[i + 1]);
        maxX = std::max(maxX, coordinates[i]);
        maxY = std::max(maxY, coordinates[i + 1]);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// What one drawable slot hands to a batch.
struct SlotGeometry {
    // Nothing here is owned: positions lie in the draw's WorldCoordinates, and uvs and mesh
    // indices in the attachment.
    ax::Texture2D* texture = nullptr;
    const float* positions = nullptr;
    const float* uvs = nullptr;
    uint32_t vertexCount = 0;
    uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    Color color;
};

template <typename Vertex>
void setVertex(Vertex& vertex, float x, float y, float u, float v)
{
    vertex.position = {x, y, 0};
    vertex.texCoord = {u, v};
}

template <typename Vertex>
void setColors(Vertex& vertex, const ax::Color4B& color, const ax::Color4B& dark)
{
    vertex.color = color;
    // Vertex types without a second colour compile to the plain assignment, and the dark colour is
    // dropped.
    if constexpr (requires { vertex.color2; })
        vertex.color2 = dark;
}

}

// World coordinates of one draw, on the stack while they are few.
class SkeletonRenderer::WorldCoordinates {
public:
    explicit WorldCoordinates(size_t count)
    {
        if (count > kStackCoordinates)
            heap.resize(count);
    }
    // An empty heap vector means the stack array is in use. The object must outlive the pointer.
    float* data() { return heap.empty() ? stack : heap.data(); }

private:
    float stack[kStackCoordinates];
    std::vector<float> heap;
};

struct SkeletonRenderer::SlotColors {
    Color node;
    // Goes into the alpha of each dark colour: 1 for premultiplied output, 0 otherwise.
    float darkAlpha;
};

namespace {

// Fills the batch's triangles for one slot, clipped when a clip is active; false when nothing is left.
template <typename Batch, typename Triangles>
bool buildTriangles(Batch* batch, SkeletonClipping* clipper, const SlotGeometry& geometry, const ax::Color4B& color,
                    const ax::Color4B& dark, Triangles& triangles)
{
    using Vertex = std::remove_pointer_t<decltype(triangles.verts)>;
    // The clipper steps through interleaved vertices in floats, so byte sizes are divided; passing
    // the vertex start as its positions relies on position being the first member.
    constexpr size_t stride = sizeof(Vertex) / sizeof(float);
    constexpr size_t uvOffset = offsetof(Vertex, texCoord) / sizeof(float);

    triangles.verts = batch->allocateVertices(geometry.vertexCount);
    triangles.vertCount = geometry.vertexCount;
    triangles.indices = geometry.indices;
    triangles.indexCount = geometry.indexCount;
    for (uint32_t k = 0; k < geometry.vertexCount; ++k)
        setVertex(triangles.verts[k], geometry.positions[2 * k], geometry.positions[2 * k + 1], geometry.uvs[2 * k],
                  geometry.uvs[2 * k + 1]);
    if (clipper->isClipping()) {
        const float* base = reinterpret_cast<const float*>(triangles.verts);
        const bool clipped = clipper->clipTriangles(base, triangles.indices, triangles.indexCount, base + uvOffset, stride);
        // The clipper has its results in buffers of its own, so the unclipped vertices can go back
        // at once, and a slot clipped away leaves nothing in the pool.
        batch->deallocateVertices(triangles.vertCount);
        Vector<unsigned short>& clippedTriangles = clipper->getClippedTriangles();
        if (!clipped || clippedTriangles.empty())
            return false;
        const Vector<float>& clippedVertices = clipper->getClippedVertices();
        const Vector<float>& clippedUVs = clipper->getClippedUVs();
        // Clipped vertices are x, y pairs, so ten floats make five vertices.
        triangles.vertCount = static_cast<uint32_t>(clippedVertices.size() / 2);
        triangles.verts = batch->allocateVertices(triangles.vertCount);
        triangles.indexCount = static_cast<uint32_t>(clippedTriangles.size());
        triangles.indices = batch->allocateIndices(triangles.indexCount);
        // Copied, because the command is drawn later and the clipper reuses its list for the next
        // slot.
        std::memcpy(triangles.indices, clippedTriangles.buffer(), clippedTriangles.size() * sizeof(uint16_t));
        for (uint32_t k = 0; k < triangles.vertCount; ++k)
            setVertex(triangles.verts[k], clippedVertices[2 * k], clippedVertices[2 * k + 1], clippedUVs[2 * k],
                      clippedUVs[2 * k + 1]);
    }
    for (uint32_t k = 0; k < triangles.vertCount; ++k)
        setColors(triangles.verts[k], color, dark);
    return true;
}

}

SkeletonRenderer::~SkeletonRenderer()
{
    // The skeleton refers to its data, so it goes first.
    SkeletonData* data = skeleton && ownsSkeletonData ? &skeleton->getData() : nullptr;
    if (ownsSkeleton)
        delete skeleton;
    delete data;
    delete clipper;
}

void SkeletonRenderer::initWithData(SkeletonData* data, bool ownsData)
{
    ownsSkeleton = true;
    skeleton = new Skeleton(*data);
    ownsSkeletonData = ownsData;
    // Runs last, since it and the override in SkeletonAnimation read the skeleton set above.
    initialize();
}

void SkeletonRenderer::initialize()
{
    clipper = new SkeletonClipping();
    blendFunc = ax::BlendFunc::ALPHA_PREMULTIPLIED;
    setColorPremultiplied(true);
    twoColorTint = false;
    skeleton->setToSetupPose();
    // Gives the bones world positions at once, so bounds can be asked for before the first update.
    skeleton->updateWorldTransform(Physics::Update);
}

void SkeletonRenderer::onEnter()
{
    Node::onEnter();
    scheduleUpdate();
}

void SkeletonRenderer::onExit()
{
    Node::onExit();
    unscheduleUpdate();
}

void SkeletonRenderer::update(float dt)
{
    Node::update(dt);
}

// The one filter shared by counting, filling and drawing. A change here shifts all three together;
// a test added to just one of them would pair slots with wrong coordinates.
bool SkeletonRenderer::isDrawable(Slot& slot) const
{
    Attachment* attachment = slot.getAttachment();
    if (!attachment || !slot.getBone().isActive())
        return false;
    // Both ends of the range are included, and the index is the slot's place in the data, not in
    // the draw order.
    const int index = slot.getData().getIndex();
    if (index < startSlotIndex || index > endSlotIndex)
        return false;
    // A clip has no colour to show, so its slot's alpha must not switch it off.
    if (isKind(attachment, ClippingAttachment::rtti))
        return true;
    if (slot.getColor().a == 0)
        return false;
    if (isKind(attachment, RegionAttachment::rtti))
        return static_cast<RegionAttachment*>(attachment)->getColor().a != 0;
    if (isKind(attachment, MeshAttachment::rtti))
        return static_cast<MeshAttachment*>(attachment)->getColor().a != 0;
    // Other kinds pass too but add no coordinates, and drawSlot drops them for want of a texture.
    return true;
}

// Floats needed by computeWorldCoordinates. One region and a mesh of 10 vertices give 8 + 20 = 28.
size_t SkeletonRenderer::coordinateCount() const
{
    size_t count = 0;
    for (Slot* slot : skeleton->getDrawOrder()) {
        if (!isDrawable(*slot))
            continue;
        const Attachment* attachment = slot->getAttachment();
        if (isKind(attachment, RegionAttachment::rtti))
            count += 8;
        else if (isKind(attachment, MeshAttachment::rtti))
            count += static_cast<const MeshAttachment*>(attachment)->getWorldVerticesLength();
    }
    return count;
}

void SkeletonRenderer::computeWorldCoordinates(float* coordinates) const
{
    for (Slot* slot : skeleton->getDrawOrder()) {
        if (!isDrawable(*slot))
            continue;
        Attachment* attachment = slot->getAttachment();
        if (isKind(attachment, RegionAttachment::rtti)) {
            static_cast<RegionAttachment*>(attachment)->computeWorldVertices(*slot, coordinates, 0, 2);
            coordinates += 8;
        } else if (isKind(attachment, MeshAttachment::rtti)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            mesh->computeWorldVertices(*slot, 0, mesh->getWorldVerticesLength(), coordinates, 0, 2);
            // The length counts floats, not vertices, so it is the step as it stands.
            coordinates += mesh->getWorldVerticesLength();
        }
    }
}

// In the skeleton's own space, without the node's transform; a skeleton with nothing drawable
// gives an empty box.
ax::Rect SkeletonRenderer::getBoundingBox() const
{
    const size_t count = coordinateCount();
    if (count == 0)
        return {0, 0, 0, 0};
    WorldCoordinates coordinates(count);
    computeWorldCoordinates(coordinates.data());
    return boundsOf(coordinates.data(), count);
}

bool SkeletonRenderer::isCulled(const float* coordinates, size_t count, const ax::Mat4& transform) const
{
    ax::Director* director = ax::Director::getInstance();
    ax::Camera* camera = ax::Camera::getVisitingCamera();
    const ax::Scene* scene = director->getRunningScene();
    // The test below uses the window's visible area, which fits the scene's default camera; under
    // another camera the node is not culled.
    if (!camera || !scene || camera != scene->getDefaultCamera())
        return false;
    const ax::Rect box = boundsOf(coordinates, count);
    const float hx = box.size.width / 2;
    const float hy = box.size.height / 2;
    ax::Vec3 center;
    transform.transformVector(box.origin.x + hx, box.origin.y + hy, 0, 1, &center);
    const ax::Vec2 point = camera->projectToWindowPoint(center);
    const float* m = transform.m;
    // Half extents of the transformed box, the larger of its two diagonals on each axis. For hx 50
    // and hy 20, a quarter turn (m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0) gives ex 20 and ey 50.
    const float ex = std::max(std::fabs(hx * m[0] + hy * m[4]), std::fabs(hx * m[0] - hy * m[4]));
    const float ey = std::max(std::fabs(hx * m[1] + hy * m[5]), std::fabs(hx * m[1] - hy * m[5]));
    const ax::Vec2 origin = director->getVisibleOrigin();
    const ax::Size visible = director->getVisibleSize();
    // The visible area is widened by the extents, so a box is kept while part of it may show: with
    // origin 0, width 960 and ex 20, centres from -20 to 980 pass.
    const bool inside = point.x >= origin.x - ex && point.x <= origin.x + visible.width + ex &&
                        point.y >= origin.y - ey && point.y <= origin.y + visible.height + ey;
    return !inside;
}

void SkeletonRenderer::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    if (getEffectiveOpacity() == 0 || skeleton->getColor().a == 0)
        return;
    const size_t count = coordinateCount();
    if (count == 0)
        return;
    WorldCoordinates coordinates(count);
    computeWorldCoordinates(coordinates.data());
    if (isCulled(coordinates.data(), count, transform))
        return;
    // Called for its effect: the batch is created if needed and its frame-end listener follows the
    // current dispatcher.
    SkeletonBatch::getInstance();
    SkeletonTwoColorBatch::getInstance();

    const ax::Color3B& color = getEffectiveColor();
    SlotColors colors;
    colors.node.set(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, getEffectiveOpacity() / 255.0f);
    colors.darkAlpha = premultipliedAlpha ? 1.0f : 0.0f;
    const float* next = coordinates.data();
    for (Slot* slot : skeleton->getDrawOrder()) {
        if (!isDrawable(*slot)) {
            // A clip ends at a named slot, and that slot may itself be undrawable; without this
            // call the clip would run on.
            clipper->clipEnd(*slot);
            continue;
        }
        drawSlot(renderer, *slot, next, transform, flags, colors);
    }
    // Closes a clip whose end slot never came up, so that it cannot reach into the next draw.
    clipper->clipEnd();
    if (debugSlots || debugBones || debugMeshes || debugBoundingRect)
        drawDebug(renderer, transform, flags);
}

void SkeletonRenderer::drawDebug(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    ax::Director* director = ax::Director::getInstance();
    director->pushMatrix(ax::Director::MatrixStackType::MODELVIEW);
    director->loadMatrix(ax::Director::MatrixStackType::MODELVIEW, transform);
    ax::DrawNode* overlay = ax::DrawNode::create();
    // Same global order as the skeleton's own commands, and queued after them, so the outlines lie
    // on top.
    overlay->setGlobalZOrder(getGlobalZOrder());
    if (debugBoundingRect) {
        const ax::Rect box = getBoundingBox();
        const ax::Vec2 corners[4] = {{box.origin.x, box.origin.y},
                                     {box.origin.x + box.size.width, box.origin.y},
                                     {box.origin.x + box.size.width, box.origin.y + box.size.height},
                                     {box.origin.x, box.origin.y + box.size.height}};
        overlay->drawPoly(corners, 4, true, ax::Color4F(0, 1, 0, 1), 2);
    }
    if (debugSlots)
        drawDebugSlots(overlay);
    if (debugBones)
        drawDebugBones(overlay);
    if (debugMeshes)
        drawDebugMeshes(overlay);
    overlay->draw(renderer, transform, flags);
    director->popMatrix(ax::Director::MatrixStackType::MODELVIEW);
}

void SkeletonRenderer::drawDebugSlots(ax::DrawNode* overlay) const
{
    for (Slot* slot : skeleton->getDrawOrder()) {
        Attachment* attachment = slot->getAttachment();
        const int index = slot->getData().getIndex();
        if (!slot->getBone().isActive() || !attachment || !isKind(attachment, RegionAttachment::rtti) ||
            index < startSlotIndex || index > endSlotIndex)
            continue;
        float corners[8];
        static_cast<RegionAttachment*>(attachment)->computeWorldVertices(*slot, corners, 0, 2);
        const ax::Vec2 points[4] = {{corners[0], corners[1]}, {corners[2], corners[3]}, {corners[4], corners[5]},
                                    {corners[6], corners[7]}};
        overlay->drawPoly(points, 4, true, ax::Color4F(0, 0, 1, 1), 2);
    }
}

void SkeletonRenderer::drawDebugBones(ax::DrawNode* overlay) const
{
    const auto& bones = skeleton->getBones();
    for (const auto& bone : bones) {
        if (!bone->isActive())
            continue;
        const float length = bone->getData().getLength();
        const ax::Vec2 start(bone->getWorldX(), bone->getWorldY());
        // The bone's x axis in world space is (a, c): length 10 with a = 0 and c = 1 from (3, 4)
        // ends at (3, 14).
        const ax::Vec2 end(length * bone->getA() + bone->getWorldX(), length * bone->getC() + bone->getWorldY());
        overlay->drawLine(start, end, ax::Color4F(1, 0, 0, 1), 2, ax::DrawNode::EndType::Round,
                          ax::DrawNode::EndType::Round);
    }
    // A second pass, so that joints lie over the bone lines; the first bone, the root, gets its
    // own colour.
    for (size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i]->isActive())
            continue;
        const ax::Color4F color = i == 0 ? ax::Color4F(0, 0, 1, 1) : ax::Color4F(0, 1, 0, 1);
        overlay->drawPoint(ax::Vec2(bones[i]->getWorldX(), bones[i]->getWorldY()), 4, color);
    }
}

void SkeletonRenderer::drawDebugMeshes(ax::DrawNode* overlay) const
{
    for (Slot* slot : skeleton->getDrawOrder()) {
        Attachment* attachment = slot->getAttachment();
        if (!slot->getBone().isActive() || !attachment || !isKind(attachment, MeshAttachment::rtti))
            continue;
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        std::vector<float> world(mesh->getWorldVerticesLength());
        mesh->computeWorldVertices(*slot, 0, world.size(), world.data(), 0, 2);
        const Vector<unsigned short>& triangles = mesh->getTriangles();
        // Each index picks an x, y pair: index 3 reads world[6] and world[7].
        for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
            const ax::Vec2 points[3] = {{world[2 * triangles[t]], world[2 * triangles[t] + 1]},
                                        {world[2 * triangles[t + 1]], world[2 * triangles[t + 1] + 1]},
                                        {world[2 * triangles[t + 2]], world[2 * triangles[t + 2] + 1]}};
            overlay->drawPoly(points, 3, true, ax::Color4F(1, 1, 0, 1), 2);
        }
    }
}

// Draws one slot that passed isDrawable. The coordinates pointer is advanced before any early
// return, so a slot that ends up drawing nothing still gives up its share of the array.
void SkeletonRenderer::drawSlot(ax::Renderer* renderer, Slot& slot, const float*& coordinates,
                                const ax::Mat4& transform, uint32_t flags, const SlotColors& colors)
{
    Attachment* attachment = slot.getAttachment();
    SlotGeometry geometry;
    if (isKind(attachment, RegionAttachment::rtti)) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        geometry = {pageTexture(region->getRegion()), coordinates, region->getUVs().buffer(), 4, quadIndices, 6,
                    region->getColor()};
        coordinates += 8;
    } else if (isKind(attachment, MeshAttachment::rtti)) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        const size_t length = mesh->getWorldVerticesLength();
        geometry = {pageTexture(mesh->getRegion()), coordinates, mesh->getUVs().buffer(),
                    static_cast<uint32_t>(length / 2), mesh->getTriangles().buffer(),
                    static_cast<uint32_t>(mesh->getTriangles().size()), mesh->getColor()};
        coordinates += length;
    } else if (isKind(attachment, ClippingAttachment::rtti)) {
        // Returns without clipEnd, since the clip has to stay active for the slots that follow.
        clipper->clipStart(slot, static_cast<ClippingAttachment*>(attachment));
        return;
    }
    const Color& skeletonColor = skeleton->getColor();
    const Color& slotColor = slot.getColor();
    // Four alphas multiply: attachment, node, skeleton and slot. With 0.5 for node and slot and 1
    // for the rest, the result is 0.25.
    const float alpha = geometry.color.a * colors.node.a * skeletonColor.a * slotColor.a;
    if (!geometry.texture || alpha == 0) {
        clipper->clipEnd(slot);
        return;
    }
    Color tint;
    tint.r = geometry.color.r * colors.node.r * skeletonColor.r * slotColor.r;
    tint.g = geometry.color.g * colors.node.g * skeletonColor.g * slotColor.g;
    tint.b = geometry.color.b * colors.node.b * skeletonColor.b * slotColor.b;
    tint.a = alpha;
    // Colours are scaled by alpha to match premultiplied blending: red 0.8 at alpha 0.5 becomes
    // 0.4.
    if (premultipliedAlpha) {
        tint.r *= alpha;
        tint.g *= alpha;
        tint.b *= alpha;
    }
    Color dark{0, 0, 0, colors.darkAlpha};
    if (slot.hasDarkColor()) {
        const Color& slotDark = slot.getDarkColor();
        dark.set(slotDark.r, slotDark.g, slotDark.b, colors.darkAlpha);
    }
    // The blend follows the texture's own premultiplied flag, while the tint above follows the
    // node's. The field is overwritten for each slot and holds the last one's blend after a draw.
    blendFunc = slotBlendFunc(slot.getData().getBlendMode(), geometry.texture->hasPremultipliedAlpha());

    if (twoColorTint) {
        SkeletonTwoColorBatch* batch = SkeletonTwoColorBatch::getInstance();
        TwoColorTrianglesCommand::Triangles triangles;
        if (buildTriangles(batch, clipper, geometry, toBytes(tint), toBytes(dark), triangles))
            batch->addCommand(renderer, getGlobalZOrder(), geometry.texture, getProgramState(), blendFunc, triangles,
                              transform, flags);
    } else {
        SkeletonBatch* batch = SkeletonBatch::getInstance();
        ax::TrianglesCommand::Triangles triangles;
        if (buildTriangles(batch, clipper, geometry, toBytes(tint), toBytes(dark), triangles))
            batch->addCommand(renderer, getGlobalZOrder(), geometry.texture, getProgramState(), blendFunc, triangles,
                              transform, flags);
    }
    clipper->clipEnd(slot);
}

Bone* SkeletonRenderer::findBone(std::string_view name) const
{
    return skeleton->findBone(name);
}

Slot* SkeletonRenderer::findSlot(std::string_view name) const
{
    return skeleton->findSlot(name);
}

void SkeletonRenderer::setSkin(std::string_view name)
{
    skeleton->setSkin(name);
}

bool SkeletonRenderer::setAttachment(std::string_view slotName, std::string_view attachmentName)
{
    Slot* slot = skeleton->findSlot(slotName);
    if (!slot)
        return false;
    Attachment* attachment =
        attachmentName.empty() ? nullptr : skeleton->getAttachment(static_cast<size_t>(slot->getData().getIndex()), attachmentName);
    slot->setAttachment(attachment);
    // Tells whether the slot now shows an attachment, so clearing it with an empty name returns
    // false as well.
    return attachment != nullptr;
}

void SkeletonRenderer::setBonesToSetupPose()
{
    // Resets local poses only; world positions follow at the next world transform update.
    skeleton->setBonesToSetupPose();
}

}
