#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Color.h"
#include "base/math/Mat4.h"
#include "base/math/Vec2.h"
#include "base/math/Size.h"
#include "base/TexturedVertex.h"
#include "renderer/backend/Types.h"

namespace ax {

class CallbackCommand;
class Camera;
class Director;
class CustomCommand;
class GroupCommand;
class GroupCommandManager;
class RenderCommand;
class TrianglesCommand;

namespace backend {
class Buffer;
class CommandBuffer;
class DepthStencilState;
class RenderPipeline;
class RenderTarget;
}

struct ScissorRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One render queue: commands split by global order, 3D and transparency.
struct RenderQueue {
    enum Group : size_t {
        GLOBALZ_NEG = 0,
        OPAQUE_3D = 1,
        TRANSPARENT_3D = 2,
        GLOBALZ_ZERO = 3,
        GLOBALZ_POS = 4,
        QUEUE_COUNT = 5,
    };

    void push_back(RenderCommand* command);
    // The list a command of that order and kind goes to.
    std::vector<RenderCommand*>& listFor(const RenderCommand& command);
    // Stable: commands of equal key keep the order they were added in.
    void sort();
    // Keeps the storage.
    void clear();
    size_t size() const;

    std::array<std::vector<RenderCommand*>, QUEUE_COUNT> commands;
};

// Collects a frame's render commands while the scene is visited, sorts them, merges textured
// triangles of one material into batches and draws everything through the GPU device. One per
// process, owned by the director; main thread only.
class Renderer {
public:
    static constexpr uint32_t kBatchVertexCapacity = 65536;
    static constexpr uint32_t kBatchIndexCapacity = kBatchVertexCapacity * 6 / 4;

    struct StateBlock {
        bool depthTest;
        bool depthWrite;
        backend::CullMode cullMode;
    };

    struct BatchToDraw {
        TrianglesCommand* command = nullptr;
        uint32_t indicesToDraw = 0;
        uint32_t offset = 0;
    };

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes the GPU objects; runs once, later calls change nothing.
    void init();
    void beginFrame();
    void endFrame();

    void addCommand(RenderCommand* command);
    // Draws one quad in the material of a command made ready with TrianglesCommand::initMaterial
    // (batchable, not 3D). The corners are transformed now into the renderer's own vertex store;
    // a quad that follows one of the same material, order and queue joins its command, so a run of
    // sprites costs one command and one copy of its vertices.
    void addQuad(const TrianglesCommand& material, const TexturedQuad& quad, const Mat4& transform);
    void pushGroup(int32_t renderQueueId);
    void popGroup();
    int32_t createRenderQueue();
    // Pooled commands: every one handed out must be added to a queue this frame; they return to
    // their pool when the frame is rendered.
    GroupCommand* nextGroupCommand();
    CallbackCommand* nextCallbackCommand();

    void render();
    // Queues a clear that runs when the render pass reaches its global order.
    void clear(backend::TargetBufferFlags flags, const Color4F& color, float depth, uint32_t stencil,
               float globalOrder);
    // False when a node of that size and transform lies outside the visible area of the default
    // camera; always true for other cameras.
    bool checkVisibility(const Mat4& transform, const Size& size);

    void setDepthTest(bool enabled);
    bool getDepthTest() const;
    void setDepthWrite(bool enabled);
    bool getDepthWrite() const;
    void setStencilTest(bool enabled);
    bool getStencilTest() const;
    void setDepthCompareFunction(backend::CompareFunction function);
    backend::CompareFunction getDepthCompareFunction() const;
    void setStencilCompareFunction(backend::CompareFunction function, uint32_t reference, uint32_t readMask);
    void setStencilOperation(backend::StencilOperation stencilFailure, backend::StencilOperation depthFailure,
                             backend::StencilOperation stencilDepthPass);
    void setStencilWriteMask(uint32_t mask);
    backend::StencilOperation getStencilFailureOperation() const;
    backend::StencilOperation getStencilDepthFailureOperation() const;
    backend::StencilOperation getStencilPassDepthPassOperation() const;
    backend::CompareFunction getStencilCompareFunction() const;
    uint32_t getStencilReadMask() const;
    uint32_t getStencilWriteMask() const;
    uint32_t getStencilReferenceValue() const { return stencilReferenceValue; }

    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    const ScissorRect& getViewport() const { return viewport; }
    void setCullMode(backend::CullMode mode) { cullMode = mode; }
    backend::CullMode getCullMode() const { return cullMode; }
    void setWinding(backend::Winding value) { winding = value; }
    backend::Winding getWinding() const { return winding; }
    void setScissorTest(bool enabled) { scissorEnabled = enabled; }
    bool getScissorTest() const { return scissorEnabled; }
    // Truncated toward zero to whole pixels.
    void setScissorRect(float x, float y, float width, float height);
    const ScissorRect& getScissorRect() const { return scissorRect; }

    backend::RenderTarget* getRenderTarget() const { return currentRenderTarget; }
    void setRenderTarget(backend::RenderTarget* target) { currentRenderTarget = target; }
    backend::RenderTarget* getDefaultRenderTarget() const { return defaultRenderTarget; }
    // Made on first use, without attachments.
    backend::RenderTarget* getOffscreenRenderTarget();
    backend::CommandBuffer* getCommandBuffer() const { return commandBuffer; }
    GroupCommandManager* getGroupCommandManager() const { return groupCommandManager; }

