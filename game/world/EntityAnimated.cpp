/*
 * Puts a shared skeleton on screen as a child node of an entity whose own sprite stays empty.
 * setupSprites must run before layoutSprites, which picks the skin, measures the skeleton and
 * places it. After that, playAnimation drives track 0, applyDetails swaps slot attachments by
 * index, and spawnSlotEmitters throws debris from points on the slots. Nearly every method
 * tolerates a null skeleton, so an entity without skeleton data still keeps its animation index
 * and target rotation up to date.
 */
#include "world/EntityAnimated.h"

#include <charconv>
#include <cmath>
#include <set>

#include "base/Log.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "base/NodeHelpers.h"
#include "base/ValueHelpers.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/AnimationState.h"
#include "spine/runtime/AnimationStateData.h"
#include "spine/runtime/RegionAttachment.h"
#include "spine/runtime/Skeleton.h"
#include "spine/runtime/Slot.h"
#include "spine/runtime/SlotData.h"
#include "spine/runtime/TrackEntry.h"
#include "world/GameConfig.h"
#include "world/SpineManager.h"
#include "world/definitions/EntityConfig.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

// A skeleton missing for one entity is missing for every entity of its kind: said once per name.
bool firstMissingSkeleton(const std::string& name)
{
    // The set lives as long as the program, and insert reports true just for a name it did not
    // hold yet.
    static std::set<std::string> reported;
    return reported.insert(name).second;
}

// The whole key must be a number: "12" passes, while "12a", " 3" and the empty key fail. "-1"
// parses, so the caller still has to check the range.
bool readSlotIndex(const std::string& key, int64_t& index)
{
    const char* end = key.data() + key.size();
    const auto [stop, error] = std::from_chars(key.data(), end, index);
    return error == std::errc() && stop == end && !key.empty();
}

}

void EntityAnimated::setupSprites()
{
    // An empty texture rectangle leaves the sprite's own quad without area, which draw relies on
    // to skip it.
    setTextureRect(ax::Rect());
    spine::SkeletonData* data = SpineManager::getInstance()->getSkeletonData(config->spine);
    if (!data) {
        if (firstMissingSkeleton(config->spine))
            ax::logError("{}[EntityAnimated] ERROR: Couldn't find spine data for {}\n", config->spine);
        return;
    }
    // The false leaves ownership of the skeleton data with the cache, so the node's destruction
    // does not free what other entities use.
    spine::SkeletonAnimation* node = spine::SkeletonAnimation::createWithData(data, false);
    node->setTimeScale(1.0f);
    node->getState()->getData()->setDefaultMix(kDefaultMix);
    addChild(node);
    // The first node made stays the one the other methods work on; setFlipped alone walks all
    // skeleton children.
    if (!skeleton)
        skeleton = node;
}

void EntityAnimated::layoutSprites()
{
    // The skin comes before the measuring below, because the attachments it brings in decide the
    // bounding box.
    if (skeleton && !effectiveConfig->spineSkin.empty())
        skeleton->setSkin(effectiveConfig->spineSkin);
    // The anchor stays at the node's origin, so the skeleton's root sits on the entity's position and the
    // entity turns about it; the sprite's own size handling is skipped, as its quad is empty.
    setAnchorPoint(ax::Vec2());
    const ax::Size size = getSkeletonSize();
    Node::setContentSize(size);
    // The offset is a fraction of the measured size: (0, 0.5) on a size of 40 by 80 places the
    // skeleton at (0, 40).
    if (skeleton)
        skeleton->setPosition(ax::Vec2(config->spineOffset.x * size.width, config->spineOffset.y * size.height));
}

ax::Size EntityAnimated::getSkeletonSize() const
{
    if (!skeleton)
        return {};
    const ax::Rect bounds = skeleton->getBoundingBox();
    return {bounds.size.width * getScaleX(), bounds.size.height * getScaleY()};
}

void EntityAnimated::applyDetails(const ax::ValueMap& newDetails)
{
    Entity::applyDetails(newDetails);
    if (const auto found = newDetails.find("sl"); found != newDetails.end())
        applySlotSwitches(found->second);
}

// Each pair maps an index in config->slots to an index in config->attachments: {"2": 5} puts
// attachments[5] on the slot named by slots[2]. A bad key, an index out of range or a slot the
// skeleton lacks skips that pair and the rest still apply.
void EntityAnimated::applySlotSwitches(const ax::Value& switches)
{
    if (!skeleton || switches.getType() != ax::Value::Type::MAP)
        return;
    for (const auto& [key, value] : switches.asValueMap()) {
        int64_t slot = -1;
        if (!readSlotIndex(key, slot))
            continue;
        const int64_t attachment = value.asInt64(0);
        if (slot < 0 || slot >= int64_t(config->slots.size()) || attachment < 0
            || attachment >= int64_t(config->attachments.size()))
            continue;
        const std::string& slotName = config->slots[size_t(slot)];
        if (skeleton->findSlot(slotName))
            skeleton->setAttachment(slotName, config->attachments[size_t(attachment)]);
    }
}

