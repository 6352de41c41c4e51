/*
 * Dresses, tints and poses a human skeleton by writing to its named slots and bones. Appearance
 * maps arrive through onEnter and applyDetails and reach setAppearance, which hands each key to
 * the code for that body part. Every update then refreshes glows, blinking and tint from the
 * levels and colours stored there. Arm poses take another path: useAt and setHeldItem set state,
 * and updateArm, called after the skeleton's own update, turns the bones. The flags swinging and
 * armDirty tell updateArm whether there is work to do.
 */
#include "world/EntityAnimatedHuman.h"

#include <algorithm>
#include <cmath>

#include "base/Configuration.h"
#include "base/Director.h"
#include "base/events/EventDispatcher.h"
#include "base/Random.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/ValueHelpers.h"
#include "spine/SkeletonAnimation.h"
#include "spine/runtime/Bone.h"
#include "spine/runtime/Slot.h"
#include "world/GameConfig.h"
#include "world/Player.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

constexpr ax::Color3B kWhite(255, 255, 255);
constexpr ax::Color3B kChilled(20, 150, 255);
// 180 divided by pi, as atan2 gives radians and the bones turn in degrees.
constexpr float kRadiansToDegrees = 57.29578f;

// Null for an absent or null value, a code outside 16 bits or one the configuration lacks.
Item* itemOf(const ax::Value& value)
{
    const GameConfig* gameConfig = GameConfig::getCurrent();
    const int64_t code = value.asInt64(-1);
    // Without the upper limit the cast below would wrap, and 65536 would look up item 0.
    if (!gameConfig || code < 0 || code > 0xffff)
        return nullptr;
    return gameConfig->getItem(uint16_t(code));
}

// Treats a null value like a missing key, so callers leave that part unchanged. The pointer refers
// into the map and is good only while the map keeps that entry.
const ax::Value* present(const ax::ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() || found->second.getType() == ax::Value::Type::NONE ? nullptr : &found->second;
}

// Empty for a missing or null key; used as an attachment name, that empties the slot just as
// clearSlots does.
std::string definitionString(const Item* item, const char* key)
{
    const auto found = item->config.find(key);
    return found == item->config.end() || found->second.getType() == ax::Value::Type::NONE ? std::string() : found->second.asString();
}

ax::Color3B hexColor(const ax::Value& value)
{
    return ax_util::color3BFromHexString(value.asString());
}

// The chill matters just for damage types without a colour of their own: above 0.5 they flash blue
// instead of red.
ax::Color3B hurtColor(int32_t damageType, float chill)
{
    switch (DamageType(damageType)) {
    case DamageType::Acid:
        return {40, 170, 20};
    case DamageType::Fire:
        return {200, 10, 10};
    case DamageType::Cold:
        return {160, 40, 20};
    case DamageType::Dessication:
        return {170, 50, 150};
    default:
        return chill > 0.5f ? ax::Color3B(20, 80, 255) : ax::Color3B(160, 40, 20);
    }
}

// Without a game manager the time stays 0, so the sine-driven glows rest at their middle value.
float elapsedGameTime()
{
    const GameManager* manager = GameManager::getExistingInstance();
    return manager ? manager->getElapsedTime() : 0.0f;
}

}

spine::Slot* EntityAnimatedHuman::findSlot(std::string_view slotName) const
{
    return skeleton ? skeleton->findSlot(slotName) : nullptr;
}

void EntityAnimatedHuman::setSlotAttachment(std::string_view slotName, std::string_view attachmentName)
{
    // findSlot is also null without a skeleton, so this one test covers both cases.
    if (findSlot(slotName))
        skeleton->setAttachment(slotName, attachmentName);
}

// Leaves alpha alone, because the glow slots have theirs driven separately through setSlotAlpha
// and updateToolGlow.
void EntityAnimatedHuman::setSlotColor(std::string_view slotName, const ax::Color3B& color)
{
    if (spine::Slot* slot = findSlot(slotName)) {
        spine::Color& target = slot->getColor();
        target.r = float(color.r) / 255.0f;
        target.g = float(color.g) / 255.0f;
        target.b = float(color.b) / 255.0f;
    }
}

