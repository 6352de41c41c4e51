#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Object.h"
#include "renderer/backend/ProgramType.h"
#include "renderer/backend/Types.h"

namespace ax::backend {

class Program;
class TextureBackend;
class VertexLayout;

// What is bound at one sampler location; the three lists have equal length, always 1 here.
// The textures are retained by the owning program state.
struct TextureInfo {
    std::vector<int32_t> slots;
    std::vector<int32_t> indexes;
    std::vector<TextureBackend*> textures;
};

// A program together with what one draw gives it: uniform values, textures, uniform callbacks and,
// when it differs from the program's, a vertex layout of its own.
class ProgramState : public Object {
public:
    using UniformCallback = std::function<void(ProgramState*, const UniformLocation&)>;
    using UniformCallbackMap = tsl::robin_map<UniformLocation, UniformCallback, UniformLocationHash>;
    using TextureBindingMap = tsl::robin_map<int32_t, TextureInfo>;

    // Retains the program and takes its vertex layout without owning it.
    explicit ProgramState(Program* program);
    ~ProgramState() override;

    // A new state for the same program with copies of the textures, uniform values and layout;
    // uniform callbacks are not copied.
    ProgramState* clone() const;

    Program* getProgram() const { return program; }
    UniformLocation getUniformLocation(std::string_view name) const;
    UniformLocation getBuiltinUniformLocation(uint32_t kind) const;

    // Copies size bytes to location + offset of the uniform buffer; an unknown location, or one
    // that does not fit the buffer, changes nothing.
    void setUniform(const UniformLocation& location, const void* data, size_t size);
    const uint8_t* getUniformBuffer(size_t* size) const;

    void setCallbackUniform(const UniformLocation& location, UniformCallback callback);
    const UniformCallbackMap& getCallbackUniforms() const { return uniformCallbacks; }

    // Plane 0 at "u_tex0" on slot 0; a second plane also at "u_tex1" on slot 1.
    void setTexture(TextureBackend* texture);
    void setTextureAtLocation(const UniformLocation& location, int32_t slot, TextureBackend* texture);
    void setTextureAtSlot(const UniformLocation& location, int32_t slot, int32_t index, TextureBackend* texture);
    const TextureBindingMap& getTextureBindings() const { return textureBindings; }

    const VertexLayout* getVertexLayout() const { return vertexLayout; }
    // A layout of the state's own, made on first use, unless the program's layout is still
    // undefined: then defining the returned layout defines the program's.
    VertexLayout* getMutableVertexLayout();
    // Builds the kind on the program while the state shares its still undefined layout.
    void setVertexLayoutType(VertexLayoutKind kind);
    bool ownsVertexLayout() const { return ownVertexLayout; }

    uint64_t getBatchId() const { return batchId; }
    bool isBatchable() const { return batchable; }

private:
    Program* program;
    UniformCallbackMap uniformCallbacks;
    std::vector<uint8_t> uniformBuffer;
    TextureBindingMap textureBindings;
    VertexLayout* vertexLayout;
    bool ownVertexLayout = false;
    uint64_t batchId = ~uint64_t(0);
    bool batchable = false;
};

}
