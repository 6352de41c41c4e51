/*
 * Records on the CPU side what one draw gives its program, for the renderer to read back through
 * the getters. References are counted by hand: each texture is retained when it enters
 * textureBindings and released when it is replaced or the state dies, while the program is held
 * from constructor to destructor. The layout pointer begins as the program's, and ownVertexLayout
 * decides whether the destructor deletes it.
 */
#include "renderer/backend/ProgramState.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/TextureBackend.h"
#include "renderer/backend/VertexLayout.h"

namespace ax::backend {

namespace {

void releaseTextures(TextureInfo& info)
{
    for (TextureBackend* texture : info.textures)
        if (texture)
            texture->release();
}

void retainTextures(const TextureInfo& info)
{
    for (TextureBackend* texture : info.textures)
        if (texture)
            texture->retain();
}

}

ProgramState::ProgramState(Program* program) : program(program), vertexLayout(program->getVertexLayout())
{
    program->retain();
    // At least one byte is allocated, so getUniformBuffer returns a real pointer, with size 1,
    // even for a program without uniforms.
    uniformBuffer.assign(std::max<size_t>(program->getUniformBufferSize(ShaderStage::VERTEX), 1), 0);
    // A custom program keeps the all-ones batchId and stays unbatchable; POSITION_COLOR, for
    // example, gets batchId 2.
    if (program->getProgramId() < ProgramType::BUILTIN_COUNT) {
        batchId = program->getProgramId();
        batchable = true;
    }
}

ProgramState::~ProgramState()
{
    // A robin_map iterator exposes its value as const except through value().
    for (auto it = textureBindings.begin(); it != textureBindings.end(); ++it)
        releaseTextures(it.value());
    if (ownVertexLayout)
        delete vertexLayout;
    program->release();
}

ProgramState* ProgramState::clone() const
{
    auto* copy = new ProgramState(program);
    copy->textureBindings = textureBindings;
    // The map copy duplicated raw pointers only, so the copy needs its own references before its
    // destructor may release them.
    for (const auto& [location, info] : copy->textureBindings)
        retainTextures(info);
    copy->uniformBuffer = uniformBuffer;
    if (ownVertexLayout) {
        copy->vertexLayout = new VertexLayout(*vertexLayout);
        copy->ownVertexLayout = true;
    } else {
        copy->vertexLayout = vertexLayout;
    }
    copy->batchId = batchId;
    copy->batchable = batchable;
    return copy;
}

UniformLocation ProgramState::getUniformLocation(std::string_view name) const
{
    return program->getUniformLocation(name);
}

UniformLocation ProgramState::getBuiltinUniformLocation(uint32_t kind) const
{
    return program->getBuiltinUniformLocation(Program::BuiltinUniform(kind));
}

void ProgramState::setUniform(const UniformLocation& location, const void* data, size_t size)
{
    if (location.location < 0 || location.offset < 0)
        return;
    const size_t start = size_t(location.location) + size_t(location.offset);
    // Subtracting after the first test avoids the overflow that start + size could have. With 64
    // bytes and start 48, 16 bytes fit and 20 are refused.
    if (start > uniformBuffer.size() || size > uniformBuffer.size() - start) {
        logWarn("{}[ProgramState] uniform of {} bytes at {} does not fit the {}-byte buffer\n", size, start,
                uniformBuffer.size());
        return;
    }
    std::memcpy(uniformBuffer.data() + start, data, size);
}

const uint8_t* ProgramState::getUniformBuffer(size_t* size) const
{
    if (size)
        *size = uniformBuffer.size();
    return uniformBuffer.data();
}

void ProgramState::setCallbackUniform(const UniformLocation& location, UniformCallback callback)
{
    uniformCallbacks[location] = std::move(callback);
}

void ProgramState::setTexture(TextureBackend* texture)
{
    if (!texture || texture->getCount() < 1)
        return;
    setTextureAtSlot(getBuiltinUniformLocation(Program::TEXTURE), 0, 0, texture);
    if (texture->getCount() >= 2)
        setTextureAtSlot(getBuiltinUniformLocation(Program::TEXTURE1), 1, 1, texture);
}

void ProgramState::setTextureAtLocation(const UniformLocation& location, int32_t slot, TextureBackend* texture)
{
    setTextureAtSlot(location, slot, 0, texture);
}

void ProgramState::setTextureAtSlot(const UniformLocation& location, int32_t slot, int32_t index,
                                    TextureBackend* texture)
{
    if (location.location < 0)
        return;
    TextureInfo& info = textureBindings[location.location];
    // A new entry has empty lists, so the size test must come before the element reads. A null
    // texture is stored as a null entry, which the retain and release helpers skip.
    if (info.textures.size() == 1 && info.textures[0] == texture && info.slots[0] == slot && info.indexes[0] == index)
        return;
    // Retain first: the texture may be the one being released.
    if (texture)
        texture->retain();
    releaseTextures(info);
    info.slots.assign(1, slot);
    info.indexes.assign(1, index);
    info.textures.assign(1, texture);
}

VertexLayout* ProgramState::getMutableVertexLayout()
{
    // Once the shared layout is defined, a state that wants changes gets an empty layout, not a
    // copy, and must describe every attribute again.
    if (ownVertexLayout || !vertexLayout->isValid())
        return vertexLayout;
    vertexLayout = new VertexLayout();
    ownVertexLayout = true;
    return vertexLayout;
}

void ProgramState::setVertexLayoutType(VertexLayoutKind kind)
{
    if (ownVertexLayout || vertexLayout->isValid())
        return;
    program->setupVertexLayout(kind);
}

}