void EntityAnimatedHuman::setSlotAlpha(std::string_view slotName, float alpha)
{
    if (spine::Slot* slot = findSlot(slotName))
        slot->getColor().a = alpha;
}

void EntityAnimatedHuman::clearSlots(std::initializer_list<std::string_view> slotNames)
{
    for (std::string_view slotName : slotNames)
        setSlotAttachment(slotName, "");
}

void EntityAnimatedHuman::setSlotsAttachment(std::initializer_list<std::string_view> slotNames,
    const std::string& attachmentName)
{
    for (std::string_view slotName : slotNames)
        setSlotAttachment(slotName, attachmentName);
}

void EntityAnimatedHuman::setSlotsColor(std::initializer_list<std::string_view> slotNames, const ax::Color3B& color)
{
    for (std::string_view slotName : slotNames)
        setSlotColor(slotName, color);
}

void EntityAnimatedHuman::clearTorso()
{
    clearSlots({"character-torso", "character-arm-upper", "character-arm-upper1", "character-arm-lower",
        "character-arm-lower1", "character-hand", "character-hand1", "suit"});
}

void EntityAnimatedHuman::clearLegs()
{
    clearSlots({"character-leg-upper", "character-leg-upper1", "character-leg-lower", "character-leg-lower1",
        "character-foot-upper", "character-foot-upper1", "character-foot-lower", "character-foot-lower1"});
}

void EntityAnimatedHuman::clearSkirt()
{
    clearSlots({"character-skirt-l", "character-skirt-m", "character-skirt-r"});
}

void EntityAnimatedHuman::clearTool()
{
    clearSlots({"tool", "tool-end", "tool-glow"});
}

void EntityAnimatedHuman::clearExoSuit()
{
    clearSlots({"character-exo-torso", "exo-torso-glow", "exo-eye-glow", "character-exo-arm-upper",
        "character-exo-arm-upper2", "character-exo-arm-lower", "character-exo-arm-lower2", "character-exo-hand",
        "character-exo-hand2", "character-exo-leg-upper", "character-exo-leg-upper2", "character-exo-leg-lower",
        "character-exo-leg-lower2", "character-exo-foot-upper", "character-exo-foot-upper2",
        "character-exo-foot-lower", "character-exo-foot-lower2"});
}

// Empties slots but keeps torsoItem and the other stored items, so a later setAppearance that
// names a part shows it again. The neutral face lasts 0 seconds, which lets blinking take over at
// the next update.
void EntityAnimatedHuman::showHeadOnly()
{
    clearTorso();
    clearLegs();
    clearSkirt();
    clearTool();
    clearExoSuit();
    setFace("", 0.0f);
}

void EntityAnimatedHuman::onEnter()
{
    EntityAnimated::onEnter();
    // Full breath makes 1 - breath zero, so lack of air adds no chill to the tint.
    breath = 1.0f;
    toolGlowSlot = findSlot("tool-glow");
    if (skeleton) {
        toolBone = skeleton->findBone("tool");
        upperArmBone = skeleton->findBone("arm-upper-f");
        lowerArmBone = skeleton->findBone("arm-lower-f");
        handBone = skeleton->findBone("hand-f");
        // The arm is posed after the skeleton has applied its animation; set earlier, the
        // rotations would be overwritten by any animation that keys these bones.
        skeleton->setPostUpdateListener(
            [this](spine::SkeletonAnimation*) { updateArm(ax::Director::getInstance()->getDeltaTime()); });
    }
    // All the clearing has to come before setAppearance at the end, or it would strip the clothes
    // and gear just put on.
    clearTool();
    clearExoSuit();
    setMixes();
    clearSlots({"character-facial-hair", "character-facialgear", "character-hair", "character-headgear", "suit",
        "character-mouth", "suit-extra"});
    setAppearance(details);
}

