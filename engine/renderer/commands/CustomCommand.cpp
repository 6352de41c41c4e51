/*
 * Manages the buffers and draw range of a custom draw. The command holds one reference to its
 * vertex buffer and one to its index buffer, whether it created the buffer or was handed it, and
 * gives them up on replacement, move assignment or destruction. Creating a buffer also resets the
 * capacity and draw count, so a narrower draw range has to be set afterwards.
 */
#include "renderer/commands/CustomCommand.h"

#include "renderer/backend/Buffer.h"
#include "renderer/backend/DriverBase.h"

namespace ax {

CustomCommand::~CustomCommand()
{
    releaseBuffers();
}

CustomCommand::CustomCommand(CustomCommand&& other) noexcept : RenderCommand(other)
{
    moveFrom(other);
}

CustomCommand& CustomCommand::operator=(CustomCommand&& other) noexcept
{
    // Without this check a self-move would release the buffers it is about to keep.
    if (this == &other)
        return *this;
    // The old buffers go first, as moveFrom overwrites the pointers without releasing them.
    releaseBuffers();
    RenderCommand::operator=(other);
    moveFrom(other);
    return *this;
}

void CustomCommand::moveFrom(CustomCommand& other)
{
    vertexBuffer = other.vertexBuffer;
    indexBuffer = other.indexBuffer;
    instanceBuffer = other.instanceBuffer;
    instanceCount = other.instanceCount;
    vertexDrawStart = other.vertexDrawStart;
    vertexDrawCount = other.vertexDrawCount;
    indexDrawOffset = other.indexDrawOffset;
    indexDrawCount = other.indexDrawCount;
    drawType = other.drawType;
    primitiveType = other.primitiveType;
    indexFormat = other.indexFormat;
    indexSize = other.indexSize;
    vertexCapacity = other.vertexCapacity;
    indexCapacity = other.indexCapacity;
    beforeCallback = std::move(other.beforeCallback);
    afterCallback = std::move(other.afterCallback);
    // The references move along with the pointers and no retain is made, so the source must forget
    // them or its destructor would release them a second time.
    other.vertexBuffer = nullptr;
    other.indexBuffer = nullptr;
    // The base class copy duplicated this pointer; clearing it leaves the program state with the
    // new command alone.
    other.pipelineDescriptor.programState = nullptr;
}

void CustomCommand::releaseBuffers()
{
    if (vertexBuffer)
        vertexBuffer->release();
    if (indexBuffer)
        indexBuffer->release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

void CustomCommand::initWithBlendFunc(float order, const BlendFunc& blend)
{
    globalOrder = order;
    backend::BlendDescriptor& descriptor = pipelineDescriptor.blendDescriptor;
    descriptor.blendEnabled = true;
    descriptor.sourceRGBBlendFactor = blend.src;
    descriptor.sourceAlphaBlendFactor = blend.src;
    descriptor.destinationRGBBlendFactor = blend.dst;
    descriptor.destinationAlphaBlendFactor = blend.dst;
}

backend::Buffer* CustomCommand::createVertexBuffer(size_t vertexSize, size_t capacity, backend::BufferUsage usage)
{
    if (vertexBuffer)
        vertexBuffer->release();
    vertexCapacity = capacity;
    vertexDrawCount = capacity;
    vertexBuffer =
        backend::DriverBase::getInstance()->newBuffer(vertexSize * capacity, backend::BufferType::VERTEX, usage);
    return vertexBuffer;
}

backend::Buffer* CustomCommand::createIndexBuffer(backend::IndexFormat format, size_t capacity,
                                                  backend::BufferUsage usage)
{
    if (indexBuffer)
        indexBuffer->release();
    indexFormat = format;
    indexCapacity = capacity;
    indexDrawCount = capacity;
    // Bytes per index: 600 U_SHORT indices take 1200 bytes, in the other format 2400.
    indexSize = format == backend::IndexFormat::U_SHORT ? 2 : 4;
    indexBuffer =
        backend::DriverBase::getInstance()->newBuffer(capacity * indexSize, backend::BufferType::INDEX, usage);
    return indexBuffer;
}

void CustomCommand::setVertexBuffer(backend::Buffer* buffer)
{
    if (buffer == vertexBuffer)
        return;
    // Retained before the old buffer is released, so that the release cannot take the new buffer
    // down with it. Capacity and draw count stay as they were.
    if (buffer)
        buffer->retain();
    if (vertexBuffer)
        vertexBuffer->release();
    vertexBuffer = buffer;
}

void CustomCommand::updateVertexBuffer(const void* data, size_t length)
{
    if (vertexBuffer)
        vertexBuffer->updateData(data, length);
}

void CustomCommand::updateIndexBuffer(const void* data, size_t length)
{
    if (indexBuffer)
        indexBuffer->updateData(data, length);
}

}
