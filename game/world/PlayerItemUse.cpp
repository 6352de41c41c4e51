/*
 * Turns the use of an item at a point in the world into mining, placing, swinging or consuming.
 * useItem picks the action from the item's flags, then reports the item used and stops mining if
 * the action was not mining. Mining and placing check reach, protection and skill before they
 * touch a block. State kept between calls, such as the block being mined, the hit count and the
 * time limits, lets a held button continue one action instead of starting it afresh. interactAt is
 * a separate way in, for using blocks.
 */
#include "world/Player.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/Director.h"
#include "base/Random.h"
#include "base/events/EventDispatcher.h"
#include "render/WorldRenderer.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "world/BaseBlock.h"
#include "world/EntityAnimatedAvatar.h"
#include "world/InventoryItem.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

constexpr uint8_t kMinedMessage = 11;
constexpr uint8_t kPlacedMessage = 12;
constexpr double kHitInterval = 0.1;
constexpr double kPlaceRefusal = 1.0;
constexpr double kConsumeCooldown = 1.0;
// refuseProtected compares this for equality with hitCount, so its alert comes on the third hit in
// a row on one block and not again on the fourth.
constexpr int32_t kRefusalHit = 3;
constexpr uint8_t kLiquidPlaceMod = 5;
constexpr uint8_t kMirroredPlaceMod = 4;

int32_t wireLayer(BlockLayer layer)
{
    return int32_t(layer) - 1;
}

ax::ValueVector blockMessage(const BaseBlock* block, BlockLayer layer, uint16_t code, uint8_t mod)
{
    return {ax::Value(int32_t(block->getX())), ax::Value(int32_t(block->getY())), ax::Value(wireLayer(layer)),
        ax::Value(int32_t(code)), ax::Value(int32_t(mod))};
}

// Smashing steps a decay stage on: 0 or 1 to 2, 2 to 3, then 4.
uint8_t nextDecayStage(uint8_t mod)
{
    if (mod <= 1)
        return 2;
    return mod == 2 ? 3 : 4;
}

}

void Player::setMiningBlock(BaseBlock* block)
{
    if (block == miningBlock)
        return;
    // The new block is retained before the old one is released. Null is allowed and just gives up
    // the old reference.
    if (block)
        block->retain();
    if (miningBlock)
        miningBlock->release();
    miningBlock = block;
}

void Player::stopMining()
{
    if (miningBlock)
        miningBlock->cancelMining();
}

// Without the game manager (a zone run on its own) the alert still reaches whoever listens for it.
void Player::alert(const std::string& text) const
{
    if (gameManager) {
        gameManager->notify(kAlertNotification, ax::Value(text));
        return;
    }
    ax::Value value(text);
    // Listeners get a pointer to a local value that is gone once this function returns, so they
    // must copy the text during the dispatch.
    ax::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("alert", &value);
}

bool Player::canUseItems() const
{
    return health > 0.0f && (!avatar || avatar->isAlive());
}

bool Player::meetsSkill(const std::string& skill, int32_t level) const
{
    return skill.empty() || level <= 0 || getSkill(skill) >= level;
}

bool Player::canReachBlock(BaseBlock* target) const
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !target)
        return false;
    const float lift = avatar ? avatar->getContentSize().height / 2 : 0.0f;
    const BaseBlock* standing = zone->getBlockAtPoint(getPosition() + ax::Vec2(0.0f, lift));
    if (!standing)
        return false;
    const int32_t tx = target->getX();
    const int32_t ty = target->getY();
    const int32_t ex = standing->getX();
    const int32_t ey = standing->getY();
    // The cast drops the fraction: a distance of 1.4 counts as 1 and needs no further check, 2.8
    // counts as 2, and 3.0 is out of reach.
    const auto distance = int32_t(ax_util::distance(float(ex), float(ey), float(tx), float(ty)));
    if (distance > 2)
        return false;
    if (distance <= 1)
        return true;
    // Two cells away on an axis: the cell beside the target on the side of the player must let the reach through.
    const struct {
        bool holds;
        int32_t x;
        int32_t y;
    } cases[] = {{tx == ex - 2, tx + 1, ty}, {tx == ex + 2, tx - 1, ty}, {ty == ey - 2, tx, ty + 1},
        {ty == ey + 2, tx, ty - 1}};
    // With the player at (10, 5), a target at (12, 5) depends on cell (11, 5). A target at (12, 7)
    // matches two cases, (11, 7) and (12, 6), and one open cell is enough. A cell that getBlock
    // does not return counts as closed.
    for (const auto& c : cases) {
        const BaseBlock* between = c.holds ? zone->getBlock(c.x, c.y, false) : nullptr;
        if (between && !between->isFrontWhole())
            return true;
    }
    return false;
}