void EntityAnimatedHuman::setMixes()
{
    if (!skeleton)
        return;
    // Cross-fade times in seconds for single pairs and directions; pairs not named here use the
    // default mix set in setupSprites.
    skeleton->setMix("walk", "run", 0.333f);
    skeleton->setMix("run", "walk", 0.333f);
    skeleton->setMix("falling-1", "fly", 0.5f);
    skeleton->setMix("falling-1", "flail", 1.0f);
    for (const char* idle : {"idle-2", "idle-3", "idle-4", "idle-5"}) {
        skeleton->setMix("idle-1", idle, 0.25f);
        skeleton->setMix(idle, "idle-1", 0.25f);
    }
}

void EntityAnimatedHuman::applyDetails(const ax::ValueMap& newDetails)
{
    EntityAnimated::applyDetails(newDetails);
    setAppearance(newDetails);
}

// Works on partial maps: a missing or null key leaves its part as it was. Keys ending in "*" carry
// a hex colour, the others an item code. An unknown item code leaves the slots unchanged, though
// for the torso, suit and exo parts the stored item becomes null.
void EntityAnimatedHuman::setAppearance(const ax::ValueMap& appearance)
{
    if (const ax::Value* value = present(appearance, "h*")) {
        hairColor = hexColor(*value);
        setSlotsColor({"character-hair", "character-facial-hair"}, hairColor);
    }
    if (const ax::Value* value = present(appearance, "h"))
        if (Item* item = itemOf(*value))
            setSlotAttachment("character-hair", item->spriteName);
    if (const ax::Value* value = present(appearance, "fh"))
        if (Item* item = itemOf(*value))
            setSlotAttachment("character-facial-hair", item->spriteName);
    if (const ax::Value* value = present(appearance, "t"))
        applyTorso(itemOf(*value));
    if (const ax::Value* value = present(appearance, "c*"))
        applySkin(hexColor(*value));
    if (const ax::Value* value = present(appearance, "fg"))
        applyFacialGear(itemOf(*value));
    if (const ax::Value* value = present(appearance, "fg*"))
        eyeGlowColor = hexColor(*value);
    if (const ax::Value* value = present(appearance, "b"))
        applyBottoms(itemOf(*value));
    if (const ax::Value* value = present(appearance, "fw"))
        applyFootwear(itemOf(*value));
    if (const ax::Value* value = present(appearance, "hg"))
        if (Item* item = itemOf(*value)) {
            setSlotAttachment("character-headgear", item->spriteName);
            setSlotColor("character-headgear", item->color);
        }
    if (const ax::Value* value = present(appearance, "u")) {
        suitItem = itemOf(*value);
        if (suitItem)
            setSlotAttachment("suit", suitItem->spriteName);
    }
    if (const ax::Value* value = present(appearance, "to"))
        applyExoTorso(itemOf(*value));
    if (const ax::Value* value = present(appearance, "to*"))
        torsoGlowColor = hexColor(*value);
    if (const ax::Value* value = present(appearance, "lo"))
        applyExoLegs(itemOf(*value));
    // Runs after all parts are applied, so listeners find the avatar already changed. The event
    // takes a pointer to non-const data, hence the local copy.
    if (localPlayer) {
        // The listeners read it during the dispatch only.
        ax::ValueMap applied = appearance;
        getEventDispatcher()->dispatchCustomEvent("playerDidChangeAppearance", &applied);
    }
}

void EntityAnimatedHuman::applyTorso(Item* item)
{
    // Remembered even while an exo torso covers the hands, as applyExoTorso needs it to give them
    // back.
    torsoItem = item;
    if (!item)
        return;
    const std::string& sprite = item->spriteName;
    setSlotAttachment("character-torso", sprite);
    setSlotsAttachment({"character-arm-upper", "character-arm-upper1"}, sprite + "-arm-upper");
    setSlotsAttachment({"character-arm-lower", "character-arm-lower1"}, sprite + "-arm-lower");
    setSlotsColor({"character-torso", "character-arm-upper", "character-arm-upper1", "character-arm-lower",
                      "character-arm-lower1"},
        item->color);
    // An exo torso with a code other than 0 brings its own hands, which a change of shirt must not
    // replace.
    if (!exoTorsoItem || exoTorsoItem->code == 0)
        applyHandsOf(item);
}

