/*
 * Stands in for the renderer's GPU backend: each class derives from a backend interface and keeps
 * what it is given in public members that a test can read afterwards. A test starts with
 * RecordingDeviceScope, whose driver is the factory for the command buffer, buffers, textures,
 * programs and pipelines. On the command buffer the set methods change private current state, and
 * a Draw has fields for that state next to the draw call's own arguments, so state has to be set
 * before the draw it is meant for. Switches on the driver and on the texture make requests fail,
 * to reach the renderer's error paths.
 */
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "renderer/backend/Buffer.h"
#include "renderer/backend/CommandBuffer.h"
#include "renderer/backend/DepthStencilState.h"
#include "renderer/backend/DriverBase.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/RenderPipeline.h"
#include "renderer/backend/RenderTarget.h"
#include "renderer/backend/TextureBackend.h"

// A GPU device that draws nothing and remembers what it was asked, for headless renderer tests and
// benchmarks. Never linked into the client.
namespace ax::test {

// Inherits the base constructors, so it is made from the same arguments as a backend Buffer, and
// holds its bytes in ordinary memory.
class RecordingBuffer : public backend::Buffer {
public:
    using Buffer::Buffer;
    void updateData(const void* data, size_t length) override;
    void updateSubData(const void* data, size_t offset, size_t length) override;

    // Shows the present state, not a history. To see what an earlier draw of the frame used, turn
    // on the command buffer's keepDrawnContents, which copies the bytes into the Draw.
    std::vector<uint8_t> contents;
    uint32_t updates = 0;
    // The bytes the last update wrote, from its offset.
    size_t lastUpdateLength = 0;
};

class RecordingTexture : public backend::Texture2DBackend {
public:
    // One record shape for the plain, compressed and sub-region uploads. The offsets come last and
    // default to 0, so an upload of a whole level can leave them out of the initializer.
    struct Upload {
        std::string kind;
        size_t width;
        size_t height;
        size_t level;
        int32_t plane;
        size_t length;
        // Where a sub-upload starts.
        size_t x = 0;
        size_t y = 0;
    };

    explicit RecordingTexture(const backend::TextureDescriptor& descriptor);

    void updateSamplerDescriptor(const backend::SamplerDescriptor& sampler) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const backend::TextureDescriptor& descriptor, int32_t index) override;
    // Reports planes, which starts at 0, so the count stays 0 until that field is raised.
    int32_t getCount() const override { return planes; }
    uintptr_t getHandler(int32_t index) const override;
    bool updateData(const void* data, size_t width, size_t height, size_t level, int32_t index) override;
    bool updateCompressedData(const void* data, size_t width, size_t height, size_t dataLength, size_t level,
                              int32_t index) override;
    bool updateSubData(size_t xOffset, size_t yOffset, size_t width, size_t height, size_t level, const void* data,
                       int32_t index) override;
    bool updateCompressedSubData(size_t xOffset, size_t yOffset, size_t width, size_t height, size_t dataLength,
                                 size_t level, const void* data, int32_t index) override;

    std::vector<backend::SamplerDescriptor> samplerUpdates;
    std::vector<backend::TextureDescriptor> descriptorUpdates;
    std::vector<Upload> uploads;
    // The first bytes of the last plain upload, to check conversions.
    std::vector<uint8_t> lastData;
    // Makes every upload report a failure.
    bool failUploads = false;
    // Sub-uploads refused for reaching outside their level.
    uint32_t outOfBoundsSubUploads = 0;
    uint64_t subDataSum = 0;
    int32_t planes = 0;

private:
    bool record(const Upload& upload);
};

// Knows the uniforms and attributes it is given; every other name is -1.
class RecordingProgram : public backend::Program {
public:
    RecordingProgram(size_t uniformBufferSize = 64);

    backend::UniformLocation getBuiltinUniformLocation(BuiltinUniform kind) const override;
    backend::UniformLocation getUniformLocation(std::string_view name) const override;
    int32_t getBuiltinAttributeLocation(BuiltinAttribute kind) const override;
    int32_t getAttributeLocation(std::string_view name) const override;
    // With -1 as the highest location, a loop from 0 up to and including it runs zero times.
    int32_t getMaxVertexLocation() const override { return -1; }
    int32_t getMaxFragmentLocation() const override { return -1; }
    // Hands out a reference to the member, so the result is good only while the program lives, and
    // it shows attributes added later.
    const AttributeMap& getActiveAttributes() const override { return attributes; }
    // The stage is ignored here and in the next method, so the vertex and fragment stages report
    // the same size and the same uniform map.
    size_t getUniformBufferSize(backend::ShaderStage) const override { return uniformBufferSize; }
    const UniformInfoMap& getActiveUniformInfos(backend::ShaderStage) const override { return uniformInfos; }