bool Player::canReachPoint(const ax::Vec2& point) const
{
    WorldZone* zone = WorldZone::getCurrent();
    return zone && canReachBlock(zone->getBlockAtPoint(point));
}

bool Player::canPlace(Item* item, BaseBlock* target) const
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !item || !target)
        return false;
    if (!item->fieldPlace && target->isProtected())
        return false;
    if (item->reach && !canReachBlock(target))
        return false;
    const ax::Vec2 under = getBlockUnderBody();
    // Written as a negated "less than", so a distance equal to the range is refused, and so is one
    // that is not a number.
    if (!(ax_util::distance(under.x, under.y, float(target->getX()), float(target->getY())) < getPlacingRange()))
        return false;
    // A size of 0 counts as 1. An item 2 wide and 3 high placed at (4, 9) needs x 4 to 5 and y 7
    // to 9, and each of these cells must accept it. Tileable items are tested on the target cell
    // alone.
    const int32_t w = std::max<int32_t>(item->width, 1);
    const int32_t h = std::max<int32_t>(item->height, 1);
    if (item->tileable || (w == 1 && h == 1))
        return target->canPlaceItem(item);
    // The footprint grows right and upward from its bottom-left cell.
    for (int32_t x = target->getX(); x < target->getX() + w; ++x)
        for (int32_t y = target->getY() - h + 1; y <= target->getY(); ++y) {
            const BaseBlock* cell = zone->getBlock(x, y, false);
            if (!cell || !cell->canPlaceItem(item))
                return false;
        }
    return true;
}

bool Player::place(InventoryItem* inv, const ax::Vec2& point)
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || now() < placeRefusedUntil || !inv || inv->getQuantity() < 1)
        return false;
    Item* item = inv->getItem();
    BaseBlock* block = zone->getBlockAtPoint(point);
    if (!block || !canPlace(item, block)) {
        // Holding the button over the block just placed stays quiet.
        if (block == lastPlacedBlock)
            return false;
        if (AudioManager* audio = AudioManager::getInstance())
            audio->playSound("error", 1.0f, 0.0f, 0.3f);
        return false;
    }
    if (!meetsSkill(item->placingSkill, item->placingSkillLevel)) {
        alert(fmt::format("You need {} skill level {} to place that.", item->placingSkill, item->placingSkillLevel));
        // Until this time place returns at its first check, so a held button does not repeat the
        // alert on each call.
        placeRefusedUntil = now() + kPlaceRefusal;
        return false;
    }
    uint8_t mod = item->layer == BlockLayer::Liquid ? kLiquidPlaceMod : item->placeMod;
    if (item->isMirrored && facing == -1)
        mod = kMirroredPlaceMod;
    block->setItemAndMod(item->layer, item->code, mod);
    inv->setQuantity(inv->getQuantity() - 1);
    send(kPlacedMessage, blockMessage(block, item->layer, item->code, mod));
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playClick();
    lastPlacedBlock = block;
    return true;
}

// Reach is tested for the block at the point, not for the block returned. The front layer is tried
// before the back one. layer is written only on success, so the caller has to give it a starting
// value.
BaseBlock* Player::findMiningTarget(const ax::Vec2& point, BlockLayer& layer) const
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !canReachPoint(point) || !zone->getBlockAtPoint(point))
        return nullptr;
    const ax::Vec2 cell = WorldZone::pointToBlock(point);
    for (BlockLayer candidate : {BlockLayer::Front, BlockLayer::Back}) {
        if (BaseBlock* block = zone->findCoveringBlock(int32_t(cell.x), int32_t(cell.y), candidate, false)) {
            layer = candidate;
            return block;
        }
    }
    return nullptr;
}