// A torso that defines "hand" supplies the hand sprite, shown untinted in white; otherwise the
// plain hand takes the skin colour. bareHands records which case holds, so that applySkin knows
// whether to recolour the hands.
void EntityAnimatedHuman::applyHandsOf(Item* torso)
{
    const std::string hand = torso ? definitionString(torso, "hand") : std::string();
    const bool hasHand = torso && present(torso->config, "hand");
    bareHands = !hasHand;
    setSlotsAttachment({"character-hand", "character-hand1"}, hasHand ? hand : "avatar/hand");
    setSlotsColor({"character-hand", "character-hand1"}, hasHand ? kWhite : skinColor);
}

void EntityAnimatedHuman::applySkin(const ax::Color3B& color)
{
    skinColor = color;
    // Setting the tint along with the skin shows the new colour at once instead of letting
    // updateTint fade towards it.
    headTint = color;
    setSlotsColor({"character-head", "character-eye"}, color);
    if (bareHands)
        setSlotsColor({"character-hand", "character-hand1"}, color);
}

void EntityAnimatedHuman::applyFacialGear(Item* item)
{
    if (!item)
        return;
    setSlotAttachment("character-facialgear", item->spriteName);
    setSlotColor("character-facialgear", item->color);
    setSlotAttachment("exo-eye-glow", item->glow > 0.0f ? item->spriteName + "-glow" : std::string());
    // The base alpha that updateGlows swings around.
    eyeGlowLevel = item->glow;
}

void EntityAnimatedHuman::applyBottoms(Item* item)
{
    if (!item)
        return;
    const std::string& sprite = item->spriteName;
    const std::string type = definitionString(item, "type");
    // Under a tutu or dress the legs wear these stock pants; other bottoms supply their own leg
    // sprites. A dress with sprite "x" fills the skirt slots with "x-l", "x-m" and "x-r" over
    // "bottoms/pants-upper" and "bottoms/pants-lower".
    std::string stem = "bottoms/pants";
    if (type == "tutu") {
        // A dress worn before may have left side panels, which a tutu does not overwrite.
        clearSlots({"character-skirt-l", "character-skirt-r"});
        setSlotAttachment("character-skirt-m", sprite);
    } else if (type == "dress") {
        setSlotAttachment("character-skirt-l", sprite + "-l");
        setSlotAttachment("character-skirt-m", sprite + "-m");
        setSlotAttachment("character-skirt-r", sprite + "-r");
    } else {
        clearSkirt();
        stem = sprite;
    }
    setSlotsAttachment({"character-leg-upper", "character-leg-upper1"}, stem + "-upper");
    setSlotsAttachment({"character-leg-lower", "character-leg-lower1"}, stem + "-lower");
    setSlotsColor({"character-leg-upper", "character-leg-upper1", "character-leg-lower", "character-leg-lower1",
                      "character-skirt-l", "character-skirt-m", "character-skirt-r"},
        item->color);
}

void EntityAnimatedHuman::applyFootwear(Item* item)
{
    if (!item)
        return;
    setSlotsAttachment({"character-foot-upper", "character-foot-upper1"}, item->spriteName + "-upper");
    setSlotsAttachment({"character-foot-lower", "character-foot-lower1"}, item->spriteName + "-lower");
    setSlotsColor({"character-foot-upper", "character-foot-upper1", "character-foot-lower", "character-foot-lower1"},
        item->color);
}

