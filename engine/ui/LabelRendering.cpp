// Drawing of labels: program choice, blending, the quad and custom commands, visiting, underlines.
#include <algorithm>
#include <cmath>

#include "2d/DrawNode.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "base/Camera.h"
#include "base/Director.h"
#include "base/Scene.h"
#include "renderer/ProgramStateRegistry.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/backend/Program.h"
#include "renderer/backend/ProgramState.h"
#include "renderer/backend/ProgramType.h"
#include "ui/fonts/FontAtlas.h"
#include "ui/Label.h"
#include "ui/LabelLetter.h"

namespace ax {

namespace {

// The distance-field spread: effect widths are handed to the shaders as fractions of it.
constexpr float kDistanceFieldSpread = 6.0f;
// Values for the label-pass uniform. The text, effect and shadow commands each have their own
// program state, so the same program can run with a different pass value in each.
constexpr int32_t kTextPass = 0;
constexpr int32_t kEffectPass = 1;
constexpr int32_t kShadowPass = 2;

void setColorUniform(backend::ProgramState* state, const backend::UniformLocation& location, const Color4F& color)
{
    const float channels[4] = {color.r, color.g, color.b, color.a};
    state->setUniform(location, channels, sizeof(channels));
}

void setIntUniform(backend::ProgramState* state, const backend::UniformLocation& location, int32_t value)
{
    state->setUniform(location, &value, sizeof(value));
}

void setFloatUniform(backend::ProgramState* state, const backend::UniformLocation& location, float value)
{
    state->setUniform(location, &value, sizeof(value));
}

void setMatrixUniform(backend::ProgramState* state, const backend::UniformLocation& location, const Mat4& matrix)
{
    state->setUniform(location, matrix.m, sizeof(matrix.m));
}

// The pointer is borrowed, and it can be null until cloneProgramStateIntoCommands has filled the
// command.
backend::ProgramState* stateOf(CustomCommand& command)
{
    return command.getPipelineDescriptor().programState;
}

void queue(Renderer* renderer, CustomCommand& command, float globalOrder)
{
    command.setGlobalOrder(globalOrder);
    renderer->addCommand(&command);
}

}

// Each command in a batch record holds its own clone of the program state, made by
// cloneProgramStateIntoCommands, and that reference must be released before the record is
// destroyed. Quad commands are left out because they only point at the label's own state.
void Label::clearBatchCommands()
{
    for (auto& batch : batchCommands) {
        for (CustomCommand* command : {&batch->textCommand, &batch->outlineCommand, &batch->shadowCommand}) {
            if (backend::ProgramState* state = stateOf(*command))
                state->release();
            command->getPipelineDescriptor().programState = nullptr;
        }
    }
    batchCommands.clear();
}

// Chooses the built-in program from the label type, the effect and the kind of glyph data. Bitmap
// fonts and character maps skip the effect switch and stay with the textured program.
void Label::updateShaderProgram()
{
    using namespace backend::ProgramType;
    Texture2D* firstPage = fontAtlas ? fontAtlas->getTexture(0) : nullptr;
    // The first page's sampler flags decide which variant of the textured program is used. With no
    // atlas or no first page, the plain program id serves.
    const uint64_t bitmapProgram = firstPage
        ? uint64_t(ProgramStateRegistry::getInstance()->getProgramId(POSITION_TEXTURE_COLOR, firstPage->getSamplerFlags()))
        : POSITION_TEXTURE_COLOR;
    uint64_t program = bitmapProgram;
    if (labelType == LabelType::TTF || labelType == LabelType::STRING_TEXTURE) {
        switch (currentEffect) {
        case LabelEffect::NORMAL:
            // The order matters: a distance field wins over the A8 shader, and only a label with
            // neither falls back to the bitmap program.
            program = useDistanceField ? LABEL_DISTANCE_NORMAL : useA8Shader ? LABEL_NORMAL : bitmapProgram;
            break;
        case LabelEffect::OUTLINE:
            program = useDistanceField ? LABEL_DISTANCE_OUTLINE : LABEL_OUTLINE;
            break;
        case LabelEffect::GLOW:
            program = useDistanceField ? LABEL_DISTANCE_GLOW : POSITION_TEXTURE_COLOR;
            break;
        default:
            // For an effect without a case here, the program already set stays in place.
            return;
        }
    }
    setProgramStateForBuiltinProgram(program);
}

// When the base class reports false, nothing here is touched. Otherwise locations are looked up
// first, then the batch commands get fresh clones, and the quad commands are pointed at the new
// state so that none keeps the old one.
bool Label::setProgramState(backend::ProgramState* state, bool handOver)
{
    if (!Node::setProgramState(state, handOver))
        return false;
    updateUniformLocations();
    cloneProgramStateIntoCommands();
    getProgramState()->setVertexLayoutType(backend::VertexLayoutKind::TEXTURED_VERTEX);
    // Quad commands share the label's state without a clone, so a uniform set on the label's state
    // reaches all of them.
    for (auto& command : quadCommands)
        command->getPipelineDescriptor().programState = getProgramState();
    return true;
}

// Locations belong to one program and must be looked up again whenever the state changes. The
// clones in the batch commands run the same program, so the cached values serve them too. A
// negative location means that the program lacks the uniform.
void Label::updateUniformLocations()
{
    backend::ProgramState* state = getProgramState();
    if (!state)
        return;
    using Uniform = backend::Program::BuiltinUniform;
    mvpMatrixLocation = state->getBuiltinUniformLocation(Uniform::MVP_MATRIX);
    textureLocation = state->getBuiltinUniformLocation(Uniform::TEXTURE);
    textColorLocation = state->getBuiltinUniformLocation(Uniform::TEXT_COLOR);
    effectColorLocation = state->getBuiltinUniformLocation(Uniform::EFFECT_COLOR);
    effectWidthLocation = state->getBuiltinUniformLocation(Uniform::EFFECT_WIDTH);
    labelPassLocation = state->getBuiltinUniformLocation(Uniform::LABEL_PASS);
}

// Gives every batch command a private copy of the label's state, because text, effect and shadow
// need different matrices, colours and pass values in the same frame. A clone from an earlier call
// is released first, so the method can be called repeatedly.
void Label::cloneProgramStateIntoCommands()
{
    backend::ProgramState* state = getProgramState();
    if (!state)
        return;
    for (auto& batch : batchCommands) {
        for (CustomCommand* command : {&batch->textCommand, &batch->outlineCommand, &batch->shadowCommand}) {
            backend::ProgramState*& own = command->getPipelineDescriptor().programState;
            if (own)
                own->release();
            own = state->clone();
        }
    }
}

void Label::updateBlendState()
{
    // Anything but ALPHA_NON_PREMULTIPLIED counts as premultiplied. The flag has to agree with the
    // source factor below: premultiplied colours already contain their alpha and go in with ONE,
    // the others are multiplied by SRC_ALPHA while blending.
    setColorPremultiplied(!(blendFunc == BlendFunc::ALPHA_NON_PREMULTIPLIED));
    const backend::BlendFactor source =
        blendFunc == BlendFunc::ALPHA_NON_PREMULTIPLIED ? backend::BlendFactor::SRC_ALPHA : backend::BlendFactor::ONE;
    // Only the source factor depends on blendFunc; the destination factor is the same for every
    // command.
    auto apply = [source](RenderCommand& command) {
        backend::BlendDescriptor& blend = command.getPipelineDescriptor().blendDescriptor;
        blend.blendEnabled = true;
        blend.sourceRGBBlendFactor = source;
        blend.sourceAlphaBlendFactor = source;
        blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
        blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    };
    for (auto& batch : batchCommands) {
        apply(batch->textCommand);
        apply(batch->outlineCommand);
        apply(batch->shadowCommand);
    }
    for (auto& command : quadCommands)
        apply(*command);
    apply(shadowQuadCommand);
}

// Indices are 16-bit: each command gets at most kMaxQuadsPerCommand quads, indexed from its first.
void Label::updateBuffer(CustomCommand& command, TextureAtlas* atlas, size_t firstQuad, size_t quadCount)
{
    updateBuffer(command, atlas->getQuads() + firstQuad, quadCount, atlas->getIndices());
}

// The first quads' indices serve every slice, since each slice's vertices are numbered from 0.
void Label::updateBuffer(CustomCommand& command, const TexturedQuad* quads, size_t quadCount, const uint16_t* indices)
{
    // Capacity is counted in quads, because the vertex buffer is created with a whole quad as its
    // element. Both buffers are created together and only grow, so a shorter text reuses the
    // larger ones.
    if (command.getVertexCapacity() < quadCount || !command.getVertexBuffer()) {
        command.createVertexBuffer(sizeof(TexturedQuad), quadCount, backend::BufferUsage::DYNAMIC);
        command.createIndexBuffer(backend::IndexFormat::U_SHORT, quadCount * 6, backend::BufferUsage::DYNAMIC);
    }
    command.updateVertexBuffer(quads, quadCount * sizeof(TexturedQuad));
    command.updateIndexBuffer(indices, quadCount * 6 * sizeof(uint16_t));
    // Six indices make the two triangles of a quad, so 100 quads draw 600 indices. Setting the
    // count on each update keeps leftovers in a larger buffer from being drawn.
    command.setIndexDrawInfo(0, quadCount * 6);
}

size_t Label::commandSlicesNeeded() const
{
    size_t slices = 0;
    for (const SpriteBatchNode* batch : batchNodes) {
        const size_t quads = batch->getTextureAtlas()->getTotalQuads();
        // Division rounded up: one quad more than kMaxQuadsPerCommand needs two slices. An empty
        // page still counts as one, so the result can exceed the number of records that drawPages
        // fills.
        slices += std::max<size_t>(1, (quads + kMaxQuadsPerCommand - 1) / kMaxQuadsPerCommand);
    }
    return slices;
}

// Skips labels outside the view, then picks one of three routes. Bitmap fonts and character maps
// without a shadow go out as quad commands, simple TrueType text goes out as quads that can merge
// with other labels, and the rest gets custom commands with their own uniforms.
void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (batchNodes.empty() || lengthOfString <= 0)
        return;
    const Camera* camera = Camera::getVisitingCamera();
    const Scene* scene = getDirector()->getRunningScene();
    // The last visibility result is reused only for the scene's default camera, and only while
    // neither the label's transform nor the camera's view projection has changed. There is a
    // single insideBounds, so under any other camera the check is repeated on each draw.
    const bool cached = camera && scene && camera == scene->getDefaultCamera() && (flags & FLAGS_DIRTY_MASK) == 0
        && !camera->isViewProjectionUpdated();
    if (!cached)
        insideBounds = renderer->checkVisibility(transform, Node::getContentSize());
    if (!insideBounds)
        return;
    if (!shadowEnabled && (labelType == LabelType::BMFONT || labelType == LabelType::CHARMAP))
        drawQuads(renderer, transform, flags);
    else if (TextureAtlas* page = batchedTextPage())
        drawBatchedText(renderer, transform, flags, page);
    else
        drawPages(renderer, transform);
}

