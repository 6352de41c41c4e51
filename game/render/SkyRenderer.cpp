/*
 * Builds and animates the sky in up to four sprite batches. create() makes the two effect batches;
 * rebuild() clears the old scenery, reseeds the generator and fills the batches for the zone's
 * biome; the per-frame calls then move sprites, run the lightning and tint whole batches. Clouds,
 * mountains and hills all draw from the one generator as they build, so the order in which they
 * are added shapes everything after them. A batch is null when its texture is missing, and the
 * code using it checks for that.
 */
#include "render/SkyRenderer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "2d/LayerGradient.h"
#include "2d/sprites/Sprite.h"
#include "2d/sprites/SpriteBatchNode.h"
#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Random.h"
#include "base/actions/CallFunc.h"
#include "base/actions/DelayTime.h"
#include "base/actions/Sequence.h"
#include "base/math/MathUtil.h"
#include "render/SkyCloud.h"
#include "render/SkyMountain.h"
#include "render/SkyRubble.h"
#include "renderer/TextureCache.h"
#include "base/AudioManager.h"
#include "base/ValueHelpers.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr const char* kEffectAtlas = "effects+hd2.png";
constexpr int32_t kBatchCapacity = 100;
constexpr uint8_t kHellBiome = 1;
constexpr uint8_t kBrainBiome = 3;
constexpr uint8_t kSpaceBiome = 7;

uint32_t rotl(uint32_t value, int shift)
{
    return (value << shift) | (value >> (32 - shift));
}

// Steps the state by a fixed odd constant and scrambles a copy of it, so neighbouring seeds still
// give unrelated words.
uint64_t splitmix64(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Draws from the engine's shared generator, so lightning does not advance the sequence that shapes
// the scenery.
float uniform01()
{
    return float(ax::getRandomEngine()() >> 8) * (1.0f / 16777216.0f);
}

ax::Color3B mix(const ax::Color3B& from, const ax::Color3B& to, float t)
{
    return ax_util::lerpColor3B(from, to, t, false);
}

}

SkyRenderer* SkyRenderer::create(WorldZone* zone)
{
    if (!zone)
        return nullptr;
    auto* sky = new SkyRenderer(zone);
    // Until the first rebuild the sky draws from a seed of the process's own sequence.
    const uint64_t high = uint64_t(ax::rand());
    sky->seed((high << 32) | uint64_t(ax::rand()));
    if (!sky->initSky()) {
        delete sky;
        return nullptr;
    }
    sky->autorelease();
    return sky;
}

bool SkyRenderer::initSky()
{
    if (!init())
        return false;
    ax::Texture2D* effects = ax::Director::getInstance()->getTextureCache()->addImage(kEffectAtlas);
    // The z-orders from back to front are far clouds 5, mountains 10, near clouds 15 and hills 20.
    nearBatch = makeBatch(effects, 15);
    farBatch = makeBatch(effects, 5);
    return true;
}

SkyRenderer::~SkyRenderer()
{
    // Gives back the references that makeVariants() took on each frame.
    releaseVariants(mountainVariants);
    releaseVariants(hillVariants);
    releaseVariants(accentVariants);
}

ax::SpriteBatchNode* SkyRenderer::makeBatch(ax::Texture2D* texture, int32_t z)
{
    ax::SpriteBatchNode* batch = texture ? ax::SpriteBatchNode::createWithTexture(texture, kBatchCapacity) : nullptr;
    if (!batch)
        return nullptr;
    // Lets updateColors() tint a whole layer with one setColor() on its batch.
    batch->setColorInheritedByChildren(true);
    batch->setOpacityInheritedByChildren(true);
    addChildWithZOrder(batch, z);
    return batch;
}

// ---- The generator ----

void SkyRenderer::seed(uint64_t value)
{
    uint64_t stateWord = value;
    const uint64_t first = splitmix64(stateWord);
    const uint64_t second = splitmix64(stateWord);
    // An all-zero state would make nextRandom() return 0 for ever. It cannot arise here:
    // splitmix64 maps different states to different outputs, so the two words are never both zero.
    state = {uint32_t(first), uint32_t(first >> 32), uint32_t(second), uint32_t(second >> 32)};
}

