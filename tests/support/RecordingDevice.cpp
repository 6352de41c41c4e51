/*
 * Implements the render backend in memory, so that tests can check what the renderer asked for
 * without a GPU. RecordingDeviceScope installs a RecordingDriver, which hands out buffers,
 * textures, programs and pipelines that note their updates. The command buffer keeps the current
 * state, and each draw call copies it into a record that tests read later. Switches on the driver
 * make it refuse buffers, programs or texture uploads, to exercise failure paths.
 */
#include "support/RecordingDevice.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <fmt/format.h>

#include "base/Configuration.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ShaderModule.h"

namespace ax::test {

using namespace backend;

void RecordingBuffer::updateData(const void* data, size_t length)
{
    ++updates;
    lastUpdateLength = length;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Null data stands for a buffer of length zero bytes. In both cases the contents take the new
    // length, whatever their size was before.
    if (bytes)
        contents.assign(bytes, bytes + length);
    else
        contents.assign(length, 0);
}

void RecordingBuffer::updateSubData(const void* data, size_t offset, size_t length)
{
    ++updates;
    lastUpdateLength = length;
    // Grows to fit and zeroes the gap: 4 bytes updated at offset 6 with length 2 become 8, of
    // which bytes 4 and 5 are zero.
    if (contents.size() < offset + length)
        contents.resize(offset + length);
    std::memcpy(contents.data() + offset, data, length);
}

RecordingTexture::RecordingTexture(const TextureDescriptor& descriptor)
{
    // Calls the base version directly, so the descriptor of creation does not appear in
    // descriptorUpdates, which lists later changes.
    TextureBackend::updateTextureDescriptor(descriptor, 0);
}

void RecordingTexture::updateSamplerDescriptor(const SamplerDescriptor& sampler)
{
    samplerUpdates.push_back(sampler);
}

void RecordingTexture::generateMipmaps()
{
    // For a render target the request is ignored and the mipmap flag stays as it was.
    if (textureUsage != TextureUsage::RENDER_TARGET)
        mipmaps = true;
}

void RecordingTexture::updateTextureDescriptor(const TextureDescriptor& descriptor, int32_t index)
{
    descriptorUpdates.push_back(descriptor);
    TextureBackend::updateTextureDescriptor(descriptor, index);
}

uintptr_t RecordingTexture::getHandler(int32_t index) const
{
    // A made-up handle that is nonzero for planes below the uploaded count: plane 0 gives 1, and a
    // plane not reached yet gives 0.
    return index < planes ? uintptr_t(index + 1) : 0;
}

bool RecordingTexture::record(const Upload& upload)
{
    // A plane above 1 is refused without a trace. An upload refused by failUploads is still
    // listed, but does not raise the plane count or set the mipmap flag.
    if (upload.plane > 1)
        return false;
    uploads.push_back(upload);
    if (failUploads)
        return false;
    planes = std::max(planes, upload.plane + 1);
    if (upload.level > 0)
        mipmaps = true;
    return true;
}

bool RecordingTexture::updateData(const void* data, size_t w, size_t h, size_t level, int32_t index)
{
    // Size from the bit depth: 2 × 2 pixels at 32 bits are 16 bytes. At most the first 16 are kept
    // for tests to look at.
    const size_t length = w * h * bitsPerPixel / 8;
    const auto* bytes = static_cast<const uint8_t*>(data);
    lastData.assign(bytes, bytes + std::min<size_t>(length, 16));
    return record({"data", w, h, level, index, length});
}

bool RecordingTexture::updateCompressedData(const void*, size_t w, size_t h, size_t length, size_t level, int32_t index)
{
    return record({"compressed", w, h, level, index, length});
}

bool RecordingTexture::updateSubData(size_t x, size_t y, size_t w, size_t h, size_t level, const void* data,
                                     int32_t index)
{
    // As GL does, a region outside the level is refused without reading anything.
    if (x + w > std::max<size_t>(getWidth() >> level, 1) || y + h > std::max<size_t>(getHeight() >> level, 1)) {
        // A 64-pixel-wide texture is 16 wide at level 2, so x 8 with width 8 fits and width 9
        // lands here. The refusal is counted but not added to uploads.
        ++outOfBoundsSubUploads;
        return false;
    }
    const size_t length = w * h * bitsPerPixel / 8;
    // Every byte is read, so that a source shorter than the region shows under the sanitizers.
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The sum continues from earlier calls and is stored in a member, so the reads have a result
    // that is used.
    subDataSum = std::accumulate(bytes, bytes + length, subDataSum);
    Upload upload{"sub", w, h, level, index, length};
    upload.x = x;
    upload.y = y;
    return record(upload);
}

bool RecordingTexture::updateCompressedSubData(size_t, size_t, size_t w, size_t h, size_t length, size_t level,
                                               const void*, int32_t index)
{
    // The position is not recorded, and unlike updateSubData there is no bounds check.
    return record({"compressedSub", w, h, level, index, length});
}

RecordingProgram::RecordingProgram(size_t uniformBufferSize) : Program("", ""), uniformBufferSize(uniformBufferSize)
{
}

UniformLocation RecordingProgram::getBuiltinUniformLocation(BuiltinUniform kind) const
{
    const std::string_view name = builtinUniformName(kind);
    // Goes through the lookup by name, so one addUniform call serves both ways of asking. A kind
    // without a name gives a default location.
    return name.empty() ? UniformLocation() : getUniformLocation(name);
}

UniformLocation RecordingProgram::getUniformLocation(std::string_view name) const
{
    auto found = uniforms.find(name);
    return found == uniforms.end() ? UniformLocation() : found->second;
}

int32_t RecordingProgram::getBuiltinAttributeLocation(BuiltinAttribute kind) const
{
    const std::string_view name = builtinAttributeName(kind);
    // -1 means not found, both for a kind without a name and for a name that was not added.
    return name.empty() ? -1 : getAttributeLocation(name);
}

int32_t RecordingProgram::getAttributeLocation(std::string_view name) const
{
    auto found = attributes.find(name);
    return found == attributes.end() ? -1 : found->second.location;
}

void RecordingProgram::addUniform(std::string_view name, UniformLocation location)
{
    // Adding a name again replaces its location.
    uniforms[std::string(name)] = location;
}

void RecordingProgram::addAttribute(std::string_view name, int32_t location)
{
    attributes[std::string(name)] = AttributeBindInfo{location, 0, 0};
}

void RecordingPipeline::update(const RenderTarget*, const PipelineDescriptor& descriptor)
{
    // Keeps just the latest descriptor; a draw takes its blend state from here, so the pipeline
    // must be updated before the draw it is meant for.
    last = descriptor;
}

RecordingCommandBuffer::~RecordingCommandBuffer()
{
    // Gives back the references still held: the program state here, the bound buffers in
    // endRenderPass.
    setProgramState(nullptr);
    endRenderPass();
}

bool RecordingCommandBuffer::beginFrame()
{
    ++frames;
    if (recordEvents)
        events.emplace_back("beginFrame");
    return true;
}

void RecordingCommandBuffer::beginRenderPass(RenderTarget* target, const RenderPassDescriptor& descriptor)
{
    currentTarget = target;
    // Scissor and viewport are copied as they stand now, so a change made after the pass begins
    // does not show in its record.
    passes.push_back({target, descriptor, scissorEnabled, {scissor[0], scissor[1], scissor[2], scissor[3]},
                      {viewport[0], viewport[1], viewport[2], viewport[3]}});
    if (recordEvents)
        events.push_back(fmt::format("pass {}", uint32_t(descriptor.flags)));
}

void RecordingCommandBuffer::updateDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    if (depthStencilState)
        depthStencilState->update(descriptor);
}