// The page of a TrueType label whose text can go out as quads that batch with other labels: plain
// text (a shadow is the same pass again) in a built-in program, a blend both paths draw alike, and
// all its quads on one page. Null when the label needs its own commands.
TextureAtlas* Label::batchedTextPage() const
{
    if (labelType != LabelType::TTF || currentEffect != LabelEffect::NORMAL)
        return nullptr;
    const backend::ProgramState* state = getProgramState();
    if (!state || !state->isBatchable())
        return nullptr;
    if (!(blendFunc == BlendFunc::ALPHA_NON_PREMULTIPLIED) && !(blendFunc == BlendFunc::ALPHA_PREMULTIPLIED))
        return nullptr;
    TextureAtlas* found = nullptr;
    for (const SpriteBatchNode* batch : batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        // Empty pages draw nothing and do not count against the one-page rule; a second page with
        // quads ends the search with null.
        if (atlas->getTotalQuads() == 0)
            continue;
        if (found)
            return nullptr;
        found = atlas;
    }
    // drawBatchedText sends the text in a single quad command, so a page with more than kMaxQuads
    // quads must take the other route.
    return found && found->getTotalQuads() <= QuadCommand::kMaxQuads ? found : nullptr;
}

// Every such label shares the program's uniforms (projection only, white text colour), so the
// renderer merges neighbours on one page into one draw; the colours are in the vertices instead.
void Label::drawBatchedText(Renderer* renderer, const Mat4& transform, uint32_t flags, TextureAtlas* atlas)
{
    // Letters write their moved corners into the atlas first, because the tinted copies below are
    // taken from those quads.
    for (auto& [index, letter] : letters)
        letter->updateTransform();
    backend::ProgramState* state = getProgramState();
    setMatrixUniform(state, mvpMatrixLocation, getDirector()->getMatrix(Director::MatrixStackType::PROJECTION));
    setColorUniform(state, textColorLocation, Color4F::WHITE);
    if (backend::TextureBackend* texture = atlas->getTexture()->getBackendTexture())
        state->setTexture(texture);
    updateBlendState();
    // A program without a text colour never showed it: the vertices keep their own colours.
    const bool tinted = textColorLocation.location >= 0;
    // Read once, before clearDirty, so that the shadow copy and the text copy both learn of the
    // same page change.
    const bool changed = atlas->isDirty();
    const size_t count = atlas->getTotalQuads();
    TexturedQuad* quads = atlas->getQuads();
    const float order = getGlobalZOrder();
    // A copy left unused for a frame may miss changes of the page: it is made again when next used.
    shadowQuads.made = shadowQuads.made && shadowEnabled;
    textQuads.made = textQuads.made && tinted && !(textColor == Color4B::WHITE);
    if (shadowEnabled) {
        // The shadow is the same set of quads in another tint, placed by shadowTransform and added
        // before the text so that it lies behind. With a program that has no text colour the tint
        // is white, which leaves the vertex colours as they are.
        TexturedQuad* shadow = shadowQuads.refresh(quads, count, tinted ? shadowColor4F : Color4F::WHITE, changed);
        shadowQuadCommand.getPipelineDescriptor().programState = state;
        shadowQuadCommand.init(order, atlas->getTexture(), blendFunc, shadow, count, shadowTransform, flags);
        renderer->addCommand(&shadowQuadCommand);
    }
    // White text needs no copy, since multiplying by white changes nothing; the atlas quads are
    // then passed on directly.
    TexturedQuad* text = tinted && !(textColor == Color4B::WHITE) ? textQuads.refresh(quads, count, textColorF, changed)
                                                                  : quads;
    // Must come after both refresh calls. If the page stayed dirty, the tinted copies would be
    // rebuilt on every draw.
    atlas->clearDirty();
    if (quadCommands.empty())
        quadCommands.push_back(std::make_unique<QuadCommand>());
    QuadCommand& command = *quadCommands[0];
    command.getPipelineDescriptor().programState = state;
    command.init(order, atlas->getTexture(), blendFunc, text, count, transform, flags);
    renderer->addCommand(&command);
}