// Returns the target even when protection or skill refuses the hit, so useItem reports success for
// it; null means that no target was found.
BaseBlock* Player::mine(const ax::Vec2& point, InventoryItem* inv)
{
    minedThisFrame = true;
    Item* held = inv ? inv->getItem() : nullptr;
    BlockLayer layer = BlockLayer::None;
    BaseBlock* target = findMiningTarget(point, layer);
    Item* targetItem = target ? target->getLayerItem(layer) : nullptr;
    if (avatar)
        avatar->setMiningItem(targetItem);
    // Digging a diggable item is the one case that gets past the protection check below.
    const bool shovel = held && held->action == ItemAction::Dig && targetItem && targetItem->diggable;
    if (!held || held->isTool)
        swinging = true;
    if (swinging && avatar)
        avatar->useAt(ax::Vec2());
    const double time = now();
    const double swingStart = avatar ? avatar->getSwingStartTime() : -1.0;
    // Calls can come far more often than hits. With the last hit at 4.80 and a swing begun at
    // 5.00, a call at 5.05 counts, one at 5.08 is too soon after it, and from 5.10 the swing's
    // window is closed. Without an avatar the swing start is -1, so no hit counts while now() is 0
    // or more.
    const bool hitTick = time >= lastHitTime + kHitInterval && time < swingStart + kHitInterval;
    if (hitTick) {
        lastHitTime = time;
        hitCount = target == lastHitBlock ? hitCount + 1 : 1;
        lastHitBlock = target;
    }
    if (!target) {
        stopMining();
        return nullptr;
    }
    if (target->isProtected() && !shovel) {
        if (hitTick)
            refuseProtected(target, layer, targetItem);
        return target;
    }
    if (!meetsMiningSkill(targetItem)) {
        if (WorldRenderer* renderer = WorldRenderer::getCurrent())
            renderer->spawnMiningFragments(target, layer, true);
        if (hitCount == kRefusalHit)
            alert(fmt::format("You need a higher {} skill to mine this block.", targetItem->miningSkill));
        return target;
    }
    // Mining starts again only when the block or the layer changes; otherwise a held button would
    // cancel and restart it on each call.
    if (target != miningBlock || layer != miningLayer)
        startMiningAt(target, layer, targetItem, held);
    if (WorldRenderer* renderer = WorldRenderer::getCurrent())
        renderer->spawnMiningFragments(target, layer, false);
    return target;
}

void Player::refuseProtected(BaseBlock* target, BlockLayer layer, const Item* targetItem)
{
    if (WorldRenderer* renderer = WorldRenderer::getCurrent())
        renderer->showMiningFlash(dynamic_cast<ax::Sprite*>(target->getSpriteForLayer(layer)));
    if (hitCount != kRefusalHit)
        return;
    const WorldZone* zone = target->getZone();
    // Non-members of a protected zone get the zone's own reason, or a general one if it is empty.
    // For a diggable block the latter reads "This world is protected, but you can use a shovel to
    // dig through it."
    std::string reason = "This block is protected by a force field";
    if (zone && zone->isProtectedZone() && !zone->isMember())
        reason = zone->getProtectedReason().empty() ? "This world is protected" : zone->getProtectedReason();
    const char* ending = targetItem && targetItem->diggable ? ", but you can use a shovel to dig through it." : ".";
    alert(fmt::format("{}{}", reason, ending));
}

void Player::startMiningAt(BaseBlock* target, BlockLayer layer, Item* targetItem, Item* held)
{
    // Has to run before setMiningBlock, since it acts on the block mined so far.
    stopMining();
    // Smashing a decaying item takes effect at once, without startMining: stage 2 becomes 3 here
    // and is sent. While the target and layer stay recorded as being mined, mine does not call
    // this again, so a held button does not run through the stages.
    if (held && held->action == ItemAction::Smash && targetItem && targetItem->mod == ItemMod::Decay) {
        const uint8_t stage = nextDecayStage(target->getLayerMod(layer));
        target->setMod(layer, stage);
        send(kMinedMessage, blockMessage(target, layer, targetItem->code, stage));
    } else {
        target->startMining(layer, held);
    }
    setMiningBlock(target);
    miningLayer = layer;
}

