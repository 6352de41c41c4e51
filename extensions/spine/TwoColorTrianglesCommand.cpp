/*
 * Sets up one two-colour draw: picks a program state, fills in its matrix, texture and blending,
 * and uploads vertices and indices to the command's own buffers. A shared state is built on first
 * use; a command given no state clones it, so setting one command's uniforms leaves those of
 * others waiting to be drawn alone. init keeps only pointers to the caller's arrays, which must
 * stay valid until updateVertexAndIndexBuffer has copied them.
 */
#include "spine/TwoColorTrianglesCommand.h"

#include "base/Director.h"
#include "base/Log.h"
#include "renderer/ProgramManager.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/VertexLayout.h"

namespace spine {

namespace {

// Made on the first set-up of any two-colour command and kept for the rest of the run.
ax::backend::ProgramState* sharedProgramState = nullptr;
ax::backend::UniformLocation sharedMatrixLocation;
ax::backend::UniformLocation sharedTextureLocation;

}

TwoColorTrianglesCommand::TwoColorTrianglesCommand() = default;

TwoColorTrianglesCommand::~TwoColorTrianglesCommand()
{
    if (programState)
        programState->release();
}

void TwoColorTrianglesCommand::releaseSharedProgramState()
{
    if (sharedProgramState)
        sharedProgramState->release();
    // A pointer left set would make the next initProgramState clone a state already released.
    sharedProgramState = nullptr;
}

void TwoColorTrianglesCommand::updateLocations(ax::backend::ProgramState* state)
{
    using ax::backend::VertexFormat;
    sharedMatrixLocation = state->getUniformLocation("u_PMatrix");
    sharedTextureLocation = state->getUniformLocation("u_tex0");
    const ax::backend::Program* program = state->getProgram();
    ax::backend::VertexLayout* layout = state->getMutableVertexLayout();
    // The offsets follow the fields of TwoColorVertex: 12 bytes of position, 4 for each colour, 8
    // of texture coordinates, 28 in all. Reordering the struct means changing them here. The
    // colour bytes are normalised, so 255 reaches the shader as 1.0.
    layout->setAttrib("a_position", program->getAttributeLocation("a_position"), VertexFormat::FLOAT3, 0, false);
    layout->setAttrib("a_color", program->getAttributeLocation("a_color"), VertexFormat::UBYTE4, 12, true);
    layout->setAttrib("a_color2", program->getAttributeLocation("a_color2"), VertexFormat::UBYTE4, 16, true);
    layout->setAttrib("a_texCoord", program->getAttributeLocation("a_texCoord"), VertexFormat::FLOAT2, 20, false);
    layout->setStride(sizeof(TwoColorVertex));
}

void TwoColorTrianglesCommand::initProgramState(ax::backend::ProgramState* given)
{
    if (!sharedProgramState) {
        ax::backend::Program* program = ax::ProgramManager::getInstance()->loadCustomProgram(
            "custom/spineTwoColorTint_vs", "custom/spineTwoColorTint_fs", 0);
        // A command that has no state yet stays without one, which init tolerates and addCommand
        // answers with null.
        if (!program)
            return;
        sharedProgramState = new ax::backend::ProgramState(program);
        updateLocations(sharedProgramState);
    }
    bool changed = false;
    if (given) {
        if (given != programState) {
            if (programState)
                programState->release();
            given->retain();
            programState = given;
            changed = true;
        }
    } else {
        // Compared before the release below, which may free the old state.
        changed = programState && programState->getProgram() != sharedProgramState->getProgram();
        if (programState)
            programState->release();
        programState = sharedProgramState->clone();
    }
    pipelineDescriptor.programState = programState;
    if (changed)
        updateLocations(programState);
    matrixLocation = sharedMatrixLocation;
    textureLocation = sharedTextureLocation;
}

void TwoColorTrianglesCommand::init(float globalOrder, ax::Texture2D* newTexture, ax::backend::ProgramState* given,
                                    const ax::BlendFunc& blendFunc, const Triangles& newTriangles,
                                    const ax::Mat4& transform, uint32_t flags)
{
    initProgramState(given);
    if (programState) {
        // Vertices pass through the transform first, then the projection as it stands at this
        // call.
        ax::Mat4 matrix = ax::Director::getInstance()->getMatrix(ax::Director::MatrixStackType::PROJECTION);
        matrix.multiply(transform);
        programState->setUniform(matrixLocation, matrix.m, sizeof(matrix.m));
        programState->setTextureAtLocation(textureLocation, 0, newTexture->getBackendTexture());
    }
    RenderCommand::init(globalOrder, transform, flags);
    triangles = newTriangles;
    if (triangles.indexCount % 3 != 0) {
        // Integer division drops the loose indices: 8 become 8 / 3 * 3 = 6. The caller's Triangles
        // keep their count.
        const uint32_t trimmed = triangles.indexCount / 3 * 3;
        ax::logError("{}Resize indexCount from {} to {}, size must be multiple times of 3\n", triangles.indexCount,
                     trimmed);
        triangles.indexCount = trimmed;
    }
    modelViewTransform = transform;
    ax::backend::TextureBackend* gpuTexture = newTexture->getBackendTexture();
    // A reused command with the same blending and texture already has its descriptor filled in. A
    // new one starts with a null texture, so its first real texture gets past this test even with
    // BlendFunc::DISABLE.
    if (blendFunc == blendType && gpuTexture == texture)
        return;
    blendType = blendFunc;
    texture = gpuTexture;
    ax::backend::BlendDescriptor& blend = pipelineDescriptor.blendDescriptor;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = blendFunc.src;
    blend.sourceAlphaBlendFactor = blendFunc.src;
    blend.destinationRGBBlendFactor = blendFunc.dst;
    blend.destinationAlphaBlendFactor = blendFunc.dst;
}

void TwoColorTrianglesCommand::updateVertexAndIndexBuffer(ax::Renderer*, const TwoColorVertex* vertices,
                                                          uint32_t vertexCount, const uint16_t* indices,
                                                          uint32_t indexCount)
{
    // Buffers are kept only when the count matches exactly: a reused command going from 4 vertices
    // to 4 just overwrites them, while 4 to 6, or 6 to 4, creates a new buffer.
    if (vertexCount != getVertexCapacity())
        createVertexBuffer(sizeof(TwoColorVertex), vertexCount, ax::backend::BufferUsage::DYNAMIC);
    if (indexCount != getIndexCapacity())
        createIndexBuffer(ax::backend::IndexFormat::U_SHORT, indexCount, ax::backend::BufferUsage::DYNAMIC);
    updateVertexBuffer(vertices, size_t(vertexCount) * sizeof(TwoColorVertex));
    updateIndexBuffer(indices, size_t(indexCount) * sizeof(uint16_t));
}

}