// Returns a copy of the source quads with each vertex colour multiplied by the tint, and keeps it
// for as long as the source, the count and the tint stay the same. The pointer leads into the
// vector, so a later refresh may make it invalid.
TexturedQuad* TintedQuads::refresh(const TexturedQuad* source, size_t count, const Color4F& newTint, bool sourceChanged)
{
    if (made && !sourceChanged && quads.size() == count && tint == newTint)
        return quads.data();
    // Starting again from the source keeps a new tint from being multiplied onto an old one.
    quads.assign(source, source + count);
    // Adding 0.5 rounds to the nearest value: 255 at a factor of 0.5 gives 127.5 + 0.5 = 128.
    // Factors are expected to lie within 0 to 1, since a larger result would not fit the byte.
    const auto scale = [](uint8_t channel, float factor) { return uint8_t(float(channel) * factor + 0.5f); };
    for (TexturedQuad& quad : quads) {
        for (TexturedVertex* vertex : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
            Color4B& color = vertex->color;
            color = Color4B(scale(color.r, newTint.r), scale(color.g, newTint.g), scale(color.b, newTint.b),
                scale(color.a, newTint.a));
        }
    }
    tint = newTint;
    made = true;
    return quads.data();
}

// Bitmap fonts and character maps have one page: its quads go out as quad commands.
void Label::drawQuads(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    for (auto& [index, letter] : letters)
        letter->updateTransform();
    TextureAtlas* atlas = batchNodes[0]->getTextureAtlas();
    const size_t total = atlas->getTotalQuads();
    if (total == 0)
        return;
    backend::ProgramState* state = getProgramState();
    if (!state)
        return;
    const Mat4& projection = getDirector()->getMatrix(Director::MatrixStackType::PROJECTION);
    // Only the projection goes into the uniform; the label's transform is handed to each quad
    // command in init.
    setMatrixUniform(state, mvpMatrixLocation, projection);
    if (backend::TextureBackend* texture = atlas->getTexture()->getBackendTexture())
        state->setTexture(texture);
    // Rounded up, so kMaxQuads + 1 quads make two commands, the second with a single quad.
    // Commands are kept for later frames, and those beyond the current slices are simply not added
    // to the renderer.
    const size_t slices = (total + QuadCommand::kMaxQuads - 1) / QuadCommand::kMaxQuads;
    while (quadCommands.size() < slices)
        quadCommands.push_back(std::make_unique<QuadCommand>());
    updateBlendState();
    TexturedQuad* quads = atlas->getQuads();
    for (size_t first = 0, slice = 0; first < total; first += QuadCommand::kMaxQuads, ++slice) {
        QuadCommand& command = *quadCommands[slice];
        command.getPipelineDescriptor().programState = state;
        const size_t count = std::min(QuadCommand::kMaxQuads, total - first);
        command.init(getGlobalZOrder(), atlas->getTexture(), blendFunc, quads + first, count, transform, flags);
        renderer->addCommand(&command);
    }
}