    // Add names before the code under test looks them up: a location fetched earlier is already
    // the -1 answer, and adding the name later does not change the caller's copy.
    void addUniform(std::string_view name, backend::UniformLocation location);
    void addAttribute(std::string_view name, int32_t location);

private:
    size_t uniformBufferSize;
    // The transparent std::equal_to<> is what lets the map look up a string_view without building
    // a std::string first. NameHash must give both forms of a name the same hash.
    tsl::robin_map<std::string, backend::UniformLocation, NameHash, std::equal_to<>> uniforms;
    AttributeMap attributes;
    UniformInfoMap uniformInfos;
};

// Has room for a single descriptor and keeps no history, so read it right after the update that
// matters.
class RecordingPipeline : public backend::RenderPipeline {
public:
    void update(const backend::RenderTarget* target, const backend::PipelineDescriptor& descriptor) override;

    backend::PipelineDescriptor last;
};

class RecordingCommandBuffer : public backend::CommandBuffer {
public:
    // The struct itself holds no reference on the program state, buffers or target, so treat those
    // pointers as identities unless the test keeps the objects alive. The blend and depth-stencil
    // descriptors are held by value.
    struct Draw {
        // "arrays", "elements" or "instanced".
        const char* kind;
        backend::PrimitiveType primitive;
        // Which of these fields carries information depends on the kind: drawArrays takes a start
        // and no offset, while both element draws take an offset and no start.
        size_t start;
        size_t count;
        size_t offset;
        int32_t instanceCount;
        bool wireframe;
        backend::ProgramState* programState;
        backend::BlendDescriptor blend;
        backend::DepthStencilDescriptor depthStencil;
        backend::CullMode cullMode;
        backend::Buffer* vertexBuffer;
        backend::Buffer* indexBuffer;
        backend::Buffer* instanceBuffer;
        backend::RenderTarget* target;
        // With keepDrawnContents: what the vertex and index buffers held at the draw.
        std::vector<uint8_t> vertexBytes;
        std::vector<uint8_t> indexBytes;
    };
    // The scissor and viewport are arrays of its own, so a change to the command buffer's current
    // arrays does not reach into a stored pass.
    struct Pass {
        backend::RenderTarget* target;
        backend::RenderPassDescriptor descriptor;
        bool scissorEnabled;
        float scissor[4];
        int32_t viewport[4];
    };

    ~RecordingCommandBuffer() override;

    // This setter and the next store the bare pointer: they take no reference and add no event, so
    // the caller must keep the object alive while it is current.
    void setDepthStencilState(backend::DepthStencilState* state) override { depthStencilState = state; }
    void setRenderPipeline(backend::RenderPipeline* pipeline) override { renderPipeline = pipeline; }
    bool beginFrame() override;
    void beginRenderPass(backend::RenderTarget* target, const backend::RenderPassDescriptor& descriptor) override;
    void updateDepthStencilState(const backend::DepthStencilDescriptor& descriptor) override;
    void updatePipelineState(const backend::RenderTarget* target, const backend::PipelineDescriptor& descriptor) override;
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void setCullMode(backend::CullMode mode) override { cullMode = mode; }
    void setWinding(backend::Winding value) override { winding = value; }
    // The vertex, index and instance buffers go through replace(), unlike the plain assignments
    // above, so the handling of a bound buffer has one home.
    void setVertexBuffer(backend::Buffer* buffer) override { replace(vertexBuffer, buffer); }
    void setProgramState(backend::ProgramState* state) override;
    void setIndexBuffer(backend::Buffer* buffer) override { replace(indexBuffer, buffer); }
    void setInstanceBuffer(backend::Buffer* buffer) override { replace(instanceBuffer, buffer); }
    void drawArrays(backend::PrimitiveType type, size_t start, size_t count, bool wireframe) override;
    // The index format has no field in Draw and is not passed on by record()'s parameters, so the
    // draws list does not tell it.
    void drawElements(backend::PrimitiveType type, backend::IndexFormat format, size_t count, size_t offset,
                      bool wireframe) override;
    void drawElementsInstanced(backend::PrimitiveType type, backend::IndexFormat format, size_t count, size_t offset,
                               int32_t instanceCount, bool wireframe) override;
    void endRenderPass() override;
    void endFrame() override;
    void setScissorRect(bool enabled, float x, float y, float width, float height) override;
    void readPixels(backend::RenderTarget* target, ReadPixelsCallback callback) override;
    // Leaves the uint32_t reference untouched, so the caller carries on with the value it passed
    // in.
    void setInstanceTransformAttributes(const backend::Program*, uint32_t&) override {}