void EntityAnimatedHuman::applyExoTorso(Item* item)
{
    exoTorsoItem = item;
    if (!item)
        return;
    const std::string& sprite = item->spriteName;
    setSlotAttachment("character-exo-torso", sprite);
    setSlotsAttachment({"character-exo-arm-upper", "character-exo-arm-upper2"}, sprite + "-arm-upper");
    setSlotsAttachment({"character-exo-arm-lower", "character-exo-arm-lower2"}, sprite + "-arm-lower");
    setSlotAttachment("exo-torso-glow", item->glow > 0.0f ? sprite + "-glow" : std::string());
    torsoGlowLevel = item->glow;
    // Item code 0 gives the hands back to the torso underneath; any other code puts the exo hands
    // on them.
    if (item->code == 0) {
        applyHandsOf(torsoItem);
        return;
    }
    setSlotsAttachment({"character-hand", "character-hand1"}, sprite + "-hand");
    setSlotsColor({"character-hand", "character-hand1"}, kWhite);
    // Keeps applySkin from tinting the exo hands.
    bareHands = false;
}

void EntityAnimatedHuman::applyExoLegs(Item* item)
{
    exoLegsItem = item;
    if (!item)
        return;
    const std::string& sprite = item->spriteName;
    setSlotsAttachment({"character-exo-leg-upper", "character-exo-leg-upper2"}, sprite + "-leg-upper");
    setSlotsAttachment({"character-exo-leg-lower", "character-exo-leg-lower2"}, sprite + "-leg-lower");
    setSlotsAttachment({"character-exo-foot-upper", "character-exo-foot-upper2"}, sprite + "-foot-upper");
    setSlotsAttachment({"character-exo-foot-lower", "character-exo-foot-lower2"}, sprite + "-foot-lower");
}

// Shows a face for the given seconds, after which updateBlinking takes over. An empty name is the
// neutral face. Just "angry" and "surprised" have inner-eye sprites of their own; other named
// faces empty that slot.
void EntityAnimatedHuman::setFace(const std::string& face, float seconds)
{
    if (face.empty()) {
        setSlotAttachment("character-eye", "avatar/eye-male");
        setSlotAttachment("character-eye-inner", "avatar/inner-eye");
    } else {
        setSlotAttachment("character-eye", "avatar/eye-male-" + face);
        const bool innerEye = face == "angry" || face == "surprised";
        setSlotAttachment("character-eye-inner", innerEye ? "avatar/inner-eye-" + face : std::string());
        // Counts as closed eyes, so when the time runs out updateBlinking opens them instead of
        // possibly going straight into a blink.
        if (face == "pained")
            eyesClosed = true;
    }
    faceUntil = now() + seconds;
}

void EntityAnimatedHuman::flashDamage(int32_t damageType)
{
    // One random bit picks between the two faces with even odds.
    setFace((ax::getRandomEngine()() & 2u) != 0 ? "surprised" : "pained", 0.5f);
    // update fades the tint for avatars alone, so on any other rig a hurt colour would stay on the
    // head.
    if (!isAvatar())
        return;
    // The stronger of cold and lack of air counts: freeze 0.8 with full breath gives 0.6, enough
    // for the blue flash, while freeze 0.75 gives 0.5 and stays red.
    headTint = hurtColor(damageType, std::max((freeze - 0.5f) * 2.0f, 1.0f - breath));
    setSlotsColor({"character-head", "character-eye"}, headTint);
}

void EntityAnimatedHuman::updateTint(float dt)
{
    const float chill = std::max((freeze - 0.5f) * 2.0f, 1.0f - breath);
    const ax::Color3B goal = ax_util::lerpColor3B(skinColor, kChilled, chill, false);
    // headTint is both start and result, so a hurt colour from flashDamage fades out over several
    // frames towards the skin, or towards blue when chilled.
    headTint = ax_util::lerpColor3B(headTint, goal, 2.0f * dt, true);
    setSlotsColor({"character-head", "character-eye"}, headTint);
}

void EntityAnimatedHuman::setHeldItem(Item* item)
{
    if (item == heldItem)
        return;
    heldItem = item;
    // An invisible item stays in heldItem, so useAt still treats it as held although no tool is
    // drawn.
    if (!item || !item->visible) {
        clearTool();
        return;
    }
    setSlotAttachment("tool", item->spriteName);
    // An item without a muzzle or glow sprite yields an empty name, which removes the previous
    // tool's.
    setSlotAttachment("tool-end", definitionString(item, "muzzle"));
    setSlotAttachment("tool-glow", definitionString(item, "glow_sprite"));
    setSlotColor("tool-glow", item->color);
    // A melee glow starts dark; useAt lights it at each swing and updateToolGlow fades it.
    if (item->action == ItemAction::Melee)
        setSlotAlpha("tool-glow", 0.0f);
    // A time step of 0 moves no swing forward; it just poses the arm for the new item if a swing
    // or a pending pose calls for it.
    updateArm(0.0f);
}