// Draws through custom commands, one record of text, effect and shadow commands for each slice of
// each page. These commands are given no transform, so projection and transform are multiplied
// here and passed as one matrix.
void Label::drawPages(Renderer* renderer, const Mat4& transform)
{
    const Mat4& projection = getDirector()->getMatrix(Director::MatrixStackType::PROJECTION);
    Mat4 mvp;
    Mat4::multiply(projection, transform, &mvp);
    for (auto& [index, letter] : letters)
        letter->updateTransform();
    const size_t needed = commandSlicesNeeded();
    // Records are rebuilt only when the number of slices changes. New records have no program
    // state yet, so the clones must be made before any uniform is set below.
    if (batchCommands.size() != needed) {
        clearBatchCommands();
        for (size_t i = 0; i < needed; ++i)
            batchCommands.push_back(std::make_unique<LabelBatchCommand>());
        updateShaderProgram();
        cloneProgramStateIntoCommands();
    }
    // Blend settings are stored in each command, so this has to follow the creation of new
    // records.
    updateBlendState();
    size_t record = 0;
    for (SpriteBatchNode* batch : batchNodes) {
        TextureAtlas* atlas = batch->getTextureAtlas();
        const size_t total = atlas->getTotalQuads();
        backend::TextureBackend* texture = atlas->getTexture()->getBackendTexture();
        for (size_t first = 0; first < total && record < batchCommands.size(); first += kMaxQuadsPerCommand) {
            LabelBatchCommand& commands = *batchCommands[record++];
            for (CustomCommand* command : {&commands.textCommand, &commands.outlineCommand, &commands.shadowCommand}) {
                backend::ProgramState* state = stateOf(*command);
                // Written on every draw, because the shadow pass may have replaced this colour in
                // its own state during the previous one. updateEffectUniforms replaces it again
                // where needed.
                setColorUniform(state, textColorLocation, textColorF);
                if (texture)
                    state->setTexture(texture);
            }
            setMatrixUniform(stateOf(commands.textCommand), mvpMatrixLocation, mvp);
            // The shadow's matrix is missing here on purpose: it comes from shadowTransform and is
            // set in updateEffectUniforms.
            setMatrixUniform(stateOf(commands.outlineCommand), mvpMatrixLocation, mvp);
            const size_t count = std::min(kMaxQuadsPerCommand, total - first);
            updateEffectUniforms(commands, atlas, first, count, renderer, transform);
        }
    }
}