uint32_t SkyRenderer::nextRandom()
{
    const uint32_t result = rotl(state[1] * 5, 7) * 9;
    // Taken before state[1] changes and applied only after state[2] has fed the other words. The
    // order of these steps defines the sequence, so moving one changes every sky.
    const uint32_t t = state[1] << 9;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = rotl(state[3], 11);
    return result;
}

float SkyRenderer::nextFloat()
{
    // Keeps the top 24 bits, which a float holds exactly, so the largest result is
    // 16777215/16777216 and never 1.
    return float(nextRandom() >> 8) * (1.0f / 16777216.0f);
}

uint32_t SkyRenderer::nextInt(uint32_t n)
{
    if (n == 0)
        return 0;
    // The high word of the product is the result, which needs no division in the common case.
    // Redrawing when the low word is below 2^32 mod n removes the bias: for n = 3 that remainder
    // is 1, so only a low word of 0 is redrawn.
    uint64_t m = uint64_t(nextRandom()) * n;
    if (uint32_t(m) < n) {
        const uint32_t threshold = uint32_t(-n) % n;
        while (uint32_t(m) < threshold)
            m = uint64_t(nextRandom()) * n;
    }
    return uint32_t(m >> 32);
}

// ---- Building ----

void SkyRenderer::clear()
{
    if (nearBatch)
        nearBatch->removeAllChildren();
    if (farBatch)
        farBatch->removeAllChildren();
    // These two use the biome's own sheet, so they are removed rather than emptied like the effect
    // batches. The pointers are nulled because the per-frame code tests them.
    for (ax::SpriteBatchNode** batch : {&hillsBatch, &mountainsBatch}) {
        if (*batch)
            (*batch)->removeFromParent();
        *batch = nullptr;
    }
    lightningFlash = 0.0f;
}

void SkyRenderer::rebuild()
{
    clear();
    // buildScenery() forms its texture and frame names from this, and the seeding must come before
    // its first draw.
    biomeName = zone->getBiome() == 0 ? "temperate" : zone->getBiomeName();
    seed(uint64_t(zone->getSeed()));
    buildScenery();
    if (zone->getBiome() == kSpaceBiome) {
        buildSpace();
    } else {
        // In fractions of the content size. spawnCloud() subtracts 0.5, so x runs from -0.7 to 0.5
        // widths and y from -0.3 to 0.5 heights, before the division by the cloud's scale.
        const ax::Rect area(-0.2f, 0.2f, 1.2f, 0.8f);
        for (int32_t i = 0; i < kNearClouds; ++i)
            spawnCloud(area, 0);
        for (int32_t i = 0; i < kFarClouds; ++i)
            spawnCloud(area, 1);
    }
    readColors();
}

void SkyRenderer::releaseVariants(std::vector<Variant>& variants)
{
    for (Variant& variant : variants)
        for (ax::SpriteFrame* frame : variant)
            frame->release();
    variants.clear();
}

std::vector<SkyRenderer::Variant> SkyRenderer::makeVariants(const std::string& type, const std::string& subtype,
    int32_t count) const
{
    const ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    std::vector<Variant> variants;
    for (int32_t v = 0; v < count; ++v) {
        std::string stem = fmt::format("background/{}-{}-{}", biomeName, type, char('a' + v));
        if (!subtype.empty())
            stem += fmt::format("-{}", subtype);
        // The slot is added before any frame is found and stays even if empty, so index v keeps
        // matching the letter 'a' + v, which SkyMountain uses to name its top piece.
        Variant& variant = variants.emplace_back();
        // Numbering must have no gaps, as the first missing name ends the variant:
        // background/temperate-hill-a-01 to -09, then -10 and on.
        for (int32_t i = 1;; ++i) {
            const std::string name = i <= 9 ? fmt::format("{}-0{}", stem, i) : fmt::format("{}-{}", stem, i);
            ax::SpriteFrame* frame = frames->findFrame(name);
            if (!frame)
                break;
            frame->retain();
            variant.push_back(frame);
        }
        if (variant.empty())
            ax::logWarn("{}[SkyRenderer] No frames for {}\n", stem);
    }
    return variants;
}

