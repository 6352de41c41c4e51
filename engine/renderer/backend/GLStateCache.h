#pragma once

#include <cstdint>

#include "renderer/backend/Types.h"

namespace ax::backend {

// The GL state the backend last set, so that calls which would change nothing are skipped. One
// record for the process, which owns exactly one GL context; main thread only. An entry is used only
// while valid: a zero-filled record (at start and after reset) issues every first call.
class GLStateCache {
public:
    static constexpr uint32_t kTextureUnits = 16;
    static constexpr uint32_t kTrackedAttributes = 16;

    // The record every backend call reads.
    static GLStateCache& current();
    // Replaces the record by an empty one, so the next change of each kind reaches GL.
    static void reset();

    void enableVertexAttribArray(uint32_t location);
    void disableVertexAttribArray(uint32_t location);
    uint32_t getEnabledAttributes() const { return enabledAttributes; }
    // Divisor 1 for an instanced location, 0 otherwise.
    void setVertexAttribDivisor(uint32_t location, bool instanced);
    // Points `location` at `buffer` (bound to GL_ARRAY_BUFFER here) with the given format.
    void vertexAttribPointer(uint32_t location, uint32_t buffer, int32_t size, uint32_t type, bool normalized,
                             int32_t stride, size_t offset);

    void bindBuffer(BufferType type, uint32_t buffer);
    // Forgets the binding of `type` when it names `buffer` (the buffer is being deleted).
    void forgetBuffer(BufferType type, uint32_t buffer);
    void bindUniformBufferBase(uint32_t index, uint32_t buffer);

    // `unit` is the GL enumerant GL_TEXTURE0 + n.
    void activeTexture(uint32_t unit);
    // Binds on the unit the active-texture entry names (unit 0 while it is unknown).
    void bindTexture(uint32_t target, uint32_t texture);
    // Forgets every unit that names `texture` (the texture is being deleted).
    void forgetTexture(uint32_t texture);

    void viewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void frontFace(Winding winding);
    void enableDepthTest(bool enabled);
    void enableBlend(bool enabled);
    void enableScissorTest(bool enabled);
    void enableStencilTest(bool enabled);
    void enableCullFace(bool enabled);
    void cullFaceMode(uint32_t mode);
    void scissor(int32_t x, int32_t y, int32_t width, int32_t height);
    void bindFramebuffer(uint32_t framebuffer);
    // Forgets the framebuffer binding when it names `framebuffer` (it is being deleted).
    void forgetFramebuffer(uint32_t framebuffer);

    void blendEquation(uint32_t rgb, uint32_t alpha);
    void blendFunc(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha, uint32_t destinationAlpha);
    void colorMask(bool red, bool green, bool blue, bool alpha);
    void depthMask(bool enabled);
    void depthFunc(uint32_t function);
    void useProgram(uint32_t program);

    void stencilFunc(uint32_t function, int32_t reference, uint32_t mask);
    void stencilFuncFront(uint32_t function, int32_t reference, uint32_t mask);
    void stencilFuncBack(uint32_t function, int32_t reference, uint32_t mask);
    void stencilOp(uint32_t stencilFail, uint32_t depthFail, uint32_t pass);
    void stencilOpFront(uint32_t stencilFail, uint32_t depthFail, uint32_t pass);
    void stencilOpBack(uint32_t stencilFail, uint32_t depthFail, uint32_t pass);
    void stencilMask(uint32_t mask);
    void stencilMaskFront(uint32_t mask);
    void stencilMaskBack(uint32_t mask);

private:
    template <typename T>
    struct Entry {
        T value{};
        bool valid = false;

        // True when GL must be told: the entry was unknown or held something else.
        bool change(const T& wanted)
        {
            if (valid && value == wanted)
                return false;
            value = wanted;
            valid = true;
            return true;
        }
    };

    struct TextureBinding {
        uint32_t target = 0;
        uint32_t texture = 0;
        bool operator==(const TextureBinding&) const = default;
    };
    struct Rect4 {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect4&) const = default;
    };
    struct Pair {
        uint32_t first = 0, second = 0;
        bool operator==(const Pair&) const = default;
    };
    struct Quad {
        uint32_t a = 0, b = 0, c = 0, d = 0;
        bool operator==(const Quad&) const = default;
    };
    struct Mask4 {
        bool red = false, green = false, blue = false, alpha = false;
        bool operator==(const Mask4&) const = default;
    };
    struct StencilFunction {
        uint32_t function = 0;
        int32_t reference = 0;
        uint32_t mask = 0;
        bool operator==(const StencilFunction&) const = default;
    };
    struct AttributePointer {
        uint32_t buffer = 0;
        int32_t size = 0;
        uint32_t type = 0;
        bool normalized = false;
        int32_t stride = 0;
        size_t offset = 0;
        bool operator==(const AttributePointer&) const = default;
    };
    struct Triple {
        uint32_t a = 0, b = 0, c = 0;
        bool operator==(const Triple&) const = default;
    };

    void setCapability(Entry<bool>& entry, uint32_t capability, bool enabled);
    int activeUnitIndex() const;

    uint32_t enabledAttributes = 0;
    uint32_t instancedAttributes = 0;
    Entry<uint32_t> boundBuffer[4];
    Entry<TextureBinding> boundTexture[kTextureUnits];
    Entry<AttributePointer> attributePointer[kTrackedAttributes];
    Entry<Rect4> viewportEntry;
    Entry<Rect4> scissorEntry;
    Entry<uint32_t> cullFaceEntry;
    Entry<uint32_t> frontFaceEntry;
    Entry<bool> depthTest;
    Entry<bool> blend;
    Entry<bool> scissorTest;
    Entry<uint32_t> framebuffer;
    Entry<Pair> blendEquationEntry;
    Entry<Quad> blendFuncEntry;
    Entry<Mask4> colorMaskEntry;
    Entry<bool> depthMaskEntry;
    Entry<uint32_t> depthFuncEntry;
    Entry<bool> stencilTest;
    Entry<bool> cullFace;
    Entry<uint32_t> program;
    Entry<StencilFunction> stencilFuncEntry, stencilFuncFrontEntry, stencilFuncBackEntry;
    Entry<Triple> stencilOpEntry, stencilOpFrontEntry, stencilOpBackEntry;
    Entry<uint32_t> stencilMaskEntry, stencilMaskFrontEntry, stencilMaskBackEntry;
    Entry<uint32_t> activeTextureEntry;
    Entry<Pair> uniformBufferBinding;
};

}