// Fills the buffers and uniforms for one slice and queues its passes from back to front: shadow,
// then outline or glow, then text. The text buffer is filled up front because every path ends by
// queueing the text command.
void Label::updateEffectUniforms(LabelBatchCommand& batch, TextureAtlas* atlas, size_t firstQuad, size_t quadCount,
    Renderer* renderer, const Mat4&)
{
    updateBuffer(batch.textCommand, atlas, firstQuad, quadCount);
    backend::ProgramState* shadowState = stateOf(batch.shadowCommand);
    if (shadowEnabled) {
        updateBuffer(batch.shadowCommand, atlas, firstQuad, quadCount);
        Mat4 shadowMvp;
        Mat4::multiply(getDirector()->getMatrix(Director::MatrixStackType::PROJECTION), shadowTransform, &shadowMvp);
        setMatrixUniform(shadowState, mvpMatrixLocation, shadowMvp);
    }
    backend::ProgramState* outlineState = stateOf(batch.outlineCommand);
    backend::ProgramState* textState = stateOf(batch.textCommand);
    const float order = getGlobalZOrder();
    if (labelType == LabelType::TTF) {
        switch (currentEffect) {
        case LabelEffect::OUTLINE:
            if (shadowEnabled) {
                // The outline program takes the shadow colour from the effect colour, chosen by
                // the shadow pass value.
                setColorUniform(shadowState, effectColorLocation, shadowColor4F);
                setIntUniform(shadowState, labelPassLocation, kShadowPass);
                queue(renderer, batch.shadowCommand, order);
            }
            updateBuffer(batch.outlineCommand, atlas, firstQuad, quadCount);
            setColorUniform(outlineState, effectColorLocation, effectColor);
            if (useDistanceField) {
                // A size set on the label wins over the one in the font configuration. The shader
                // receives a fraction of the spread, so an outline of 3 becomes 3 / 6 = 0.5.
                // Without a distance field no width is sent.
                const float width = outlineSize > 0.0f ? outlineSize : float(freeTypeConfig.outlineSize);
                setFloatUniform(outlineState, effectWidthLocation, width / kDistanceFieldSpread);
            }
            setIntUniform(outlineState, labelPassLocation, kEffectPass);
            queue(renderer, batch.outlineCommand, order);
            setColorUniform(textState, effectColorLocation, effectColor);
            setIntUniform(textState, labelPassLocation, kTextPass);
            break;
        case LabelEffect::GLOW:
            if (shadowEnabled) {
                // For glow, both colours of the shadow state are replaced, overriding the text
                // colour that drawPages has just written.
                setColorUniform(shadowState, textColorLocation, shadowColor4F);
                setColorUniform(shadowState, effectColorLocation, shadowColor4F);
                setIntUniform(shadowState, labelPassLocation, kShadowPass);
                queue(renderer, batch.shadowCommand, order);
            }
            updateBuffer(batch.outlineCommand, atlas, firstQuad, quadCount);
            setColorUniform(outlineState, effectColorLocation, effectColor);
            setFloatUniform(outlineState, effectWidthLocation, glowSize / kDistanceFieldSpread);
            setIntUniform(outlineState, labelPassLocation, kEffectPass);
            queue(renderer, batch.outlineCommand, order);
            setColorUniform(textState, effectColorLocation, effectColor);
            setIntUniform(textState, labelPassLocation, kTextPass);
            break;
        default:
            if (shadowEnabled) {
                // Plain text has no effect pass: its shadow is the text program again, with the
                // shadow colour in place of the text colour.
                setColorUniform(shadowState, textColorLocation, shadowColor4F);
                queue(renderer, batch.shadowCommand, order);
            }
            break;
        }
    } else if (shadowEnabled) {
        // The same quads in the shadow colour, at the shadow's share of each letter's opacity.
        std::vector<TexturedQuad> shadowQuads(atlas->getQuads() + firstQuad, atlas->getQuads() + firstQuad + quadCount);
        for (TexturedQuad& quad : shadowQuads) {
            for (TexturedVertex* vertex : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
                // A letter at alpha 128 with a shadow opacity of 128 gives 16384 / 255 = 64, so a
                // fading or hidden letter takes its shadow with it.
                const uint8_t alpha = uint8_t(vertex->color.a * shadowOpacity / 255);
                Color4B color(shadowColor3B, alpha);
                if (colorPremultiplied) {
                    color.r = uint8_t(color.r * alpha / 255);
                    color.g = uint8_t(color.g * alpha / 255);
                    color.b = uint8_t(color.b * alpha / 255);
                }
                vertex->color = color;
            }
        }
        updateBuffer(batch.shadowCommand, shadowQuads.data(), quadCount, atlas->getIndices());
        queue(renderer, batch.shadowCommand, order);
    }
    queue(renderer, batch.textCommand, order);
}