void SkyRenderer::buildScenery()
{
    biomeTexture = ax::Director::getInstance()->getTextureCache()->addImage(
        fmt::format("biome-{}-background+hd2.png", biomeName));
    if (!biomeTexture)
        return;
    hillsBatch = makeBatch(biomeTexture, 20);
    mountainsBatch = makeBatch(biomeTexture, 10);
    if (!hillsBatch || !mountainsBatch)
        return;
    std::vector<Variant> mountains = makeVariants("mountain", "", 4);
    std::vector<Variant> hills = makeVariants("hill", "", 5);
    std::vector<Variant> accents = makeVariants("hill", "accent", 5);
    // The new lists took their references first, so a frame found in both old and new lists stays
    // held throughout.
    releaseVariants(mountainVariants);
    releaseVariants(hillVariants);
    releaseVariants(accentVariants);
    mountainVariants = std::move(mountains);
    hillVariants = std::move(hills);
    accentVariants = std::move(accents);
    hillTileFrame = ax::SpriteFrameCache::getInstance()->findFrame(fmt::format("background/{}-hill-tile", biomeName));
    const float mountainY = zone->getBiome() == kBrainBiome ? -632.0f : -432.0f;
    for (int32_t i = 0; i < kMountains; ++i) {
        SkyMountain* mountain = SkyMountain::create(this, biomeTexture);
        if (!mountain)
            continue;
        // Spaced 400 apart, from -800 for the first to 3600 for the twelfth.
        mountain->setBasePosition(ax::Vec2(-800.0f + 400.0f * float(i), mountainY));
        // The z-order, 3 to 5, is drawn before the mountain builds. If the sky is running, adding
        // it already builds it through onEnter(); otherwise onAdded() does.
        mountainsBatch->addChildWithZOrder(mountain, 3 + int32_t(nextInt(3)));
        mountain->onAdded();
    }
    if (hillVariants.empty())
        return;
    SkyRubble* near = SkyRubble::create(this, biomeTexture);
    SkyRubble* far = SkyRubble::create(this, biomeTexture);
    if (!near || !far)
        return;
    near->setAnchorPoint(ax::Vec2());
    hillsBatch->addChildWithZOrder(near, 80);
    near->onAdded();
    near->setBasePosition(ax::Vec2(0.0f, near->getParallaxFactor() * float(zone->getHighestSurface()) * -80.0f));
    far->setAnchorPoint(ax::Vec2());
    // Derived from the near strip, whose base position must therefore be set by now. The scale
    // below has to be set before the strip is added, because its build() divides by it.
    far->setBasePosition(ax::Vec2(0.0f, near->getBasePosition().y * 0.6f));
    far->setScaleFactor(near->getScaleFactor() * 0.6f);
    hillsBatch->addChildWithZOrder(far, 50);
    far->onAdded();
}

void SkyRenderer::buildSpace()
{
    const ax::Size size = getContentSize();
    const ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    for (int32_t i = 0; i < kTwinkles; ++i) {
        // All draws come before the null test, so a missing frame does not shift the sequence. x
        // and y get separate statements because C++ leaves the evaluation order of function
        // arguments open.
        const float x = nextFloat();
        const float y = nextFloat();
        const uint32_t k = nextInt(3);
        ParallaxSprite* twinkle = ParallaxSprite::create(fmt::format("particles/diamond-{}", k + 1));
        const float rotation = nextFloat() * 360.0f;
        const float scale = nextFloat() * 0.2f + 0.3f;
        const auto opacity = uint8_t(200 + nextInt(50));
        const auto z = int32_t(17 + nextInt(33));
        if (!twinkle || !nearBatch)
            continue;
        twinkle->setOwner(this);
        twinkle->setBasePosition(ax::Vec2(x * 12.0f * size.width, -y * 10.0f * size.height));
        twinkle->setRotation(rotation);
        twinkle->setScaleFactor(scale);
        twinkle->setOpacity(opacity);
        nearBatch->addChildWithZOrder(twinkle, z);
    }
    for (int32_t i = 0; i < kStars; ++i) {
        const float x = nextFloat();
        const float y = nextFloat();
        const uint32_t k = nextInt(3);
        ax::SpriteFrame* frame = frames->findFrame(fmt::format("particles/diamond-{}", k + 1));
        ax::Sprite* star = frame ? ax::Sprite::createWithSpriteFrame(frame) : nullptr;
        const float rotation = nextFloat() * 360.0f;
        const float scale = nextFloat() * 0.11f + 0.05f;
        const auto opacity = uint8_t(200 + nextInt(50));
        if (!star || !farBatch)
            continue;
        // Both by the width: the stars fill a square field.
        star->setPosition(ax::Vec2(x * size.width, y * size.width));
        star->setRotation(rotation);
        star->setScale(scale);
        star->setOpacity(opacity);
        farBatch->addChild(star);
    }
}