void RecordingCommandBuffer::updatePipelineState(const RenderTarget* target, const PipelineDescriptor& descriptor)
{
    if (renderPipeline)
        renderPipeline->update(target, descriptor);
}

void RecordingCommandBuffer::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
}

void RecordingCommandBuffer::setProgramState(ProgramState* state)
{
    // Retains the new state before releasing the old one, so setting the same state again cannot
    // destroy it in between.
    if (state)
        state->retain();
    if (programState)
        programState->release();
    programState = state;
}

void RecordingCommandBuffer::replace(Buffer*& slot, Buffer* buffer)
{
    // Null leaves the bound buffer in place, unlike in setProgramState, where it clears;
    // endRenderPass is what empties the slots.
    if (!buffer || buffer == slot)
        return;
    buffer->retain();
    if (slot)
        slot->release();
    slot = buffer;
}

void RecordingCommandBuffer::record(const char* kind, PrimitiveType type, size_t start, size_t count, size_t offset,
                                    int32_t instances, bool wireframe)
{
    // The cast relies on the pipeline coming from RecordingDriver, which makes no other kind.
    const auto* pipeline = static_cast<const RecordingPipeline*>(renderPipeline);
    // Blend and depth settings are stored by value, so later updates do not alter earlier draws.
    // Without a pipeline or depth state, the record holds default descriptors.
    draws.push_back({kind, type, start, count, offset, instances, wireframe, programState,
                     pipeline ? pipeline->last.blendDescriptor : BlendDescriptor(),
                     depthStencilState ? depthStencilState->getDepthStencilInfo() : DepthStencilDescriptor(),
                     cullMode, vertexBuffer, indexBuffer, instanceBuffer, currentTarget, {}, {}});
    // Buffers can be refilled between draws, so the bytes are copied now if a test wants to see
    // what this draw used.
    if (keepDrawnContents) {
        if (vertexBuffer)
            draws.back().vertexBytes = static_cast<const RecordingBuffer*>(vertexBuffer)->contents;
        if (indexBuffer)
            draws.back().indexBytes = static_cast<const RecordingBuffer*>(indexBuffer)->contents;
    }
    if (recordEvents)
        events.push_back(fmt::format("draw {} {}", kind, count));
    // A draw uses up its program state: it must be set again before the next one, or that record
    // holds null. This has to follow the push above, which reads the state.
    setProgramState(nullptr);
}

