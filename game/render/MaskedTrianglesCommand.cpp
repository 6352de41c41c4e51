/*
 * Sets up a draw of indexed, masked triangles. init stores the triangles, blend function and
 * matrix and binds both textures to a program state that is made once and kept until destruction;
 * updateBuffers then copies the vertices and indices into GPU buffers. init has to come first, and
 * because it keeps only pointers to the arrays, they must stay alive until the copy is done.
 */
#include "render/MaskedTrianglesCommand.h"

#include "base/Director.h"
#include "base/Log.h"
#include "render/MaskProgram.h"
#include "renderer/Texture2D.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/VertexLayout.h"

namespace kelvor {

MaskedTrianglesCommand::~MaskedTrianglesCommand()
{
    if (programState)
        programState->release();
}

bool MaskedTrianglesCommand::initProgramState()
{
    if (programState)
        return true;
    // Without a program nothing is stored, so a later init tries again.
    ax::backend::Program* program = MaskProgram::get();
    if (!program)
        return false;
    using ax::backend::VertexFormat;
    programState = new ax::backend::ProgramState(program);
    ax::backend::VertexLayout* layout = programState->getMutableVertexLayout();
    // The offsets must follow the layout of MaskedVertex: three position floats fill bytes 0 to
    // 11, four colour bytes 12 to 15, and the two coordinate pairs start at 16 and 24. The colour
    // bytes are normalised to the range 0 to 1.
    layout->setAttrib("a_position", program->getAttributeLocation("a_position"), VertexFormat::FLOAT3, 0, false);
    layout->setAttrib("a_color", program->getAttributeLocation("a_color"), VertexFormat::UBYTE4, 12, true);
    layout->setAttrib("a_texCoord", program->getAttributeLocation("a_texCoord"), VertexFormat::FLOAT2, 16, false);
    layout->setAttrib("a_maskCoord", program->getAttributeLocation("a_maskCoord"), VertexFormat::FLOAT2, 24, false);
    layout->setStride(sizeof(MaskedVertex));
    textureLocation = programState->getUniformLocation("u_texture");
    maskTextureLocation = programState->getUniformLocation("u_maskTexture");
    matrixLocation = programState->getUniformLocation("u_MVPMatrix");
    pipelineDescriptor.programState = programState;
    return true;
}

void MaskedTrianglesCommand::applyBlendFunc(const ax::BlendFunc& newBlendFunc)
{
    // The initial value is DISABLE, so a command given only that leaves the descriptor at its
    // defaults.
    if (newBlendFunc == blendFunc)
        return;
    blendFunc = newBlendFunc;
    ax::backend::BlendDescriptor& blend = pipelineDescriptor.blendDescriptor;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = blendFunc.src;
    blend.sourceAlphaBlendFactor = blendFunc.src;
    blend.destinationRGBBlendFactor = blendFunc.dst;
    blend.destinationAlphaBlendFactor = blendFunc.dst;
}

bool MaskedTrianglesCommand::init(float globalOrder, ax::Texture2D* texture, ax::Texture2D* maskTexture,
                                  const ax::BlendFunc& newBlendFunc, const Triangles& newTriangles,
                                  const ax::Mat4& modelView, uint32_t flags)
{
    RenderCommand::init(globalOrder, modelView, flags);
    triangles = newTriangles;
    // Only whole triangles are drawn: 8 indices become 8 / 3 * 3 = 6.
    if (triangles.indexCount % 3 != 0) {
        const int32_t trimmed = triangles.indexCount / 3 * 3;
        ax::logWarn("{}[MaskedTrianglesCommand] Resized indexCount from {} to {}\n", triangles.indexCount, trimmed);
        triangles.indexCount = trimmed;
    }
    applyBlendFunc(newBlendFunc);
    ax::backend::TextureBackend* colour = texture ? texture->getBackendTexture() : nullptr;
    ax::backend::TextureBackend* mask = maskTexture ? maskTexture->getBackendTexture() : nullptr;
    if (!colour || !mask || !initProgramState())
        return false;
    // The projection is read now, so init must run while the projection meant for this draw is on
    // top of the stack. It stands on the left because vertices go through the model view first.
    ax::Mat4 matrix = ax::Director::getInstance()->getMatrix(ax::Director::MatrixStackType::PROJECTION);
    matrix.multiply(modelView);
    programState->setUniform(matrixLocation, matrix.m, sizeof(matrix.m));
    programState->setTextureAtLocation(textureLocation, 0, colour);
    programState->setTextureAtLocation(maskTextureLocation, 1, mask);
    return true;
}

void MaskedTrianglesCommand::updateBuffers()
{
    // Negative counts are taken as 0.
    const auto vertexCount = size_t(triangles.vertCount > 0 ? triangles.vertCount : 0);
    const auto indexCount = size_t(triangles.indexCount > 0 ? triangles.indexCount : 0);
    // The vertex buffer is made again for any change in count, smaller ones included, so its
    // capacity equals the vertex count.
    if (vertexCount != getVertexCapacity() || !getVertexBuffer())
        createVertexBuffer(sizeof(MaskedVertex), vertexCount, ax::backend::BufferUsage::DYNAMIC);
    // The index buffer only grows: the number drawn follows what is shown.
    if (indexCount > getIndexCapacity() || !getIndexBuffer())
        createIndexBuffer(ax::backend::IndexFormat::U_SHORT, indexCount, ax::backend::BufferUsage::DYNAMIC);
    updateVertexBuffer(triangles.verts, vertexCount * sizeof(MaskedVertex));
    updateIndexBuffer(triangles.indices, indexCount * sizeof(uint16_t));
    // The draw range is set each time because the index buffer may hold more than the current
    // indices.
    setIndexDrawInfo(0, indexCount);
}

}