void SkyRenderer::spawnCloud(const ax::Rect& area, int32_t layer)
{
    const float u = nextFloat();
    const float w = nextFloat();
    // Far clouds get z 1 or 2, near ones 10 to 19, and the scale follows: z 10 gives 0.55 * 1.7 =
    // 0.935, far z 2 gives 0.51 * 1.7 * 0.75, about 0.65.
    const auto z = int32_t(layer == 1 ? 1 + nextInt(2) : 10 + nextInt(10));
    const float scale = ax_util::lerpClamped(0.5f, 1.0f, float(z) / 100.0f) * 1.7f * (layer == 1 ? 0.75f : 1.0f);
    ax::SpriteBatchNode* batch = layer == 0 ? nearBatch : farBatch;
    SkyCloud* cloud = SkyCloud::create(this);
    const float rotation = nextFloat() * 360.0f;
    if (!cloud || !batch)
        return;
    cloud->setOwner(this);
    cloud->setScaleFactor(scale);
    cloud->setRotation(rotation);
    cloud->setOpacity(uint8_t(200 + z));
    batch->addChildWithZOrder(cloud, z);
    cloud->onAdded();
    const ax::Size size = getContentSize();
    cloud->setBasePosition(ax::Vec2(
        cloud->getParallaxFactor() * cameraPosition.x + (u * area.size.width + area.origin.x - 0.5f) * size.width / scale,
        (w * area.size.height + area.origin.y - 0.5f) * size.height / scale));
}

void SkyRenderer::readColors()
{
    const ax::ValueMap& biome = zone->getBiomeConfig();
    static const ax::ValueVector none;
    // A list with fewer than two entries leaves the pair as it was. The first entry is the normal
    // colour, the second the one updateColors() blends toward with acidity.
    auto read = [&](std::string_view path, std::array<ax::Color3B, 2>& pair) {
        const ax::ValueVector& list = ax_util::getValueVector(biome, path, none);
        if (list.size() < 2)
            return;
        pair = {ax_util::color3BFromHexString(list[0].asString()), ax_util::color3BFromHexString(list[1].asString())};
    };
    read("sky.day color", dayColors);
    read("sky.night color", nightColors);
}

// ---- Per frame ----

void SkyRenderer::updateSprites(float dt)
{
    Parallaxer::updateSprites(dt);
    for (ax::SpriteBatchNode* batch : {nearBatch, farBatch, hillsBatch, mountainsBatch}) {
        if (!batch)
            continue;
        // Only direct children that are ParallaxSprites move; the stars are plain sprites and keep
        // their place in the batch.
        for (ax::Node* child : batch->getChildren())
            if (auto* sprite = dynamic_cast<ParallaxSprite*>(child))
                sprite->updateParallax(dt);
    }
    // Runs whatever the weather, so a flash still fades once the rain stops, and before the
    // strike, so a new flash is not dimmed in its first frame.
    decayLightning(dt);
    if (zone->getBiome() == kSpaceBiome || zone->getPrecipitation() <= 0.05f)
        return;
    strikeLightning(dt);
}