// Brings stale content up to date, refreshes the transforms, then draws the text between the
// children with negative local order and the rest.
void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible() || (utf8Text.empty() && getChildren().empty()))
        return;
    if (systemFontDirty || contentDirty) {
        // Shrunk text first tries again from the requested size, so that it can grow back when the
        // new content leaves room.
        if (overflow == LabelOverflow::SHRINK && getRenderingFontSize() < requestedFontSize)
            rescaleWithRequestedFontSize();
        updateContent();
    }
    const uint32_t flags = applyParentTransform(parentTransform, parentFlags);
    if (!utf8Text.empty() && shadowEnabled && (shadowDirty || (flags & FLAGS_DIRTY_MASK) != 0)) {
        // The shadow's transform is found by moving the node by the shadow offset for a moment,
        // computing its matrix and moving it back. This happens before the camera check, so a move
        // made while the label is out of view still reaches the shadow.
        const Vec2 kept = getPosition();
        Node::setPositionXY(kept.x + shadowOffset.x, kept.y + shadowOffset.y);
        shadowTransform = computeModelViewTransform(parentTransform);
        Node::setPositionXY(kept.x, kept.y);
        shadowDirty = false;
    }
    const bool visibleByCamera = isSeenByVisitingCamera();
    // Children may reach into view when the label itself does not, so only a label without
    // children or a text sprite can stop here. The return comes before pushMatrix, which keeps
    // push and pop paired.
    if (getChildren().empty() && !textSprite && !visibleByCamera)
        return;
    Director* director = getDirector();
    director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    director->loadMatrix(Director::MatrixStackType::MODELVIEW, getModelViewTransform());
    if (getChildren().empty()) {
        drawContent(visibleByCamera, renderer, flags);
    } else {
        // The split below stops at the first child whose order is not negative, so it depends on
        // sorted children.
        sortAllChildren();
        auto& children = getChildren();
        size_t i = 0;
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
            children[i]->visit(renderer, getModelViewTransform(), flags);
        drawContent(visibleByCamera, renderer, flags);
        for (; i < children.size(); ++i)
            children[i]->visit(renderer, getModelViewTransform(), flags);
    }
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Label::drawContent(bool visibleByCamera, Renderer* renderer, uint32_t flags)
{
    // A text sprite replaces the letters entirely. It is visited whatever visibleByCamera says,
    // with its shadow first so that the text covers it.
    if (textSprite) {
        if (shadowSprite)
            shadowSprite->visit(renderer, getModelViewTransform(), flags);
        textSprite->visit(renderer, getModelViewTransform(), flags);
        return;
    }
    if (visibleByCamera && !utf8Text.empty())
        draw(renderer, getModelViewTransform(), flags);
}

