/*
 * Colours and scrolls the cave backdrop. rebuild() reads the biome's colours, updateSprites()
 * slides a window over two repeating textures to follow the camera, and updateColors() blends the
 * gradient by camera depth. Without a zone the gradient colours come from setColors() instead, and
 * rebuild() leaves them alone. Either lattice may be null, so each use checks it.
 */
#include "render/CavernRenderer.h"

#include <algorithm>
#include <cmath>

#include "2d/LayerGradient.h"
#include "base/Director.h"
#include "base/Log.h"
#include "render/ParallaxSprite.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "base/ValueHelpers.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr const char* kHalfLatticeFile = "cavern-lattice-v2-half.png";
constexpr const char* kLatticeFile = "cavern-lattice-v2.png";
// World units per block, used to turn the camera's height into a depth in blocks.
constexpr float kBlockSize = 80.0f;
// Caves keep their shallow colours down to this depth in blocks.
constexpr float kShallowDepth = 200.0f;

// A tiling lattice layer; null (with a warning) when its texture is missing, so the backdrop still shows.
ParallaxSprite* makeLattice(ax::Director* director, const char* file)
{
    ax::Texture2D* texture = director->getTextureCache()->addImage(file);
    if (!texture) {
        ax::logWarn("{}[CavernRenderer] Missing lattice texture {}\n", std::string_view(file));
        return nullptr;
    }
    ax::backend::SamplerDescriptor sampler;
    sampler.minFilter = ax::backend::SamplerFilter::LINEAR;
    sampler.magFilter = ax::backend::SamplerFilter::LINEAR;
    // The texture rectangles set later are larger than the image and may start at negative
    // coordinates; repeating makes them tile instead of smearing the edge pixels.
    sampler.sAddressMode = ax::backend::SamplerAddressMode::REPEAT;
    sampler.tAddressMode = ax::backend::SamplerAddressMode::REPEAT;
    texture->updateSamplerDescriptor(sampler);
    ParallaxSprite* sprite = ParallaxSprite::createWithTexture(texture);
    if (sprite)
        sprite->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    return sprite;
}

}

CavernRenderer* CavernRenderer::create(WorldZone* zone)
{
    auto* renderer = new CavernRenderer(zone);
    if (!renderer->init() || !renderer->initLattices()) {
        delete renderer;
        return nullptr;
    }
    renderer->autorelease();
    return renderer;
}

bool CavernRenderer::initLattices()
{
    gradient->setOpacity(96);
    // Children draw in rising z order: the half lattice at 40 lies beneath the translucent
    // gradient and is tinted by it, while the lattice at 90 stays on top in its plain stone
    // colour.
    gradient->setLocalZOrder(50);
    halfLattice = makeLattice(getDirector(), kHalfLatticeFile);
    if (halfLattice) {
        halfLattice->setColor(ax::Color3B(92, 92, 92));
        halfLattice->setFlippedX(true);
        addChildWithZOrder(halfLattice, 40);
    }
    lattice = makeLattice(getDirector(), kLatticeFile);
    if (lattice) {
        lattice->setColor(ax::Color3B::WHITE);
        addChildWithZOrder(lattice, 90);
    }
    return true;
}

void CavernRenderer::setColors(const ax::Color3B& top, const ax::Color3B& bottom)
{
    // With equal shallow and deep colours the blend gives the same result at any depth. In a
    // renderer with a zone, the next rebuild() replaces those the biome defines.
    shallowTop = deepTop = top;
    shallowBottom = deepBottom = bottom;
}

void CavernRenderer::setContentSize(const ax::Size& size)
{
    Node::setContentSize(size);
    for (ParallaxSprite* sprite : {halfLattice, lattice}) {
        if (!sprite)
            continue;
        const float scale = sprite->getScale();
        // Dividing by the scale makes the scaled sprite cover the requested size: 800 wide at
        // scale 0.5 needs 1600 units of texture.
        sprite->setTextureRect(ax::Rect(0.0f, 0.0f, size.width / scale, size.height / scale));
    }
}

void CavernRenderer::rebuild()
{
    Parallaxer::rebuild();
    if (!zone) {
        stoneColor = ax::Color3B::WHITE;
        return;
    }
    const ax::ValueMap& biome = zone->getBiomeConfig();
    readColorPair(biome, "caverns.shallow color", shallowTop, shallowBottom);
    readColorPair(biome, "caverns.deep color", deepTop, deepBottom);
    // The stone colour falls back to a default, whereas a missing gradient pair keeps the colours
    // already set.
    stoneColor = ax_util::color3BFromHexString(ax_util::getString(biome, "caverns.stone color", "987878"));
}

void CavernRenderer::readColorPair(const ax::ValueMap& biome, std::string_view path, ax::Color3B& top,
                                   ax::Color3B& bottom)
{
    const ax::ValueVector& colors = ax_util::getValueVector(biome, path, ax::ValueVectorNull);
    // A list that is too short changes neither colour, so a pair is never half replaced.
    if (colors.size() < 2)
        return;
    top = ax_util::color3BFromHexString(colors[0].asString());
    bottom = ax_util::color3BFromHexString(colors[1].asString());
}

void CavernRenderer::updateSprites(float)
{
    const ax::Size window = getDirector()->getWindowSize();
    const float w = window.width;
    const float h = window.height;
    for (ParallaxSprite* sprite : {halfLattice, lattice}) {
        if (!sprite)
            continue;
        const float e = sprite->getParallaxScale(zoom);
        sprite->setScale(e);
        const ax::Vec2 o = sprite->getParallaxPosition(-cameraPosition);
        // The half lattice is flipped, so its window has to move the opposite way for both layers
        // to scroll in the same direction. With w = 800, e = 0.5 and o.x = 100 the lattice starts
        // at -900 and the half lattice at 900 - 1600 = -700.
        const float x = sprite == halfLattice ? (w / 2.0f + o.x * e) / e - w / e : -(w / 2.0f + o.x * e) / e;
        sprite->setTextureRect(ax::Rect(x, (-h / 2.0f + o.y * e) / e, w / e, h / e));
        sprite->setContentSize(ax::Size(w / e, h / e));
    }
}

void CavernRenderer::updateColors(float)
{
    // The camera's y falls as it descends, hence the sign: y = -32000 is 400 blocks down.
    const float depth = -cameraPosition.y / kBlockSize;
    const float height = zone ? float(zone->getHeight()) : 0.0f;
    // A zone no deeper than the shallow band has no gradual shift: shallow above it, deep below.
    float t = depth > kShallowDepth ? 1.0f : 0.0f;
    if (height > kShallowDepth) {
        // Runs from 0 at the shallow limit to 1 at the zone's bottom: in a zone 600 high, depth
        // 400 gives 200 / 400 = 0.5.
        t = (depth - kShallowDepth) / (height - kShallowDepth);
        // std::clamp lets NaN through, so it is caught first.
        t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    }
    gradient->setStartColor(ax_util::lerpColor3B(shallowTop, deepTop, t, false));
    gradient->setEndColor(ax_util::lerpColor3B(shallowBottom, deepBottom, t, false));
    if (lattice)
        lattice->setColor(stoneColor);
}

}