// Refuses a dead entity, an index out of range and the animation already current, so repeated
// calls do not restart it. Without a skeleton it still records the index and rotation and returns
// true.
bool EntityAnimated::playAnimation(int32_t index)
{
    if (!alive || index == currentAnimation || index < 0 || index >= int32_t(config->animations.size()))
        return false;
    const EntityAnimationDef& animation = config->animations[size_t(index)];
    if (skeleton) {
        // Bones the new animation does not key would otherwise keep their last pose. Resetting
        // bones alone leaves the slots' attachments and colours in place.
        skeleton->setBonesToSetupPose();
        // Loops when nothing follows; with a follow-up it plays once and the follow-up loops
        // instead.
        spine::TrackEntry* entry = skeleton->setAnimation(0, animation.sequence, animation.after.empty());
        // A positive delay counts from the start of the previous entry, so passing its end time
        // starts the follow-up as the first pass finishes.
        if (!animation.after.empty())
            skeleton->addAnimation(0, animation.after, true, entry ? entry->getAnimationEnd() : 0.0f);
    }
    targetRotation = animation.rotation;
    currentAnimation = index;
    return true;
}

bool EntityAnimated::slotEmitterPoint(const std::string& slotName, const ax::Value& entry, ax::Vec2& point) const
{
    spine::Slot* slot = skeleton ? skeleton->findSlot(slotName) : nullptr;
    if (!slot || entry.getType() != ax::Value::Type::VECTOR || entry.asValueVector().size() != 3)
        return false;
    const ax::ValueVector& parts = entry.asValueVector();
    if (parts[1].getType() != ax::Value::Type::VECTOR || parts[1].asValueVector().size() < 2)
        return false;
    const float fx = parts[1].asValueVector()[0].asFloat(0.0f);
    const float fy = parts[1].asValueVector()[1].asFloat(0.0f);
    ax::Vec2 local;
    if (spine::Attachment* attachment = slot->getAttachment();
        attachment && attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
        // The corners are x, y pairs, and indices 2, 3 and 6, 7 are two opposite ones. fx and fy
        // blend between them, so (0.5, 0.5) is the middle of the region. Any other attachment, or
        // none, leaves the point at the skeleton's origin.
        float corners[8];
        static_cast<spine::RegionAttachment*>(attachment)->computeWorldVertices(*slot, corners);
        local = {ax_util::lerpClamped(corners[2], corners[6], fx), ax_util::lerpClamped(corners[3], corners[7], fy)};
    }
    local = {(local.x + skeleton->getPositionX()) * getScaleX(), (local.y + skeleton->getPositionY()) * getScaleY()};
    // rotateVector mirrors y, so the skeleton's upward y goes in negated to come out upward.
    point = ax_util::rotateVector(ax::Vec2(local.x, -local.y), -getRotation()) + getPosition();
    return true;
}

void EntityAnimated::spawnSlotEmitters()
{
    const GameConfig* gameConfig = GameConfig::getCurrent();
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    if (!skeleton || !gameConfig || !renderer)
        return;
    for (const auto& [slotName, entry] : effectiveConfig->emitters) {
        ax::Vec2 point;
        if (!slotEmitterPoint(slotName, entry, point))
            continue;
        // slotEmitterPoint has already checked that the entry is a list of three, so indices 0 and
        // 2 exist here.
        Debris* debris = renderer->spawnDebris(gameConfig->getEmitter(entry.asValueVector()[0].asString()), point);
        if (!debris || !debris->getPhysical())
            continue;
        // 0 degrees points straight down.
        const float angle = entry.asValueVector()[2].asFloat(0.0f) * float(M_PI) / 180.0f;
        // With a speed of 200, an angle of 0 gives (0, -200) and 90 gives (200, 0).
        debris->getPhysical()->setVelocity(cpv(kSlotDebrisSpeed * std::sin(angle), -kSlotDebrisSpeed * std::cos(angle)));
    }
}

void EntityAnimated::setFlipped(bool flipped)
{
    // The scale below is negated rather than set, so a call with the current state must stop here
    // or it would turn the skeletons back.
    if (flipped == isFlippedX() || !config->flips)
        return;
    for (ax::Node* child : getChildren())
        if (auto* node = dynamic_cast<spine::SkeletonAnimation*>(child))
            node->setScaleX(-node->getScaleX());
    setFlippedX(flipped);
}

void EntityAnimated::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    if (skeleton) {
        // The blend mode lives in the shared slot data, so every entity of the skeleton sets its own.
        const bool screen = config->ghostly || config->group == "supernatural";
        const spine::BlendMode mode = screen ? spine::BlendMode::Screen : spine::BlendMode::Normal;
        for (const auto& slot : skeleton->getSkeleton()->getSlots())
            slot->getData().setBlendMode(mode);
    }
    // The entity's own quad is empty: drawing it would only queue a command of no triangles per entity.
    if (getTextureRect().size.width > 0.0f && getTextureRect().size.height > 0.0f)
        Sprite::draw(renderer, transform, flags);
}

}
