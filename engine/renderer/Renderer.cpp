/*
 * Collects draw commands into queues during a frame and turns them into GPU draws in render(). A
 * command enters the queue on top of the group stack; the queues are sorted and then visited from
 * queue 0, with group commands leading into the others. Triangles wait and are merged by material,
 * and they are flushed before the state changes or something else draws, because a pass reads the
 * renderer's state when it opens. addQuad merges quads even earlier, into runs that are already
 * transformed. init comes before drawing; without a command buffer the drawing steps are skipped.
 */
#include "renderer/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Camera.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/math/Mat4.h"
#include "base/Scene.h"
#include "renderer/TextureAtlas.h"
#include "renderer/commands/CallbackCommand.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/commands/GroupCommandManager.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/backend/Buffer.h"
#include "renderer/backend/CommandBuffer.h"
#include "renderer/backend/DepthStencilState.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/RenderPipeline.h"
#include "renderer/backend/RenderTarget.h"

namespace ax {

namespace {

using backend::DepthStencilFlags;

constexpr size_t kInitialBatchCapacity = 500;
constexpr float kBatchGrowth = 1.4f;
constexpr size_t kReservedQueuedTriangles = 64;

// Takes the pointer by reference so that the member itself becomes null and a second call does
// nothing.
template <typename Object>
void releaseAndClear(Object*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

}

void RenderQueue::push_back(RenderCommand* command)
{
    listFor(*command).push_back(command);
}

// The global order decides before the 3D flags do: a 3D command with order 1 lands in GLOBALZ_POS
// and is drawn without the 3D depth state. The two 3D lists hold only commands of order 0.
std::vector<RenderCommand*>& RenderQueue::listFor(const RenderCommand& command)
{
    const float order = command.getGlobalOrder();
    if (order < 0)
        return commands[GLOBALZ_NEG];
    if (order > 0)
        return commands[GLOBALZ_POS];
    if (!command.is3D())
        return commands[GLOBALZ_ZERO];
    if (command.isTransparent())
        return commands[TRANSPARENT_3D];
    return commands[OPAQUE_3D];
}

// GLOBALZ_ZERO and OPAQUE_3D stay in the order their commands were added. The sorted lists keep
// that order for ties: orders 2, 1, 2 become 1, 2, 2 with the first 2 still ahead of the other.
void RenderQueue::sort()
{
    // std::stable_sort asks for a scratch buffer even for one element.
    const auto sortIfNeeded = [](std::vector<RenderCommand*>& list, auto less) {
        if (list.size() > 1)
            std::stable_sort(list.begin(), list.end(), less);
    };
    // Larger depth first, so that with depth growing away from the camera a nearer surface is
    // blended over what lies behind it.
    sortIfNeeded(commands[TRANSPARENT_3D],
                 [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
    const auto byGlobalOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    sortIfNeeded(commands[GLOBALZ_NEG], byGlobalOrder);
    sortIfNeeded(commands[GLOBALZ_POS], byGlobalOrder);
}

void RenderQueue::clear()
{
    for (std::vector<RenderCommand*>& list : commands)
        list.clear();
}

size_t RenderQueue::size() const
{
    size_t total = 0;
    for (const std::vector<RenderCommand*>& list : commands)
        total += list.size();
    return total;
}

Renderer::TriangleCommandBufferManager::~TriangleCommandBufferManager()
{
    for (backend::Buffer* buffer : vertexBuffers)
        buffer->release();
    for (backend::Buffer* buffer : indexBuffers)
        buffer->release();
}

// Buffers are stored only as a pair, which keeps both lists equally long so that one index serves
// both. A vertex buffer left without its index buffer is released again.
void Renderer::TriangleCommandBufferManager::createBuffer()
{
    backend::DriverBase* driver = backend::DriverBase::getInstance();
    backend::Buffer* vertices = driver->newBuffer(kBatchVertexCapacity * sizeof(TexturedVertex),
                                                  backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC);
    if (!vertices)
        return;
    backend::Buffer* indices = driver->newBuffer(kBatchIndexCapacity * sizeof(uint16_t), backend::BufferType::INDEX,
                                                 backend::BufferUsage::DYNAMIC);
    if (!indices) {
        vertices->release();
        return;
    }
    vertexBuffers.push_back(vertices);
    indexBuffers.push_back(indices);
}

backend::Buffer* Renderer::TriangleCommandBufferManager::getVertexBuffer() const
{
    // Null until createBuffer has succeeded; flush() checks for that before it draws.
    return currentIndex < vertexBuffers.size() ? vertexBuffers[currentIndex] : nullptr;
}

backend::Buffer* Renderer::TriangleCommandBufferManager::getIndexBuffer() const
{
    return currentIndex < indexBuffers.size() ? indexBuffers[currentIndex] : nullptr;
}

Renderer::Renderer()
    : stagingVertices(new TexturedVertex[kBatchVertexCapacity]()),
      stagingIndices(new uint16_t[kBatchIndexCapacity]()),
      quadIndices(new uint16_t[kBatchIndexCapacity]),
      batches(kInitialBatchCapacity)
{
    // Queue 0 is the base queue: its id lies at the bottom of the group stack and render() starts
    // from it.
    groupStack.push_back(0);
    renderQueues.emplace_back();
    queuedTriangleCommands.reserve(kReservedQueuedTriangles);
    // Written once, for as many quads as a vertex block holds. Every run reads this array from its
    // start, since a run's indices count from its own first vertex and are shifted only when
    // staged.
    TextureAtlas::writeQuadIndices(quadIndices.get(), kBatchVertexCapacity / 4);
    groupCommandManager = new GroupCommandManager(this);
}

Renderer::~Renderer()
{
    // Commands still waiting in queues go back to their pools first, because the loops below
    // delete only what is in the pools.
    recyclePooledCommands();
    for (CallbackCommand* command : callbackCommandsPool)
        delete command;
    // Group commands give their queue ids back to the manager, so they go first.
    for (GroupCommand* command : groupCommandPool)
        delete command;
    releaseAndClear(groupCommandManager);
    releaseAndClear(depthStencilState);
    releaseAndClear(commandBuffer);
    releaseAndClear(renderPipeline);
    releaseAndClear(defaultRenderTarget);
    releaseAndClear(offscreenRenderTarget);
}

void Renderer::init()
{
    // A second call does nothing, even when the device failed to make some of the objects the
    // first time.
    if (initialized)
        return;
    initialized = true;
    bufferManager.createBuffer();
    // Borrowed: bufferManager releases both buffers, which is why the destructor does not.
    vertexBuffer = bufferManager.getVertexBuffer();
    indexBuffer = bufferManager.getIndexBuffer();

    backend::DriverBase* driver = backend::DriverBase::getInstance();
    commandBuffer = driver->newCommandBuffer();
    depthStencilDescriptor.flags = DepthStencilFlags::ALL;
    defaultRenderTarget = driver->newDefaultRenderTarget();
    // A second pointer to the default target without a reference of its own; only
    // defaultRenderTarget is released.
    currentRenderTarget = defaultRenderTarget;
    renderPipeline = driver->newRenderPipeline();
    depthStencilState = driver->newDepthStencilState();
    if (!commandBuffer)
        return;
    commandBuffer->setRenderPipeline(renderPipeline);
    commandBuffer->setDepthStencilState(depthStencilState);
    if (!vertexBuffer)
        logError("{}[Renderer] the device made no batch buffers; textured triangles will not be drawn\n");
}

void Renderer::beginFrame()
{
    if (commandBuffer)
        commandBuffer->beginFrame();
}

void Renderer::endFrame()
{
    if (commandBuffer)
        commandBuffer->endFrame();
    queuedTotalVertexCount = 0;
    queuedTotalIndexCount = 0;
}

void Renderer::addCommand(RenderCommand* command)
{
    // The queue is chosen when the command is added, so a group's commands must be added between
    // its pushGroup and popGroup.
    renderQueues[size_t(groupStack.back())].push_back(command);
}

// Transforms the quad at once and appends it to the newest run when it can, so neighbouring quads
// of one material become a single command. The run must still be the last command of the list the
// quad belongs to; otherwise joining would draw the quad ahead of something added before it.
void Renderer::addQuad(const TrianglesCommand& material, const TexturedQuad& quad, const Mat4& transform)
{
    std::vector<RenderCommand*>& list = renderQueues[size_t(groupStack.back())].listFor(material);
    TrianglesCommand* run = newestQuadRun;
    // Only the newest run can grow, as only its vertices end where the block is filled to. The
    // global order must match too, because sorting moves a run as a whole.
    const bool joins = run && !list.empty() && list.back() == run && quadBlockFill + 4 <= kBatchVertexCapacity &&
                       run->getMaterialID() == material.getMaterialID() &&
                       run->getGlobalOrder() == material.getGlobalOrder();
    if (!joins) {
        run = startQuadRun(material);
        list.push_back(run);
    }
    // Reads four vertices in a row starting at tl, so the corners of TexturedQuad must lie next to
    // each other in memory.
    transformVertices(quadBlocks[quadBlocksInUse - 1].get() + quadBlockFill, &quad.tl, 4, transform);
    quadBlockFill += 4;
    run->growRun(4, 6);
}

// Opens a run at the current fill position. The vertices of one run must be contiguous, so when
// fewer than 4 are free a new block is begun and the rest of the old one stays unused.
TrianglesCommand* Renderer::startQuadRun(const TrianglesCommand& material)
{
    if (quadBlocksInUse == 0 || quadBlockFill + 4 > kBatchVertexCapacity) {
        // Blocks and runs from earlier frames are used again before new ones are made; render()
        // resets only the counts.
        if (quadBlocksInUse == quadBlocks.size())
            quadBlocks.emplace_back(new TexturedVertex[kBatchVertexCapacity]);
        ++quadBlocksInUse;
        quadBlockFill = 0;
    }
    // Runs are held by pointer, so growing this list does not move the commands the queues already
    // point to.
    if (quadRunsInUse == quadRuns.size())
        quadRuns.push_back(std::make_unique<TrianglesCommand>());
    TrianglesCommand* run = quadRuns[quadRunsInUse++].get();
    // Starts with no vertices and no indices; addQuad grows it by 4 and 6 for each quad.
    run->initAsRunOf(material, {quadBlocks[quadBlocksInUse - 1].get() + quadBlockFill, quadIndices.get(), 0, 0});
    newestQuadRun = run;
    return run;
}

void Renderer::pushGroup(int32_t renderQueueId)
{
    groupStack.push_back(renderQueueId);
}

void Renderer::popGroup()
{
    // The base entry stays, so addCommand has a queue to use even after one popGroup too many.
    if (groupStack.size() > 1)
        groupStack.pop_back();
}

// The id is the queue's position and stays valid when more are added, whereas references into
// renderQueues may not survive this call.
int32_t Renderer::createRenderQueue()
{
    renderQueues.emplace_back();
    return int32_t(renderQueues.size() - 1);
}

// The command returns to the pool only by way of a queue, so the caller has to hand it to
// addCommand. Its reset happens here, on reuse, not when it is recycled.
GroupCommand* Renderer::nextGroupCommand()
{
    if (groupCommandPool.empty())
        return new GroupCommand(groupCommandManager);
    GroupCommand* command = groupCommandPool.back();
    groupCommandPool.pop_back();
    command->resetForReuse();
    return command;
}

CallbackCommand* Renderer::nextCallbackCommand()
{
    if (callbackCommandsPool.empty())
        return new CallbackCommand();
    CallbackCommand* command = callbackCommandsPool.back();
    callbackCommandsPool.pop_back();
    command->resetForReuse();
    return command;
}

void Renderer::render()
{
    // Queues are sorted before any is visited, so a command that a callback adds during the visit
    // is not put in order.
    for (RenderQueue& queue : renderQueues)
        queue.sort();
    visitRenderQueue(0);
    recyclePooledCommands();
    queuedTriangleCommands.clear();
    clearRequests.clear();
    // From here on the blocks and runs of this frame may be overwritten. The queues have already
    // been emptied by recyclePooledCommands, so nothing in them points to a run any more.
    quadBlocksInUse = 0;
    quadBlockFill = 0;
    quadRunsInUse = 0;
    // Without this, addQuad could take last frame's run for the current one.
    newestQuadRun = nullptr;
}

// Every group and callback command came from a pool; each goes back once, also from queues that
// nothing led to, and the queues are emptied with their storage kept.
void Renderer::recyclePooledCommands()
{
    for (RenderQueue& queue : renderQueues) {
        for (std::vector<RenderCommand*>& list : queue.commands) {
            for (RenderCommand* command : list) {
                if (command->getType() == RenderCommand::Type::GROUP_COMMAND)
                    groupCommandPool.push_back(static_cast<GroupCommand*>(command));
                else if (command->getType() == RenderCommand::Type::CALLBACK_COMMAND)
                    recycleCallback(static_cast<CallbackCommand*>(command));
            }
        }
        queue.clear();
    }
}

// What the function holds (a node, a render target) is let go now, not when the command is reused.
void Renderer::recycleCallback(CallbackCommand* command)
{
    command->func = nullptr;
    command->releaseKept();
    callbackCommandsPool.push_back(command);
}

// Draws one queue in a fixed order: negative global order, opaque 3D, transparent 3D, order zero,
// positive order. It calls itself through group commands; the state blocks give the outer queue
// its depth and cull settings back when an inner one is done.
void Renderer::visitRenderQueue(int32_t queueId)
{
    pushStateBlock();
    setDepthTest(false);
    setDepthWrite(false);
    cullMode = backend::CullMode::NONE;
    processRenderList(queueId, RenderQueue::GLOBALZ_NEG);

    // The inner block confines depth testing and back-face culling to the 3D lists; popping it
    // brings back the flat state for the two lists that follow.
    pushStateBlock();
    setDepthTest(true);
    setDepthWrite(true);
    cullMode = backend::CullMode::BACK;
    processRenderList(queueId, RenderQueue::OPAQUE_3D);
    // Transparent surfaces are still hidden by opaque ones in front, but must not hide each other,
    // so they test depth without writing it.
    setDepthWrite(false);
    processRenderList(queueId, RenderQueue::TRANSPARENT_3D);
    popStateBlock();

    processRenderList(queueId, RenderQueue::GLOBALZ_ZERO);
    processRenderList(queueId, RenderQueue::GLOBALZ_POS);
    popStateBlock();
}

void Renderer::processRenderList(int32_t queueId, RenderQueue::Group group)
{
    // By index: a callback may add a queue, which moves the queues in memory.
    for (size_t i = 0; i < renderQueues[size_t(queueId)].commands[group].size(); ++i)
        processRenderCommand(renderQueues[size_t(queueId)].commands[group][i]);
    // The triangles still queued belong to this list's depth and cull state, which the caller
    // changes next.
    flush();
}

// Triangles are only queued here. The other handled types flush first, so that everything added
// earlier is on screen before they draw or change the render target, viewport or scissor.
void Renderer::processRenderCommand(RenderCommand* command)
{
    switch (command->getType()) {
    case RenderCommand::Type::TRIANGLES_COMMAND:
        queueTriangles(static_cast<TrianglesCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM_COMMAND:
    case RenderCommand::Type::RESERVED_CUSTOM:
        flush();
        drawCustomCommand(static_cast<CustomCommand*>(command));
        break;
    case RenderCommand::Type::GROUP_COMMAND: {
        flush();
        auto* group = static_cast<GroupCommand*>(command);
        // The group's queue is drawn completely at this point of the outer list, before its next
        // command.
        visitRenderQueue(group->getRenderQueueID());
        break;
    }
    case RenderCommand::Type::CALLBACK_COMMAND: {
        flush();
        auto* callback = static_cast<CallbackCommand*>(command);
        callback->execute();
        break;
    }
    default:
        break;
    }
}

void Renderer::queueTriangles(TrianglesCommand* command)
{
    // Nothing to draw; it would only open an empty batch.
    if (command->getIndexCount() == 0)
        return;
    // The staging arrays and the GPU buffers hold one batch load each. With 4 vertices of room
    // left, a command of 4 still fits and one of 5 flushes first.
    if (queuedTotalVertexCount + command->getVertexCount() > kBatchVertexCapacity ||
        queuedTotalIndexCount + command->getIndexCount() > kBatchIndexCapacity) {
        flush();
        // Flushes made elsewhere leave these totals standing, so they are an upper bound of what
        // is queued and can close a load earlier than needed.
        queuedTotalVertexCount = 0;
        queuedTotalIndexCount = 0;
    }
    queuedTriangleCommands.push_back(command);
    queuedTotalVertexCount += command->getVertexCount();
    queuedTotalIndexCount += command->getIndexCount();
}

void Renderer::flush()
{
    if (queuedTriangleCommands.empty())
        return;
    // Without a device the queued commands are dropped just the same, so the list does not grow.
    if (commandBuffer && vertexBuffer && indexBuffer) {
        stageQueuedTriangles();
        drawBatches();
    }
    queuedTriangleCommands.clear();
}

// Copies the queued commands into one vertex and one index array and splits them into entries, one
// per draw. With 6 indices each, materials A, A, B give two entries: offset 0 with 12 indices,
// then offset 12 with 6. It relies on queueTriangles having kept the totals within capacity.
void Renderer::stageQueuedTriangles()
{
    batches[0] = BatchToDraw();
    usedBatches = 1;
    filledVertexCount = 0;
    filledIndexCount = 0;
    bool first = true;
    // False after a skip-batching entry: nothing joins it.
    bool entryTakesMore = false;
    uint32_t previousMaterial = 0;
    const auto openEntry = [this] {
        const BatchToDraw& previous = batches[usedBatches - 1];
        // An entry starts where the previous one ends, so the previous entry's index count must be
        // final before this is called.
        batches[usedBatches] = {nullptr, 0, previous.offset + previous.indicesToDraw};
        ++usedBatches;
    };

    // A run of quads drawn alone is uploaded from where it already is.
    const bool uploadInPlace = queuedTriangleCommands.size() == 1 && queuedTriangleCommands[0]->isInViewSpace();
    // With a single command the vertex offset is 0, so its own vertices can serve as the upload
    // source and both the transform and the copy are skipped.
    uploadSource = uploadInPlace ? queuedTriangleCommands[0]->getVertices() : stagingVertices.get();
    for (TrianglesCommand* command : queuedTriangleCommands) {
        const uint32_t vertexCount = command->getVertexCount();
        const uint32_t indexCount = command->getIndexCount();
        TexturedVertex* stagedVertices = stagingVertices.get() + filledVertexCount;
        if (!command->isInViewSpace())
            transformVertices(stagedVertices, command->getVertices(), vertexCount, command->getModelView());
        else if (!uploadInPlace)
            std::memcpy(stagedVertices, command->getVertices(), vertexCount * sizeof(TexturedVertex));
        // A command's indices count from its own first vertex. With 4 vertices staged before it,
        // its index 0 has to become 4 in the shared buffer.
        offsetIndices(stagingIndices.get() + filledIndexCount, command->getIndices(), indexCount,
                      uint16_t(filledVertexCount));
        filledVertexCount += vertexCount;
        filledIndexCount += indexCount;

        const uint32_t material = command->getMaterialID();
        if (command->isSkipBatching()) {
            // The first command uses entry 0, which was opened above; opening another would leave
            // an empty draw in front.
            if (!first)
                openEntry();
            batches[usedBatches - 1].indicesToDraw = indexCount;
            entryTakesMore = false;
        } else if (first || (entryTakesMore && material == previousMaterial)) {
            // The count of a fresh entry is 0, so adding works for the first command as well as
            // for one that joins.
            batches[usedBatches - 1].indicesToDraw += indexCount;
            entryTakesMore = true;
        } else {
            openEntry();
            batches[usedBatches - 1].indicesToDraw = indexCount;
            entryTakesMore = true;
        }
        // The draw takes its pipeline from the last command that joined, which is why commands may
        // share an entry only when their material ids are equal.
        batches[usedBatches - 1].command = command;
        previousMaterial = material;
        // Keeps a free slot at usedBatches for the next openEntry. Growth starts when 499 of 500
        // entries are in use and goes to about 700.
        if (usedBatches + 1 >= batches.size())
            batches.resize(size_t(float(batches.size()) * kBatchGrowth));
        first = false;
    }
}

void Renderer::drawBatches()
{
    // Each flush gets a new store: writing into the one an earlier draw of the frame still reads would
    // make the driver wait for that draw.
    vertexBuffer->updateData(uploadSource, filledVertexCount * sizeof(TexturedVertex));
    uploadChangedIndices();
    // One pass serves all the entries: they share the buffers, the render target and the depth
    // state, and only the pipeline and program state change between draws.
    beginRenderPass();
    commandBuffer->setVertexBuffer(vertexBuffer);
    commandBuffer->setIndexBuffer(indexBuffer);
    for (size_t i = 0; i < usedBatches; ++i) {
        const BatchToDraw& batch = batches[i];
        const backend::PipelineDescriptor& pipeline = batch.command->getPipelineDescriptor();
        commandBuffer->updatePipelineState(currentRenderTarget, pipeline);
        commandBuffer->setProgramState(pipeline.programState);
        // The offset is counted in indices but passed in bytes: an entry that starts at index 12
        // is drawn from byte 24.
        commandBuffer->drawElements(backend::PrimitiveType::TRIANGLE, backend::IndexFormat::U_SHORT,
                                    batch.indicesToDraw, size_t(batch.offset) * sizeof(uint16_t), false);
        ++drawnBatches;
        // Counts indices, so a quad adds 6 and not 4.
        drawnVertices += batch.indicesToDraw;
    }
    commandBuffer->endRenderPass();
}

// Skips the upload when the staged indices equal the beginning of what was last uploaded. Frames
// made of quads repeat the same pattern, so 60 indices staged after 600 of that pattern need no
// upload.
void Renderer::uploadChangedIndices()
{
    const uint16_t* staged = stagingIndices.get();
    if (filledIndexCount <= uploadedIndices.size() &&
        std::equal(staged, staged + filledIndexCount, uploadedIndices.begin()))
        return;
    indexBuffer->updateData(staged, filledIndexCount * sizeof(uint16_t));
    // The copy is cut to the new length, as nothing is assumed about the buffer's content beyond
    // it.
    uploadedIndices.assign(staged, staged + filledIndexCount);
}

// Draws one command in a pass of its own. The two callbacks run around the pass, even when there
// is no command buffer, so code that relies on them being paired keeps working.
void Renderer::drawCustomCommand(CustomCommand* command)
{
    if (command->getBeforeCallback())
        command->getBeforeCallback()();
    if (commandBuffer) {
        beginRenderPass();
        commandBuffer->setVertexBuffer(command->getVertexBuffer());
        commandBuffer->updatePipelineState(currentRenderTarget, command->getPipelineDescriptor());
        commandBuffer->setProgramState(command->getPipelineDescriptor().programState);
        const bool wireframe = command->isWireframe();
        switch (command->getDrawType()) {
        case CustomCommand::DrawType::ELEMENT:
            commandBuffer->setIndexBuffer(command->getIndexBuffer());
            commandBuffer->drawElements(command->getPrimitiveType(), command->getIndexFormat(),
                                        command->getIndexDrawCount(), command->getIndexDrawOffset(), wireframe);
            drawnVertices += command->getIndexDrawCount();
            break;
        case CustomCommand::DrawType::ELEMENT_INSTANCED:
            commandBuffer->setIndexBuffer(command->getIndexBuffer());
            commandBuffer->setInstanceBuffer(command->getInstanceBuffer());
            commandBuffer->drawElementsInstanced(command->getPrimitiveType(), command->getIndexFormat(),
                                                 command->getIndexDrawCount(), command->getIndexDrawOffset(),
                                                 command->getInstanceCount(), wireframe);
            // A negative instance count is taken as 0 before it is widened; converted directly it
            // would become a huge unsigned number. 6 indices drawn 100 times add 600.
            drawnVertices += uint64_t(std::max(command->getInstanceCount(), 0)) * command->getIndexDrawCount();
            break;
        default:
            commandBuffer->drawArrays(command->getPrimitiveType(), command->getVertexDrawStart(),
                                      command->getVertexDrawCount(), wireframe);
            drawnVertices += command->getVertexDrawCount();
            break;
        }
        ++drawnBatches;
        commandBuffer->endRenderPass();
    }
    if (command->getAfterCallback())
        command->getAfterCallback()();
}

// Opens a pass and applies the renderer's current state to it, so setters called earlier take
// effect here and not at the time of the call. Callers make sure that commandBuffer exists.
void Renderer::beginRenderPass()
{
    commandBuffer->beginRenderPass(currentRenderTarget, drawingPassDescriptor);
    // A copy, so that flags removed for this target are still set when a later pass draws to a
    // target that has the attachment.
    backend::DepthStencilDescriptor descriptor = depthStencilDescriptor;
    if (currentRenderTarget && !currentRenderTarget->isDefaultRenderTarget()) {
        auto flags = uint32_t(descriptor.flags);
        // Without a depth texture there is nothing to test or write, so both flags go; the stencil
        // flag is handled the same way on its own.
        if (!currentRenderTarget->getDepthAttachment().texture)
            flags &= ~uint32_t(DepthStencilFlags::DEPTH_TEST | DepthStencilFlags::DEPTH_WRITE);
        if (!currentRenderTarget->getStencilAttachment().texture)
            flags &= ~uint32_t(DepthStencilFlags::STENCIL_TEST);
        descriptor.flags = DepthStencilFlags(flags);
    }
    commandBuffer->updateDepthStencilState(descriptor);
    commandBuffer->setStencilReferenceValue(stencilReferenceValue);
    commandBuffer->setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    commandBuffer->setCullMode(cullMode);
    commandBuffer->setWinding(winding);
    applyScissor();
}

void Renderer::applyScissor()
{
    commandBuffer->setScissorRect(scissorEnabled, float(scissorRect.x), float(scissorRect.y),
                                  float(scissorRect.width), float(scissorRect.height));
}

// Only queues the clear, so it takes its place among the draws by global order, and it acts on the
// render target and scissor that are current when it is reached.
void Renderer::clear(backend::TargetBufferFlags flags, const Color4F& color, float depth, uint32_t stencil,
                     float globalOrder)
{
    CallbackCommand* command = nextCallbackCommand();
    command->setGlobalOrder(globalOrder);
    // The values wait in a list the renderer keeps, so the function stays small enough to be
    // stored without an allocation every frame.
    const size_t request = clearRequests.size();
    clearRequests.push_back({flags, color, depth, stencil});
    // Captures the position and not a reference, since the list may move in memory when more
    // clears are added. render() empties the list only after the queues have been visited.
    command->func = [this, request] {
        const ClearRequest& values = clearRequests[request];
        runClear(values.flags, values.color, values.depth, values.stencil);
    };
    addCommand(command);
}

void Renderer::runClear(backend::TargetBufferFlags flags, const Color4F& color, float depth, uint32_t stencil)
{
    if (!commandBuffer)
        return;
    backend::RenderPassDescriptor descriptor;
    descriptor.flags = flags;
    // Values are copied only for the buffers being cleared; the others keep the descriptor's
    // defaults.
    if (backend::hasFlag(flags, backend::TargetBufferFlags::COLOR0)) {
        descriptor.clearColorValue[0] = color.r;
        descriptor.clearColorValue[1] = color.g;
        descriptor.clearColorValue[2] = color.b;
        descriptor.clearColorValue[3] = color.a;
    }
    if (backend::hasFlag(flags, backend::TargetBufferFlags::DEPTH))
        descriptor.clearDepthValue = depth;
    if (backend::hasFlag(flags, backend::TargetBufferFlags::STENCIL))
        descriptor.clearStencilValue = float(stencil);
    // The pass below contains no draw, and beginRenderPass of this class is not used for it, so
    // the scissor has to be set separately.
    applyScissor();
    commandBuffer->beginRenderPass(currentRenderTarget, descriptor);
    commandBuffer->endRenderPass();
}

// Tells whether a node of this size may be in view, by testing its transformed centre against the
// visible rectangle enlarged by half the node's extent on each side. Touching the edge counts as
// visible.
bool Renderer::checkVisibility(const Mat4& transform, const Size& size)
{
    Director* director = Director::getInstance();
    const Scene* scene = director->getRunningScene();
    Camera* camera = Camera::getVisitingCamera();
    // The test is made only for the running scene's default camera; for another camera, or with no
    // scene, the node is reported visible and gets drawn.
    if (!scene || !camera || camera != scene->getDefaultCamera())
        return true;

    const float hx = size.width * 0.5f;
    const float hy = size.height * 0.5f;
    const float* m = transform.m;
    // Half the width of the upright box around the transformed node. A 100 by 50 node turned by 90
    // degrees (m[0] = m[5] = 0, m[1] = 1, m[4] = -1) has hx = 50 and hy = 25, which gives wx = 25
    // and wy = 50.
    const float wx = std::max(std::fabs(hx * m[0] - hy * m[4]), std::fabs(hx * m[0] + hy * m[4]));
    const float wy = std::max(std::fabs(hx * m[1] - hy * m[5]), std::fabs(hx * m[1] + hy * m[5]));
    const Vec3 center(m[0] * hx + m[4] * hy + m[12], m[1] * hx + m[5] * hy + m[13], m[2] * hx + m[6] * hy + m[14]);
    const CullView& view = cullViewFor(camera, director);
    // The stored rectangle is valid only in the plane z = 0, so a node lifted out of it is
    // projected below.
    if (view.flat && center.z == 0.0f) {
        return center.x >= view.left - wx && center.x <= view.right + wx && center.y >= view.bottom - wy &&
               center.y <= view.top + wy;
    }

    const Vec2 origin = director->getVisibleOrigin();
    const Size visible = director->getVisibleSize();
    // The general case: the centre is projected to the window and compared with the visible area
    // there, grown by wx and wy on both sides.
    const Vec2 point = camera->projectToWindowPoint(center);
    const float left = origin.x - wx;
    const float bottom = origin.y - wy;
    return point.x >= left && point.x <= left + visible.width + 2 * wx && point.y >= bottom &&
           point.y <= bottom + visible.height + 2 * wy;
}

// The visible rectangle in the plane z = 0, worked out once for each view: while the camera looks
// straight along z, that plane reaches the window by a scale and an offset on each axis, so a node's
// centre is tested against the rectangle without projecting it.
const Renderer::CullView& Renderer::cullViewFor(Camera* camera, Director* director)
{
    const Mat4& viewProjection = camera->getViewProjectionMatrix();
    const Vec2 origin = director->getVisibleOrigin();
    const Size visible = director->getVisibleSize();
    const Size window = director->getWindowSize();
    // Everything the rectangle depends on is compared, so a moved camera or a resized window leads
    // to a new one. A view found not to be flat is kept as well, which spares working that out
    // again for each node.
    if (cullView.camera == camera && std::memcmp(cullView.viewProjection.m, viewProjection.m, sizeof(viewProjection.m)) == 0 &&
        cullView.origin == origin && cullView.visible == visible && cullView.window == window)
        return cullView;
    cullView.camera = camera;
    cullView.viewProjection = viewProjection;
    cullView.origin = origin;
    cullView.visible = visible;
    cullView.window = window;
    const float* p = viewProjection.m;
    const float w = p[15];
    // Window x is (clip x / w + 1) * 0.5 * width, which splits into a scale and an offset. With
    // width 800, p[0] = 0.0025, p[12] = -1 and w = 1 the scale is 1 and the offset 0, so window
    // and world x agree. A zero w gives scale 0, which rules out the flat case.
    const float scaleX = w != 0.0f ? p[0] / w * 0.5f * window.width : 0.0f;
    const float scaleY = w != 0.0f ? p[5] / w * 0.5f * window.height : 0.0f;
    // With p[3] and p[7] zero, w is the same all over the plane; with p[1] and p[4] zero, x and y
    // do not mix. The scales are divisors below, so they must not be zero.
    cullView.flat = p[3] == 0.0f && p[7] == 0.0f && p[1] == 0.0f && p[4] == 0.0f && scaleX != 0.0f && scaleY != 0.0f;
    if (!cullView.flat)
        return cullView;
    const float offsetX = (p[12] / w + 1.0f) * 0.5f * window.width;
    const float offsetY = (p[13] / w + 1.0f) * 0.5f * window.height;
    // Runs the mapping backwards, from the edges of the visible area to world coordinates.
    const float x1 = (origin.x - offsetX) / scaleX;
    const float x2 = (origin.x + visible.width - offsetX) / scaleX;
    const float y1 = (origin.y - offsetY) / scaleY;
    const float y2 = (origin.y + visible.height - offsetY) / scaleY;
    // A negative scale, as in a mirrored view, swaps the two edges, so they are put in order here.
    cullView.left = std::min(x1, x2);
    cullView.right = std::max(x1, x2);
    cullView.bottom = std::min(y1, y2);
    cullView.top = std::max(y1, y2);
    return cullView;
}

void Renderer::pushStateBlock()
{
    stateBlockStack.push_back({getDepthTest(), getDepthWrite(), cullMode});
}

// Needs a matching pushStateBlock, as the stack is not checked for being empty. Only depth test,
// depth write and cull mode are restored; other state a command changed stays changed.
void Renderer::popStateBlock()
{
    const StateBlock block = stateBlockStack.back();
    stateBlockStack.pop_back();
    setDepthTest(block.depthTest);
    setDepthWrite(block.depthWrite);
    cullMode = block.cullMode;
}

// Changes just the one bit of the stored descriptor; the device sees it when the next pass opens.
void Renderer::setDepthStencilFlag(DepthStencilFlags flag, bool enabled)
{
    auto flags = uint32_t(depthStencilDescriptor.flags);
    flags = enabled ? flags | uint32_t(flag) : flags & ~uint32_t(flag);
    depthStencilDescriptor.flags = DepthStencilFlags(flags);
}

bool Renderer::hasDepthStencilFlag(DepthStencilFlags flag) const
{
    return backend::hasFlag(depthStencilDescriptor.flags, flag);
}

void Renderer::setDepthTest(bool enabled)
{
    setDepthStencilFlag(DepthStencilFlags::DEPTH_TEST, enabled);
}

bool Renderer::getDepthTest() const
{
    return hasDepthStencilFlag(DepthStencilFlags::DEPTH_TEST);
}

void Renderer::setDepthWrite(bool enabled)
{
    setDepthStencilFlag(DepthStencilFlags::DEPTH_WRITE, enabled);
}

bool Renderer::getDepthWrite() const
{
    return hasDepthStencilFlag(DepthStencilFlags::DEPTH_WRITE);
}

void Renderer::setStencilTest(bool enabled)
{
    setDepthStencilFlag(DepthStencilFlags::STENCIL_TEST, enabled);
}

bool Renderer::getStencilTest() const
{
    return hasDepthStencilFlag(DepthStencilFlags::STENCIL_TEST);
}

void Renderer::setDepthCompareFunction(backend::CompareFunction function)
{
    depthStencilDescriptor.depthCompareFunction = function;
}

backend::CompareFunction Renderer::getDepthCompareFunction() const
{
    return depthStencilDescriptor.depthCompareFunction;
}

void Renderer::setStencilCompareFunction(backend::CompareFunction function, uint32_t reference, uint32_t readMask)
{
    // Both faces get the same settings throughout, which is why the stencil getters can read the
    // front face alone.
    for (backend::StencilDescriptor* face : {&depthStencilDescriptor.frontFaceStencil,
                                             &depthStencilDescriptor.backFaceStencil}) {
        face->stencilCompareFunction = function;
        face->readMask = readMask;
    }
    // Kept outside the descriptor because it is handed to the command buffer by a call of its own
    // in beginRenderPass.
    stencilReferenceValue = reference;
}

void Renderer::setStencilOperation(backend::StencilOperation stencilFailure, backend::StencilOperation depthFailure,
                                   backend::StencilOperation stencilDepthPass)
{
    for (backend::StencilDescriptor* face : {&depthStencilDescriptor.frontFaceStencil,
                                             &depthStencilDescriptor.backFaceStencil}) {
        face->stencilFailureOperation = stencilFailure;
        face->depthFailureOperation = depthFailure;
        face->depthStencilPassOperation = stencilDepthPass;
    }
}

void Renderer::setStencilWriteMask(uint32_t mask)
{
    depthStencilDescriptor.frontFaceStencil.writeMask = mask;
    depthStencilDescriptor.backFaceStencil.writeMask = mask;
}

backend::StencilOperation Renderer::getStencilFailureOperation() const
{
    return depthStencilDescriptor.frontFaceStencil.stencilFailureOperation;
}

backend::StencilOperation Renderer::getStencilDepthFailureOperation() const
{
    return depthStencilDescriptor.frontFaceStencil.depthFailureOperation;
}

backend::StencilOperation Renderer::getStencilPassDepthPassOperation() const
{
    return depthStencilDescriptor.frontFaceStencil.depthStencilPassOperation;
}

backend::CompareFunction Renderer::getStencilCompareFunction() const
{
    return depthStencilDescriptor.frontFaceStencil.stencilCompareFunction;
}

uint32_t Renderer::getStencilReadMask() const
{
    return depthStencilDescriptor.frontFaceStencil.readMask;
}

uint32_t Renderer::getStencilWriteMask() const
{
    return depthStencilDescriptor.frontFaceStencil.writeMask;
}

void Renderer::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    viewport = {x, y, width, height};
}

void Renderer::setScissorRect(float x, float y, float width, float height)
{
    // Fractions are cut off toward zero, not rounded: 10.7 becomes 10 and -0.5 becomes 0.
    scissorRect = {int32_t(x), int32_t(y), int32_t(width), int32_t(height)};
}

backend::RenderTarget* Renderer::getOffscreenRenderTarget()
{
    // Made on first use without attachments and then shared by all callers, so each has to set the
    // attachments it needs. The renderer keeps the reference and releases it in its destructor.
    if (!offscreenRenderTarget)
        offscreenRenderTarget = backend::DriverBase::getInstance()->newRenderTarget(nullptr, nullptr, nullptr);
    return offscreenRenderTarget;
}

}