bool EntityAnimatedHuman::isSwingItem(const Item* item) const
{
    switch (item->action) {
    case ItemAction::Mine:
    case ItemAction::Dig:
    case ItemAction::Smash:
    case ItemAction::Melee:
        return true;
    default:
        return false;
    }
}

// Records the time and target on every call, even in mid-swing, so a held trigger keeps extending
// a gun's aim and moving its target. A swing tool ignores further calls until its present swing
// has ended, then starts over.
void EntityAnimatedHuman::useAt(const ax::Vec2& point)
{
    const double time = now();
    lastUseTime = time;
    usePoint = point;
    if (!heldItem) {
        if (swinging) {
            swinging = false;
            armDirty = true;
        }
        return;
    }
    if (swinging)
        return;
    // Items that do not swing reuse the swinging flag to mean "in use"; for a gun, update clears
    // it once the aim has been held long enough.
    if (!isSwingItem(heldItem)) {
        swinging = armDirty = true;
        return;
    }
    swingStartTime = time;
    swingAngle = kSwingStartAngle;
    swinging = armDirty = true;
    // Shows the raised arm at once: a step of 0 leaves the start angle untouched.
    updateArm(0.0f);
    if (localPlayer && miningItem)
        playSwingSound();
    if (heldItem->glow > 0.0f && heldItem->action == ItemAction::Melee)
        setSlotAlpha("tool-glow", heldItem->glow);
}

// Needs miningItem, which useAt has tested. With no current player, or one who lacks the mining
// skill for the item, the thud replaces the sound of its material.
void EntityAnimatedHuman::playSwingSound() const
{
    AudioManager* audio = AudioManager::getInstance();
    const Player* player = Player::getCurrent();
    if (!audio)
        return;
    if (player && player->meetsMiningSkill(miningItem))
        audio->playSoundVariant("mining", miningItem->material, 0.3f, 0.0f, 0.8f);
    else
        audio->playSound("ThudBasic", 0.85f + 0.3f * unitRandom(), 0.0f, 0.8f);
}

void EntityAnimatedHuman::updateArm(float dt)
{
    // With no use under way and no pose pending, the arm is left to the animation, except after a
    // step of a second or more.
    if (!heldItem || (!swinging && !armDirty && dt < 1.0f))
        return;
    armDirty = false;
    if (isSwingItem(heldItem)) {
        // Closes a share of the remaining angle each time: a step of 0.02 s covers 0.15, taking
        // 100 degrees to 85. From about 0.134 s the share is clamped to 1 and the angle lands on
        // 0.
        swingAngle = ax_util::lerpClamped(swingAngle, 0.0f, 7.5f * dt);
        if (std::fabs(swingAngle) < kSwingEndAngle && swinging) {
            swinging = false;
            // Asks for one more pose after the swing ends; that call clears the flag and the arm
            // then goes back to the animation.
            armDirty = true;
        }
        if (upperArmBone)
            upperArmBone->setRotation(swingAngle - 180.0f);
        if (lowerArmBone)
            lowerArmBone->setRotation(0.0f);
        if (handBone)
            handBone->setRotation(0.0f);
    } else if (heldItem->isGun()) {
        poseGun();
    }
    // Setting a rotation changes just the local pose. The world transforms are rebuilt from
    // shoulder to tool, as each bone builds on its parent's result.
    for (spine::Bone* bone : {upperArmBone, lowerArmBone, handBone, toolBone})
        if (bone)
            bone->updateWorldTransform();
}

