/*
 * Describes one draw with custom geometry, which a caller fills in and the renderer reads back
 * through the getters. A caller creates or sets the buffers, uploads data, then chooses the draw
 * type, primitive and range. The type can be moved but not copied, because each command accounts
 * for exactly one reference to its vertex and index buffers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "renderer/BlendFunc.h"
#include "renderer/commands/RenderCommand.h"

namespace ax {

namespace backend {
class Buffer;
}

// Draws with its own vertex and index buffers (owned); the instance buffer stays its creator's.
class CustomCommand : public RenderCommand {
public:
    // Selects which of the settings below matter: ARRAY goes by the vertex range, the ELEMENT
    // kinds by the index range, and ELEMENT_INSTANCED also by the instance buffer and count.
    enum class DrawType : uint32_t { ARRAY = 0, ELEMENT = 1, ELEMENT_INSTANCED = 2 };
    using CallbackFunc = std::function<void()>;

    CustomCommand() : RenderCommand(Type::CUSTOM_COMMAND) {}
    ~CustomCommand() override;
    // A plain copy would share the buffer pointers without a retain, and both destructors would
    // then release them.
    CustomCommand(const CustomCommand&) = delete;
    CustomCommand& operator=(const CustomCommand&) = delete;
    // The source is left without buffers and program state.
    CustomCommand(CustomCommand&& other) noexcept;
    CustomCommand& operator=(CustomCommand&& other) noexcept;

    using RenderCommand::init;
    // Blends colour and alpha alike with the function.
    void initWithBlendFunc(float globalOrder, const BlendFunc& blend);

    // Replace the buffer; the draw count becomes the capacity.
    backend::Buffer* createVertexBuffer(size_t vertexSize, size_t capacity, backend::BufferUsage usage);
    // The returned pointer is the command's own reference; a caller that keeps it beyond the
    // command has to retain it.
    backend::Buffer* createIndexBuffer(backend::IndexFormat format, size_t capacity, backend::BufferUsage usage);
    // Takes a reference of its own, so the caller keeps and releases its own. Null just drops the
    // current buffer.
    void setVertexBuffer(backend::Buffer* buffer);
    // The length is in bytes. Without a buffer the call does nothing, so create or set one first.
    void updateVertexBuffer(const void* data, size_t length);
    void updateIndexBuffer(const void* data, size_t length);

    backend::Buffer* getVertexBuffer() const { return vertexBuffer; }
    backend::Buffer* getIndexBuffer() const { return indexBuffer; }
    // The buffer is neither retained nor released here, so it has to outlive the command's use of
    // it.
    void setInstanceBuffer(backend::Buffer* buffer, int32_t count)
    {
        instanceBuffer = buffer;
        instanceCount = count;
    }
    backend::Buffer* getInstanceBuffer() const { return instanceBuffer; }
    int32_t getInstanceCount() const { return instanceCount; }

    // Counted in vertices, unlike the index offset below. Call it after createVertexBuffer, which
    // sets the count back to the full capacity.
    void setVertexDrawInfo(size_t start, size_t count)
    {
        vertexDrawStart = start;
        vertexDrawCount = count;
    }
    size_t getVertexDrawStart() const { return vertexDrawStart; }
    size_t getVertexDrawCount() const { return vertexDrawCount; }
    // The offset is in bytes into the index buffer.
    void setIndexDrawInfo(size_t offset, size_t count)
    {
        indexDrawOffset = offset;
        indexDrawCount = count;
    }
    size_t getIndexDrawOffset() const { return indexDrawOffset; }
    size_t getIndexDrawCount() const { return indexDrawCount; }
    void setDrawType(DrawType value) { drawType = value; }
    DrawType getDrawType() const { return drawType; }
    void setPrimitiveType(backend::PrimitiveType value) { primitiveType = value; }
    backend::PrimitiveType getPrimitiveType() const { return primitiveType; }
    backend::IndexFormat getIndexFormat() const { return indexFormat; }
    size_t getIndexSize() const { return indexSize; }
    size_t getVertexCapacity() const { return vertexCapacity; }
    size_t getIndexCapacity() const { return indexCapacity; }

    void setBeforeCallback(CallbackFunc callback) { beforeCallback = std::move(callback); }
    void setAfterCallback(CallbackFunc callback) { afterCallback = std::move(callback); }
    const CallbackFunc& getBeforeCallback() const { return beforeCallback; }
    const CallbackFunc& getAfterCallback() const { return afterCallback; }

private:
    // Takes over the fields of this class only; the callers copy the base part themselves and
    // release any old buffers before.
    void moveFrom(CustomCommand& other);
    void releaseBuffers();

    backend::Buffer* vertexBuffer = nullptr;
    backend::Buffer* indexBuffer = nullptr;
    backend::Buffer* instanceBuffer = nullptr;
    int32_t instanceCount = 0;
    size_t vertexDrawStart = 0;
    size_t vertexDrawCount = 0;
    size_t indexDrawOffset = 0;
    size_t indexDrawCount = 0;
    // Indexed drawing is the default, so a command without an index buffer has to be switched to
    // ARRAY.
    DrawType drawType = DrawType::ELEMENT;
    backend::PrimitiveType primitiveType = backend::PrimitiveType::TRIANGLE;
    backend::IndexFormat indexFormat = backend::IndexFormat::U_SHORT;
    // Bytes per index, 0 until createIndexBuffer derives it from the format.
    size_t indexSize = 0;
    size_t vertexCapacity = 0;
    size_t indexCapacity = 0;
    CallbackFunc beforeCallback;
    CallbackFunc afterCallback;
};

}