bool Player::consume(InventoryItem* inv, const ax::Value& details)
{
    if (health <= 0.0f || !inv || inv->getQuantity() < 1 || now() < consumeCooldownUntil)
        return false;
    Item* item = inv->getItem();
    // Runs before anything is paid: a refused item, such as healing at full health, costs no
    // quantity, starts no cooldown and sends nothing.
    if (!applyConsumable(item, details))
        return false;
    const std::string sound = item->getRandomSound();
    AudioManager* audio = AudioManager::getInstance();
    if (audio && !sound.empty())
        audio->playSound(sound, 1.0f, 0.0f, 1.0f);
    inv->setQuantity(inv->getQuantity() - 1);
    showFloatingText(fmt::format("-1 {}", item->title), ax::Color3B::WHITE, true, true);
    send(kHeldItemMessage, {ax::Value(0), ax::Value(int32_t(item->code)), ax::Value(1), details});
    consumeCooldownUntil = now() + kConsumeCooldown;
    return true;
}

bool Player::applyConsumable(const Item* item, const ax::Value& details)
{
    switch (item->action) {
    case ItemAction::Heal:
        if (health >= getMaxHealth())
            return false;
        setHealth(health + item->power);
        return true;
    case ItemAction::Refill:
        if (steam >= getMaxSteam())
            return false;
        setSteam(steam + item->power);
        steamCooldownEnd = now();
        puffSteam();
        return true;
    case ItemAction::Teleport:
        // useItem passes a null value, so a teleport is refused on that path; it needs a caller of
        // consume that supplies details.
        return details.getType() != ax::Value::Type::NONE;
    case ItemAction::Stealth:
    // These have no local effect; returning true lets consume use up the item and send the
    // message.
    case ItemAction::SkillReset:
    case ItemAction::NameChange:
    case ItemAction::Other:
        return true;
    default:
        return false;
    }
}

void Player::puffSteam()
{
    WorldRenderer* renderer = WorldRenderer::getCurrent();
    if (!renderer)
        return;
    const ax::Vec2 body = getPosition();
    for (int i = 0; i < 5; ++i) {
        // Maps the random number to -40 to 40 around the body: a quarter of the range gives (0.25
        // - 0.5) * 80 = -20.
        const float spread = (float(ax::rand()) / float(ax::randMax) - 0.5f) * 80.0f;
        renderer->spawnDebrisByName("steam", ax::Vec2(body.x + spread, body.y + 120.0f), 999.0f);
    }
}

bool Player::useItem(InventoryItem* inv, const ax::Vec2& point)
{
    minedThisFrame = false;
    Item* used = nullptr;
    bool result = false;
    // A zero point means that nothing is aimed at. The code after this block still runs then, so
    // such a call is also what ends mining and reports that no item is in use.
    if (canUseItems() && point != ax::Vec2()) {
        Item* item = inv ? inv->getItem() : nullptr;
        if (!item) {
            // The order of these branches matters for an item with several flags: a placeable item
            // is placed even if it is also a tool, and a mining tool mines before the plain tool
            // branch can take it.
            result = mine(point, nullptr) != nullptr;
        } else if (item->isPlaceable) {
            result = place(inv, point);
        } else if (item->isMiningTool()) {
            result = mine(point, inv) != nullptr;
            used = item;
        } else if (item->isTool) {
            if (avatar)
                avatar->useAt(point);
            result = true;
            used = item;
        } else if (item->isConsumable) {
            result = consume(inv, ax::Value::Null);
        } else {
            used = item;
        }
    }
    reportUsedItem(used);
    if (!minedThisFrame) {
        if (avatar)
            avatar->setMiningItem(nullptr);
        stopMining();
    }
    return result;
}

void Player::reportUsedItem(Item* used)
{
    // Sends on a change only, not on each call while the button is held. The last argument is 1
    // for an item in use and 2 for none, while refreshActiveItem sends 0.
    if (used == lastReportedItem)
        return;
    lastReportedItem = used;
    if (!used) {
        send(kHeldItemMessage, {ax::Value(0), ax::Value(0), ax::Value(2)});
        return;
    }
    if (used->isGun() && !canUseSteam())
        return;
    send(kHeldItemMessage, {ax::Value(0), ax::Value(int32_t(used->code)), ax::Value(1)});
}

BaseBlock* Player::interactAt(const ax::Vec2& point)
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone || !canUseItems() || !canReachPoint(point))
        return nullptr;
    const ax::Vec2 cell = WorldZone::pointToBlock(point);
    // Searches the front layer alone, yet the layer used is the one the block itself names. A null
    // result means that nothing was used.
    BaseBlock* block = zone->findCoveringBlock(int32_t(cell.x), int32_t(cell.y), BlockLayer::Front, true);
    if (block)
        block->use(block->getUsableLayer());
    return block;
}

}