// Turns the upper arm towards usePoint from a shoulder taken at 0.7 of the entity's height, and
// straightens the rest of the arm.
void EntityAnimatedHuman::poseGun()
{
    if (!upperArmBone)
        return;
    const float x = getPositionX();
    const float y = getPositionY();
    const bool facingLeft = isFlipped();
    // With x passed first, the angle runs clockwise from straight up: a target above gives 0, one
    // level to the right gives 90.
    const float aim = std::atan2(usePoint.x - x, usePoint.y - (y + 0.7f * getContentSize().height)) * kRadiansToDegrees;
    const bool behind = (facingLeft && usePoint.x > x) || (!facingLeft && usePoint.x < x);
    // For a target level and to the right while facing right, d is 90 - 90 = 0. For one level
    // behind, aim is -90 and d is -360, the same direction, with the mirrored bone scale below
    // turning the arm round.
    float d = aim - 90.0f - (behind ? 180.0f : 0.0f);
    float k = 1.0f;
    if (facingLeft) {
        d += 180.0f;
        k = -1.0f;
    }
    const spine::Bone* parent = upperArmBone->getParent();
    // The parent's rotation is cancelled, so a leaning body does not tilt the gun: a level target
    // ahead gives minus the parent's rotation whichever way the entity faces.
    float rotation = k * (parent ? parent->getRotation() : 0.0f) + d;
    if (!facingLeft)
        rotation = -rotation;
    // A scale of 0 is kept, so a bone collapsed by its animation does not reappear.
    if (upperArmBone->getScaleX() != 0.0f)
        upperArmBone->setScaleX(behind ? -1.0f : 1.0f);
    upperArmBone->setRotation(rotation);
    if (lowerArmBone)
        lowerArmBone->setRotation(0.0f);
    if (handBone)
        handBone->setRotation(0.0f);
}

void EntityAnimatedHuman::update(float dt)
{
    EntityAnimated::update(dt);
    updateGlows();
    updateBlinking();
    updateToolGlow(dt);
    if (isAvatar())
        updateTint(dt);
    // A gun has no swing angle to run out, so its use ends here once kGunAimHold has passed since
    // the last useAt; armDirty grants it one final pose.
    if (heldItem && heldItem->isGun() && now() >= lastUseTime + kGunAimHold && swinging) {
        swinging = false;
        armDirty = true;
    }
}

// Adds a slow sine to each stored level: at a level of 0.5 the eye glow moves between 0.42 and
// 0.58, the torso glow between 0.3 and 0.7. Colours are rewritten too, so a new "fg*" or "to*"
// value shows at the next update.
void EntityAnimatedHuman::updateGlows()
{
    const float time = elapsedGameTime();
    setSlotColor("exo-eye-glow", eyeGlowColor);
    setSlotAlpha("exo-eye-glow", std::sin(1.234f * time) * 0.08f + eyeGlowLevel);
    setSlotColor("exo-torso-glow", torsoGlowColor);
    setSlotAlpha("exo-torso-glow", std::sin(float(M_PI) * time) * 0.2f + torsoGlowLevel);
}

void EntityAnimatedHuman::updateBlinking()
{
    if (now() < faceUntil)
        return;
    // Closed eyes are bound to open for 3 seconds. Open ones have even odds of blinking for 0.25
    // seconds or staying open for another 3. A face from flashDamage holds until its own time is
    // up.
    if (eyesClosed || float(ax::rand()) / float(ax::randMax) >= 0.5f) {
        setFace("", 3.0f);
        eyesClosed = false;
    } else {
        setFace("blink", 0.25f);
        eyesClosed = true;
    }
}

void EntityAnimatedHuman::updateToolGlow(float dt)
{
    if (!heldItem || !toolGlowSlot)
        return;
    // A melee glow loses 2 alpha per second, so a full one is gone in half a second. Other tools
    // pulse between 0.6 and 1.
    if (heldItem->action == ItemAction::Melee)
        toolGlowSlot->getColor().a = std::max(0.0f, toolGlowSlot->getColor().a - 2.0f * dt);
    else
        toolGlowSlot->getColor().a = std::sin(5.0f * elapsedGameTime()) * 0.2f + 0.8f;
}

}