void Label::drawUnderlines()
{
    if (!underlineNode)
        return;
    Color4F color(float(getEffectiveColor().r) / 255.0f, float(getEffectiveColor().g) / 255.0f,
        float(getEffectiveColor().b) / 255.0f, 1.0f);
    // The lines follow the text colour only when it is neither white nor equal to the label's
    // effective colour; otherwise they take the effective colour, fully opaque.
    const Color4B effective(getEffectiveColor(), 255);
    if (!(textColor == Color4B::WHITE) && !(textColor == effective))
        color = textColorF;
    underlineNode->clear();
    if (numberOfLines > 0 && labelType != LabelType::STRING_TEXTURE && !textSprite) {
        const float c = getDirector()->getContentScaleFactor();
        // Thickness is 12 percent of the scaled line height, rounded up to the next half unit and
        // never below 2: a height of 20 gives 2.4 and so 2.5, while a height of 10 gives 2.
        const float thickness = std::max(2.0f, std::ceil(bmFontScale * lineHeight * 0.12f * 2.0f) * 0.5f);
        const float pitch = bmFontScale * lineHeight / c;
        // y is the top of the current line and moves down. With letterOffsetY 100, pitch 20 and
        // spacing 4, the first underline lies at 80 and its strikethrough at 90; the next line
        // starts at 76.
        float y = letterOffsetY;
        const float width = labelDimensions.width;
        for (int32_t line = 0; line < numberOfLines && size_t(line) < linesWidth.size(); ++line) {
            float x = size_t(line) < linesOffsetX.size() ? linesOffsetX[size_t(line)] : 0.0f;
            float right = x + linesWidth[size_t(line)];
            if (overflow == LabelOverflow::CLAMP) {
                // A clamped line can begin left of the box, so its start is raised to 0 to keep
                // the stroke inside.
                x = std::max(x, 0.0f);
                right = hAlignment == TextHAlignment::RIGHT ? std::min(width, right) : std::min(width - x, right);
            }
            if (strikethroughEnabled)
                underlineNode->drawLine({x, y - pitch / 2.0f}, {right, y - pitch / 2.0f}, color, thickness,
                    DrawNode::EndType::Round, DrawNode::EndType::Round);
            if (underlineEnabled)
                underlineNode->drawLine({x, y - pitch}, {right, y - pitch}, color, thickness, DrawNode::EndType::Round,
                    DrawNode::EndType::Round);
            y -= pitch + lineSpacing;
        }
        return;
    }
    if (!textSprite || utf8Text.empty())
        return;
    // The line count has to be current before the sprite's height is divided by it, and the
    // minimum of 1 below prevents a division by zero.
    computeStringNumLines();
    const Size size = textSprite->getContentSize();
    const int32_t lines = std::max(numberOfLines, 1);
    const float pitch = size.height / float(lines);
    const float thickness = std::max(2.0f, std::ceil(pitch * 0.12f * 2.0f) * 0.5f);
    // Line i counts from the bottom of the texture; the underline sits at its bottom.
    for (int32_t line = 0; line < lines; ++line) {
        // A sprite 60 high with three lines has a pitch of 20, which puts underlines at 0, 20 and
        // 40 and strikethroughs at 10, 30 and 50.
        const float bottom = float(line) * pitch;
        if (underlineEnabled)
            underlineNode->drawLine({0.0f, bottom}, {size.width, bottom}, color, thickness, DrawNode::EndType::Round,
                DrawNode::EndType::Round);
        if (strikethroughEnabled)
            underlineNode->drawLine({0.0f, bottom + pitch / 2.0f}, {size.width, bottom + pitch / 2.0f}, color,
                thickness, DrawNode::EndType::Round, DrawNode::EndType::Round);
    }
}

}