void RecordingCommandBuffer::drawArrays(PrimitiveType type, size_t start, size_t count, bool wireframe)
{
    // The zeros fill what this kind lacks: arrays have no index offset, and indexed draws have no
    // start. An instance count is recorded for instanced draws alone.
    record("arrays", type, start, count, 0, 0, wireframe);
}

void RecordingCommandBuffer::drawElements(PrimitiveType type, IndexFormat, size_t count, size_t offset, bool wireframe)
{
    record("elements", type, 0, count, offset, 0, wireframe);
}

void RecordingCommandBuffer::drawElementsInstanced(PrimitiveType type, IndexFormat, size_t count, size_t offset,
                                                   int32_t instanceCount, bool wireframe)
{
    record("instanced", type, 0, count, offset, instanceCount, wireframe);
}

void RecordingCommandBuffer::endRenderPass()
{
    // Unbinds the three buffers and drops their references, so the next pass must bind its own.
    for (Buffer** slot : {&vertexBuffer, &indexBuffer, &instanceBuffer}) {
        if (*slot)
            (*slot)->release();
        *slot = nullptr;
    }
    if (recordEvents)
        events.emplace_back("endPass");
}

void RecordingCommandBuffer::endFrame()
{
    if (recordEvents)
        events.emplace_back("endFrame");
}

void RecordingCommandBuffer::setScissorRect(bool enabled, float x, float y, float width, float height)
{
    scissorEnabled = enabled;
    scissor[0] = x;
    scissor[1] = y;
    scissor[2] = width;
    scissor[3] = height;
}

void RecordingCommandBuffer::readPixels(RenderTarget*, ReadPixelsCallback callback)
{
    // Answers at once with an empty descriptor, so code that waits for the callback goes on
    // without pixels.
    callback(PixelBufferDescriptor());
}

void RecordingCommandBuffer::clearRecords()
{
    // Clears just the lists; the frame count, bound objects, viewport and scissor carry on.
    events.clear();
    draws.clear();
    passes.clear();
}

RecordingDriver::RecordingDriver()
{
    // Fixed limits, set before RecordingDeviceScope has Configuration gather them, so results do
    // not depend on the machine.
    maxAttributes = 16;
    maxTextureSize = 4096;
    maxTextureUnits = 16;
}

CommandBuffer* RecordingDriver::newCommandBuffer()
{
    // The member points to the latest command buffer, which is how a test reaches the records;
    // another call replaces it.
    commandBuffer = new RecordingCommandBuffer();
    return commandBuffer;
}

Buffer* RecordingDriver::newBuffer(size_t size, BufferType type, BufferUsage usage)
{
    // A negative value means no limit. With 2, two buffers are made and later requests get null;
    // refusals do not count as made.
    if (refuseBuffersAfter >= 0 && buffersMade >= refuseBuffersAfter)
        return nullptr;
    ++buffersMade;
    return new RecordingBuffer(size, type, usage);
}

TextureBackend* RecordingDriver::newTexture(const TextureDescriptor& descriptor)
{
    // Other texture types, such as cube maps, get null.
    if (descriptor.textureType != TextureType::TEXTURE_2D)
        return nullptr;
    auto* texture = new RecordingTexture(descriptor);
    // Copied at creation, so changing the driver's switch affects textures made afterwards, not
    // existing ones.
    texture->failUploads = failTextureUploads;
    return texture;
}

RenderTarget* RecordingDriver::newDefaultRenderTarget()
{
    return new RenderTarget(true);
}

RenderTarget* RecordingDriver::newRenderTarget(TextureBackend* color, TextureBackend* depth, TextureBackend* stencil)
{
    auto* target = new RenderTarget(false);
    target->setColorAttachment(color);
    target->setDepthAttachment(depth);
    target->setStencilAttachment(stencil);
    return target;
}

DepthStencilState* RecordingDriver::newDepthStencilState()
{
    return new DepthStencilState();
}

RenderPipeline* RecordingDriver::newRenderPipeline()
{
    return new RecordingPipeline();
}

Program* RecordingDriver::newProgram(std::string_view, std::string_view)
{
    if (refusePrograms)
        return nullptr;
    // The sources are ignored and nothing is compiled; locations are supplied through addUniform
    // and addAttribute.
    return new RecordingProgram();
}

bool RecordingDriver::checkForFeatureSupported(FeatureType feature) const
{
    // A feature counts as supported when the test has put it in the set.
    return features.count(feature) != 0;
}

ShaderModule* RecordingDriver::newShaderModule(ShaderStage stage, std::string_view)
{
    return new ShaderModule(stage);
}

RecordingDeviceScope::RecordingDeviceScope() : driver(new RecordingDriver())
{
    DriverBase::setInstance(driver);
    // Must follow setInstance, so that the limits and features gathered are those of this driver.
    Configuration::getInstance()->gatherGPUInfo();
}

RecordingDeviceScope::~RecordingDeviceScope()
{
    DriverBase::destroyInstance();
    // Gathers again once the driver is gone, so that its values do not linger for later tests.
    Configuration::getInstance()->gatherGPUInfo();
}

}
