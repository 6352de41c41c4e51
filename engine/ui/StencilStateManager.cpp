/*
 * Carries out one clipping layer as a sequence of renderer state changes. onBeforeVisit queues a
 * quad whose callbacks run beginLayer before it and prepareStencilDraw after it; the clipping
 * shape is drawn next, then onAfterDrawStencil sets up the test for the children, and onAfterVisit
 * puts the saved state back. The calls depend on that order, because each relies on the masks and
 * saved values beginLayer recorded. The layer counter is shared by all managers, so each
 * beginLayer needs its matching onAfterVisit.
 */
#include "ui/StencilStateManager.h"

#include "base/Director.h"
#include "base/Log.h"
#include "base/math/Mat4.h"
#include "renderer/Renderer.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"

namespace ax {

namespace {
using backend::CompareFunction;
using backend::StencilOperation;

// Corners in clip space: with the identity matrix set in onBeforeVisit they cover the whole
// viewport.
constexpr float kQuadVertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
constexpr uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};
constexpr float kWhite[] = {1.0f, 1.0f, 1.0f, 1.0f};

Renderer* renderer()
{
    return Director::getInstance()->getRenderer();
}
}

// Starts at -1 so that the outermost layer becomes index 0 and takes the lowest bit.
int32_t StencilStateManager::currentLayer = -1;
bool StencilStateManager::overflowReported = false;

StencilStateManager::StencilStateManager()
{
    quadCommand.createVertexBuffer(sizeof(float) * 2, 4, backend::BufferUsage::STATIC);
    quadCommand.createIndexBuffer(backend::IndexFormat::U_SHORT, 6, backend::BufferUsage::STATIC);
    quadCommand.updateVertexBuffer(kQuadVertices, sizeof(kQuadVertices));
    quadCommand.updateIndexBuffer(kQuadIndices, sizeof(kQuadIndices));
    backend::Program* program = backend::Program::getBuiltinProgram(backend::ProgramType::POSITION_UCOLOR);
    if (!program) {
        logError("{}[StencilStateManager] The built-in program {} is missing\n", backend::ProgramType::POSITION_UCOLOR);
        return;
    }
    programState = new backend::ProgramState(program);
    mvpLocation = programState->getUniformLocation("u_MVPMatrix");
    colorLocation = programState->getUniformLocation("u_color");
    programState->setUniform(colorLocation, kWhite, sizeof(kWhite));
    quadCommand.getPipelineDescriptor().programState = programState;
}

StencilStateManager::~StencilStateManager()
{
    // Detached before the release, so the command is not left pointing at a freed state.
    quadCommand.getPipelineDescriptor().programState = nullptr;
    if (programState)
        programState->release();
}

void StencilStateManager::onBeforeVisit(float globalZOrder)
{
    // The callbacks capture this manager and the command is queued by address, so the manager must
    // outlive the rendering of the frame.
    quadCommand.setBeforeCallback([this] { beginLayer(); });
    quadCommand.setAfterCallback([this] { prepareStencilDraw(); });
    quadCommand.setGlobalOrder(globalZOrder);
    renderer()->addCommand(&quadCommand);
    if (programState)
        programState->setUniform(mvpLocation, Mat4::IDENTITY.m, sizeof(Mat4::IDENTITY.m));
}

void StencilStateManager::beginLayer()
{
    ++currentLayer;
    Renderer* r = renderer();
    savedStencilTest = r->getStencilTest();
    savedWriteMask = r->getStencilWriteMask();
    savedCompareFunction = r->getStencilCompareFunction();
    savedReference = r->getStencilReferenceValue();
    savedReadMask = r->getStencilReadMask();
    savedFailure = r->getStencilFailureOperation();
    savedDepthFailure = r->getStencilDepthFailureOperation();
    savedPass = r->getStencilPassDepthPassOperation();
    savedDepthWrite = r->getDepthWrite();
    // Layers 0 to 7 have a bit each; index 8 is the first without one.
    overflowed = currentLayer >= kStencilBits;
    if (overflowed) {
        if (!overflowReported)
            logWarn("{}[StencilStateManager] More than {} nested clipping layers: the deeper ones draw unclipped\n",
                       kStencilBits);
        overflowReported = true;
        // The quad and the shape must write neither colour nor stencil.
        r->setStencilTest(true);
        r->setStencilWriteMask(0);
        r->setDepthWrite(false);
        r->setStencilCompareFunction(CompareFunction::NEVER, 0, 0);
        r->setStencilOperation(StencilOperation::KEEP, StencilOperation::KEEP, StencilOperation::KEEP);
        return;
    }
    // Layer 2, for example, gets layerMask 4 and maskAtOrBelow 4 | 3 = 7, which covers its own bit
    // and those of layers 0 and 1.
    layerMask = 1u << currentLayer;
    maskAtOrBelow = layerMask | (layerMask - 1);
    r->setStencilTest(true);
    r->setStencilWriteMask(layerMask);
    r->setDepthWrite(false);
    // NEVER makes every pixel fail, so the quad leaves no colour and the failure operation runs
    // everywhere. The write mask confines it to this layer's bit: cleared normally, set when
    // inverted.
    r->setStencilCompareFunction(CompareFunction::NEVER, layerMask, layerMask);
    r->setStencilOperation(inverted ? StencilOperation::REPLACE : StencilOperation::ZERO, StencilOperation::KEEP,
                           StencilOperation::KEEP);
}

void StencilStateManager::prepareStencilDraw()
{
    if (overflowed)
        return;
    Renderer* r = renderer();
    r->setStencilCompareFunction(CompareFunction::NEVER, layerMask, layerMask);
    // The reverse of the quad's operation: the shape sets the bit where it is drawn, or clears it
    // when inverted.
    r->setStencilOperation(inverted ? StencilOperation::ZERO : StencilOperation::REPLACE, StencilOperation::KEEP,
                           StencilOperation::KEEP);
}

void StencilStateManager::onAfterDrawStencil()
{
    Renderer* r = renderer();
    r->setDepthWrite(savedDepthWrite);
    if (overflowed) {
        // The children keep the outer layers' test.
        r->setStencilTest(savedStencilTest);
        r->setStencilWriteMask(savedWriteMask);
        r->setStencilCompareFunction(savedCompareFunction, savedReference, savedReadMask);
        r->setStencilOperation(savedFailure, savedDepthFailure, savedPass);
        return;
    }
    // At layer 2 a pixel passes when its lowest three bits are all set. KEEP stops the children
    // from changing the bits they are tested against.
    r->setStencilCompareFunction(CompareFunction::EQUAL, maskAtOrBelow, maskAtOrBelow);
    r->setStencilOperation(StencilOperation::KEEP, StencilOperation::KEEP, StencilOperation::KEEP);
}

void StencilStateManager::onAfterVisit()
{
    Renderer* r = renderer();
    r->setStencilCompareFunction(savedCompareFunction, savedReference, savedReadMask);
    r->setStencilOperation(savedFailure, savedDepthFailure, savedPass);
    r->setStencilWriteMask(savedWriteMask);
    // beginLayer turned the test on in both of its branches, so only a saved "off" needs
    // restoring.
    if (!savedStencilTest)
        r->setStencilTest(false);
    // Overflowed layers were counted too, so they are also counted down.
    --currentLayer;
}

}