    uint64_t getDrawnBatches() const { return drawnBatches; }
    void setDrawnBatches(uint64_t count) { drawnBatches = count; }
    uint64_t getDrawnVertices() const { return drawnVertices; }
    void setDrawnVertices(uint64_t count) { drawnVertices = count; }

private:
    // The batch buffers, made once.
    class TriangleCommandBufferManager {
    public:
        ~TriangleCommandBufferManager();
        void createBuffer();
        backend::Buffer* getVertexBuffer() const;
        backend::Buffer* getIndexBuffer() const;

    private:
        size_t currentIndex = 0;
        std::vector<backend::Buffer*> vertexBuffers;
        std::vector<backend::Buffer*> indexBuffers;
    };

    // What visibility tests of one view share.
    struct CullView {
        Camera* camera = nullptr;
        Mat4 viewProjection;
        Vec2 origin;
        Size visible;
        Size window;
        bool flat = false;
        float left = 0;
        float right = 0;
        float bottom = 0;
        float top = 0;
    };

    const CullView& cullViewFor(Camera* camera, Director* director);
    TrianglesCommand* startQuadRun(const TrianglesCommand& material);
    void recyclePooledCommands();
    void recycleCallback(CallbackCommand* command);
    void visitRenderQueue(int32_t queueId);
    void processRenderList(int32_t queueId, RenderQueue::Group group);
    void processRenderCommand(RenderCommand* command);
    void queueTriangles(TrianglesCommand* command);
    void flush();
    void stageQueuedTriangles();
    void drawBatches();
    void uploadChangedIndices();
    void drawCustomCommand(CustomCommand* command);
    void beginRenderPass();
    void applyScissor();
    void runClear(backend::TargetBufferFlags flags, const Color4F& color, float depth, uint32_t stencil);
    struct ClearRequest {
        backend::TargetBufferFlags flags;
        Color4F color;
        float depth;
        uint32_t stencil;
    };

    void pushStateBlock();
    void popStateBlock();
    void setDepthStencilFlag(backend::DepthStencilFlags flag, bool enabled);
    bool hasDepthStencilFlag(backend::DepthStencilFlags flag) const;

    backend::RenderPipeline* renderPipeline = nullptr;
    ScissorRect viewport;
    backend::CullMode cullMode = backend::CullMode::NONE;
    backend::Winding winding = backend::Winding::COUNTER_CLOCK_WISE;
    std::vector<int32_t> groupStack;
    std::vector<RenderQueue> renderQueues;
    std::vector<TrianglesCommand*> queuedTriangleCommands;
    std::vector<CallbackCommand*> callbackCommandsPool;
    std::vector<GroupCommand*> groupCommandPool;
    std::unique_ptr<TexturedVertex[]> stagingVertices;
    std::unique_ptr<uint16_t[]> stagingIndices;
    // Where the flush's vertices are uploaded from: the staging array, or a quad run drawn alone.
    const TexturedVertex* uploadSource = nullptr;
    // The quads of addQuad: blocks of one batch each, kept from frame to frame, and the runs over
    // them that this frame queued. Only the newest run can grow: it ends where the block is filled.
    std::vector<std::unique_ptr<TexturedVertex[]>> quadBlocks;
    size_t quadBlocksInUse = 0;
    uint32_t quadBlockFill = 0;
    std::vector<std::unique_ptr<TrianglesCommand>> quadRuns;
    size_t quadRunsInUse = 0;
    TrianglesCommand* newestQuadRun = nullptr;
    std::unique_ptr<uint16_t[]> quadIndices;
    // What the index buffer holds: frames of quads stage the same indices again, which then need no
    // upload; a longer or different run is written as a new store.
    std::vector<uint16_t> uploadedIndices;
    backend::Buffer* vertexBuffer = nullptr;
    backend::Buffer* indexBuffer = nullptr;
    TriangleCommandBufferManager bufferManager;
    backend::CommandBuffer* commandBuffer = nullptr;
    backend::RenderPassDescriptor drawingPassDescriptor;
    backend::DepthStencilState* depthStencilState = nullptr;
    backend::DepthStencilDescriptor depthStencilDescriptor;
    std::vector<BatchToDraw> batches;
    size_t usedBatches = 0;
    uint32_t queuedTotalVertexCount = 0;
    uint32_t queuedTotalIndexCount = 0;
    uint32_t filledIndexCount = 0;
    uint32_t filledVertexCount = 0;
    uint64_t drawnBatches = 0;
    uint64_t drawnVertices = 0;
    GroupCommandManager* groupCommandManager = nullptr;
    uint32_t stencilReferenceValue = 0;
    backend::RenderTarget* defaultRenderTarget = nullptr;
    backend::RenderTarget* currentRenderTarget = nullptr;
    backend::RenderTarget* offscreenRenderTarget = nullptr;
    ScissorRect scissorRect;
    bool scissorEnabled = false;
    std::vector<StateBlock> stateBlockStack;
    // Values of the clears queued since the last render.
    std::vector<ClearRequest> clearRequests;
    CullView cullView;
    bool initialized = false;
};

}