void SkyRenderer::decayLightning(float dt)
{
    ax::smoothApproach(&lightningFlash, 0.0f, dt, 0.334f);
    if (lightningFlash < 0.01f) {
        lightningFlash = 0.0f;
        return;
    }
    // Flicker: at 60 frames a second about one frame in three scales the flash by 0.95 to 1.15, so
    // it can briefly brighten while fading.
    if (dt * 20.0f >= float(ax::rand()) / float(ax::randMax))
        lightningFlash *= 0.95f + 0.2f * uniform01();
}

void SkyRenderer::strikeLightning(float dt)
{
    const float storm = zone->getPrecipitation();
    const float chance = ax_util::lerpClamped(1000.0f, 200.0f, storm);
    // The odds grow with dt, which keeps the rate nearly independent of the frame rate: the mean
    // gap is chance * 0.0167 seconds, about 3.3 at full precipitation and 16 near the 0.05
    // threshold. The cap of 0.1 keeps one long frame from making a strike likely.
    if (std::min(dt, 0.1f) < uniform01() * chance * 0.0167f)
        return;
    const float u1 = uniform01();
    const float u2 = uniform01();
    // At full precipitation this is 0 to 0.2, so the flash is at least 0.8 and thunder follows
    // within a second. In light rain it nears 0.7 to 0.9: a dim flash, with thunder up to 4.5
    // seconds later.
    const float distance = ax_util::lerpClamped(0.7f + 0.2f * u2, 0.2f * u1, storm);
    const float exposure = zone->getSkyExposure();
    runAction(ax::Sequence::createWithTwoActions(ax::DelayTime::create(distance * 5.0f),
        ax::CallFunc::create([this, exposure, distance] { thunder(exposure, distance); })));
    lightningFlash = 1.0f - distance;
}

void SkyRenderer::thunder(float exposure, float distance)
{
    // The zone may have left the active state during the delay, so its state is read now, while
    // the exposure is the one captured at the strike.
    if (zone->getState() != WorldZone::ACTIVE || exposure <= 0.01f)
        return;
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSoundVariant("atmosphere", "thunder", 0.3f, 0.0f, (1.0f - distance) * exposure);
}

void SkyRenderer::updateColors(float)
{
    const float d = zone->getDaylight();
    // Only biome 0 shifts toward the second colour of each pair; the others stay on the first.
    const float b = zone->getBiome() == 0 ? zone->getAcidity() : 0.0f;
    const ax::Color3B day = mix(dayColors[0], dayColors[1], b);
    const ax::Color3B night = mix(nightColors[0], nightColors[1], b);
    const ax::Color3B sky = mix(night, day, d);
    const ax::Color3B grey = ax_util::desaturateColor3B(sky, zone->getWeatherValue3() * 0.33f);
    if (gradient) {
        gradient->setStartColor(mix(grey, ax::Color3B::WHITE, lightningFlash));
        // Darkened twice, leaving about 0.8 * 0.5 = 0.4 of the grey. The flash touches the start
        // colour only.
        gradient->setEndColor(mix(mix(grey, ax::Color3B::BLACK, 0.2f), ax::Color3B::BLACK, 0.5f));
    }
    if (hillsBatch && mountainsBatch) {
        // Full daylight without acidity gives white, which leaves the artwork untinted; acidity
        // pulls it toward the day colour and darkness toward the night colour.
        const ax::Color3B scenery = mix(night, mix(ax::Color3B::WHITE, day, b), d);
        hillsBatch->setColor(scenery);
        mountainsBatch->setColor(scenery);
    }
    if (!nearBatch || !farBatch)
        return;
    if (zone->getBiome() == kSpaceBiome) {
        nearBatch->setColor(ax::Color3B::WHITE);
        farBatch->setColor(ax::Color3B::WHITE);
        return;
    }
    if (zone->getBiome() == kHellBiome) {
        const ax::Color3B ember(16, 0, 0);
        nearBatch->setColor(ember);
        farBatch->setColor(mix(ember, sky, 0.3f));
        return;
    }
    // With no daylight the clouds are the sky colour moved a tenth toward white; in full daylight
    // they are white.
    const ax::Color3B clouds = mix(sky, ax::Color3B::WHITE, d * 0.9f + 0.1f);
    nearBatch->setColor(clouds);
    farBatch->setColor(clouds);
}

}