    // Forgets what was recorded, keeping the storage.
    void clearRecords();

    // One line per call, in order, when recordEvents is on ("beginFrame", "pass 63", "draw 6", …).
    bool recordEvents = true;
    // Copies the bound buffers' contents into each draw, for tests that read what a draw used
    // although a later draw of the frame rewrites the buffers.
    bool keepDrawnContents = false;
    // Draws and passes are stored in separate lists. Their order relative to each other is in this
    // one, which needs recordEvents on.
    std::vector<std::string> events;
    std::vector<Draw> draws;
    std::vector<Pass> passes;
    uint32_t frames = 0;

private:
    // Takes the slot by reference so that it can change the member itself, whichever of the three
    // buffer slots the setter passes.
    void replace(backend::Buffer*& slot, backend::Buffer* buffer);
    // The parameters cover what differs between the three draw methods. Draw's other state fields
    // have their counterparts in the members below.
    void record(const char* kind, backend::PrimitiveType type, size_t start, size_t count, size_t offset,
                int32_t instances, bool wireframe);

    // Until a set call arrives the pointers are null, culling is off and the scissor is disabled.
    backend::DepthStencilState* depthStencilState = nullptr;
    backend::RenderPipeline* renderPipeline = nullptr;
    backend::RenderTarget* currentTarget = nullptr;
    backend::ProgramState* programState = nullptr;
    backend::Buffer* vertexBuffer = nullptr;
    backend::Buffer* indexBuffer = nullptr;
    backend::Buffer* instanceBuffer = nullptr;
    backend::CullMode cullMode = backend::CullMode::NONE;
    backend::Winding winding = backend::Winding::COUNTER_CLOCK_WISE;
    bool scissorEnabled = false;
    float scissor[4] = {0, 0, 0, 0};
    int32_t viewport[4] = {0, 0, 0, 0};
};

class RecordingDriver : public backend::DriverBase {
public:
    RecordingDriver();

    backend::CommandBuffer* newCommandBuffer() override;
    backend::Buffer* newBuffer(size_t size, backend::BufferType type, backend::BufferUsage usage) override;
    backend::TextureBackend* newTexture(const backend::TextureDescriptor& descriptor) override;
    backend::RenderTarget* newDefaultRenderTarget() override;
    backend::RenderTarget* newRenderTarget(backend::TextureBackend* color, backend::TextureBackend* depth,
                                           backend::TextureBackend* stencil) override;
    backend::DepthStencilState* newDepthStencilState() override;
    backend::RenderPipeline* newRenderPipeline() override;
    backend::Program* newProgram(std::string_view vertexSource, std::string_view fragmentSource) override;
    // Does nothing, so state held by objects the driver has made survives a reset.
    void resetState() override {}
    const char* getVendor() const override { return "kelvor"; }
    const char* getRenderer() const override { return "recording device"; }
    // Fixed answers describe an OpenGL ES 3.0 device without extensions, so results do not depend
    // on the machine running the test.
    const char* getVersion() const override { return "OpenGL ES 3.0"; }
    const char* getShaderVersion() const override { return "OpenGL ES GLSL ES 3.00"; }
    bool hasExtension(std::string_view) const override { return false; }
    std::string dumpExtensions() const override { return {}; }
    bool checkForFeatureSupported(backend::FeatureType feature) const override;
    backend::ShaderModule* newShaderModule(backend::ShaderStage stage, std::string_view source) override;

    // Lets a test choose a small limit and reach the handling of oversized textures without
    // allocating large ones.
    void setMaxTextureSize(int32_t size) { maxTextureSize = size; }

    // Starts empty, so a test inserts the features it wants present before running the code that
    // asks for them.
    std::set<backend::FeatureType> features;
    // The last command buffer made; the renderer owns it.
    RecordingCommandBuffer* commandBuffer = nullptr;
    // Read together with refuseBuffersAfter: with that at 2, two buffers are made and the third
    // request is refused. To refuse from now on, set it to the current value of this counter.
    int32_t buffersMade = 0;
    // Refuses every buffer once this many were made (-1: never).
    int32_t refuseBuffersAfter = -1;
    // Textures made from now on fail every upload.
    bool failTextureUploads = false;
    // Makes no program, as a driver whose shaders do not compile.
    bool refusePrograms = false;
};

// Installs a new recording driver as the process-wide one for its lifetime and refreshes the
// configuration's GPU answers from it.
class RecordingDeviceScope {
public:
    // Create the scope before the code under test fetches the process-wide driver, or that code
    // will hold a different one.
    RecordingDeviceScope();
    ~RecordingDeviceScope();

    // A plain pointer for setting switches and reading records; do not use it after the scope has
    // ended.
    RecordingDriver* driver;
};

}
