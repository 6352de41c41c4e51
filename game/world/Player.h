#pragma once

// The local player: one object for the whole run, made by the game manager at start-up and reached
// through getCurrent. It holds the player's identity, the avatar that shows it and the avatar's body,
// the skills with the bonuses equipment adds, the four vital statistics, the achievements and the
// per-zone state of movement, mining and item use. The server drives it through its commands; every
// change that others show is announced as a game event.
// Reaches up, as the design crosses: it asks the world renderer for effects, updates the heads-up display,
// the open item windows and the input manager, tells the game manager and sends through the link.

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Color.h"
#include "base/Object.h"
#include "base/Value.h"
#include "base/math/Vec2.h"
#include "world/InventoryItem.h"
#include "world/definitions/Item.h"

namespace kelvor {

class BaseBlock;
class ChipmunkShape;
class Entity;
class EntityAnimatedAvatar;
class GameManager;
class Physical;
class Recipe;

class Player : public ax::Object {
public:
    static constexpr int32_t kMaxSkillLevel = 15;
    static constexpr float kBaseMaxSteam = 20.0f;
    static constexpr float kRespawnDelay = 0.3334f;
    static constexpr float kTeleportTimeout = 20.0f;
    static constexpr const char* kTeleportFailed = "The teleport failed. Please try again.";

    // Named "Unknown player" with entity id -1 and 5 health; it becomes the current player.
    static Player* create(GameManager* manager);
    // Null before the game manager made one.
    static Player* getCurrent();

    ~Player() override;

    const std::string& getName() const { return name; }
    void setName(std::string newName) { name = std::move(newName); }
    int32_t getEntityId() const { return entityId; }
    void setEntityId(int32_t id) { entityId = id; }

    // Set while the player moves to another zone (a teleport or a kick that asks for a reconnect): a lost
    // connection then signs in again instead of returning to the menu.
    bool isChangingZone() const { return changingZone; }
    void setChangingZone(bool changing) { changingZone = changing; }

    // The player section's "id": owners of meta blocks are named by it.
    const std::string& getPlayerId() const { return id; }

    // The player section of the configure command: the id and a new avatar, then full steam.
    void configure(const ax::ValueMap& settings);
    void readAdminFlag(const ax::ValueMap& settings);
    bool isAdmin() const { return admin; }
    // At the start of every zone: the teleport is over and the avatar faces right.
    void beginZone();
    // Forgets the avatar, the inventory, the equipment, the skills and the achievements; vitals, ids, the
    // admin flag and the physics mode stay.
    void reset();

    // The avatar with its body of ten boxes, in the world renderer's human layer and the zone's space.
    void createAvatar(const ax::ValueMap& settings);
    // Retained; null until configured.
    EntityAnimatedAvatar* getAvatar() const { return avatar; }
    Physical* getPhysical() const { return physical; }

    // The avatar's foot and head shapes, retained; setting them starts both contact counts again.
    void setAvatarShapes(ChipmunkShape* foot, ChipmunkShape* head);
    bool hasAvatar() const { return footShape || headShape; }
    ChipmunkShape* getFootShape() const { return footShape; }
    ChipmunkShape* getHeadShape() const { return headShape; }
    // Contacts of the foot and head shapes with blocks, never below 0, handed on to the avatar.
    int32_t getGroundContacts() const { return groundContacts; }
    void setGroundContacts(int32_t count);
    bool isGrounded() const { return groundContacts > 0; }
    bool isOnGround() const { return isGrounded(); }
    int32_t getHeadContacts() const { return headContacts; }
    void setHeadContacts(int32_t count);

    // World points of the body; non-finite points are refused.
    ax::Vec2 getPosition() const;
    void setPosition(const ax::Vec2& point);
    // Block units, not floored: (x / 80, -y / 80).
    ax::Vec2 getBlockPosition() const;
    // The block under the body position raised by 16 points.
    ax::Vec2 getBlockUnderBody() const;

    // Over the avatar; dropped while there is none.
    void showFloatingText(const std::string& text, const ax::Color3B& color, bool shortDisplay, bool replace);
    // The text last asked to show over the avatar.
    const std::string& getFloatingText() const { return lastFloatingText; }
    const ax::Color3B& getFloatingTextColor() const { return lastFloatingTextColor; }

    // Skills: the server's levels and the effective ones with the best accessory and equipment bonuses.
    // Levels from the server are kept within 0 to 15.
    void setSkill(const std::string& skill, int32_t level);
    // 0 for a skill never set.
    int32_t getBaseSkill(const std::string& skill) const;
    // 1 to 15.
    int32_t getSkill(const std::string& skill) const;
    bool meetsMiningSkill(const Item* item) const;
    float getWalkForce() const;
    float getJumpImpulse() const;
    float getSwimFactor() const;
    float getClimbSpeed() const;
    float getBoostFactor() const;
    float getSteamEfficiency() const;
    float getSteamCooldown() const;
    float getMiningSpeed() const;
    // In blocks.
    float getPlacingRange() const;
    // Below 0 under perception 4, 1 at perception 15.
    float getZoomOutFactor() const;
    bool canSeeTerrainMap() const;
    bool canSeeTeleporters() const;
    bool canUseRangeView() const;
    // Whether an equipped accessory has the use.
    bool hasAccessoryUse(ItemUse use) const;

    // Vital statistics. Health and steam stay within 0 and their maximum; non-finite values are refused.
    float getHealth() const { return health; }
    void setHealth(float value);
    float getMaxHealth() const;
    float getSteam() const { return steam; }
    void setSteam(float value);
    float getMaxSteam() const;
    // Steam above 0 and no cooldown running.
    bool canUseSteam() const;
    double getSteamCooldownEnd() const { return steamCooldownEnd; }
    // 0 to 1.
    float getFreeze() const { return freeze; }
    void setFreeze(float value);
    float getBreath() const { return breath; }
    void setBreath(float value);
    // "male.heavy" or "male.light" of the "ouch" group.
    void playHurtSound(bool heavy);

    // A title is recorded once; "playerDidAchieve" is posted while the zone is active.
    void addAchievement(const std::string& title, int32_t points);
    const std::set<std::string>& getAchievements() const { return achievements; }

    // Wall-clock seconds of the pending respawn request; 0 when none.
    double getRespawnRequestedAt() const { return respawnRequestedAt; }
    void setRespawnRequestedAt(double seconds) { respawnRequestedAt = seconds; }
    bool isTeleporting() const { return teleporting; }
    // Asks the server once for a respawn: message 26 follows after a third of a second.
    void respawn();
    // Asks the server to move the player to the zone; gives control back when no zone came in 20 s.
    void teleport(const std::string& zoneId);
    void setLevelUpUntil(double seconds) { levelUpUntil = seconds; }
    double getLevelUpUntil() const { return levelUpUntil; }

    // Inventory, hotbar, accessories and crafting. The PlayerInventory command sets one entry per item;
    // batches end in applyPendingInventoryChanges, which runs the deferred re-sorts and accessory update.
    static constexpr uint8_t kHeldItemMessage = 10;
    static constexpr uint8_t kCraftMessage = 19;
    static constexpr int64_t kHotbarSlots = 10;

    InventoryItem* setInventoryItem(Item* item, int64_t quantity, InventoryContainer container, int64_t slot);
    // With create, a missing entry is made (quantity 0, not placed) and placed.
    InventoryItem* getInventoryItem(Item* item, bool create);
    InventoryItem* getInventoryItem(uint16_t code) const;
    size_t getInventorySize() const { return inventory.size(); }
    void addToInventory(Item* item, int64_t delta);
    // The item's inventory tab is re-sorted now, or at the end of the batch when deferred.
    void scheduleInventoryResort(Item* item, bool deferred);
    void resortInventoryTab(int64_t tab, bool deferred);
    void applyPendingInventoryChanges();
    // Deferred only marks a recomputation for the end of the batch; both empty the effective skills.
    void updateAccessories(bool deferred);
    bool isAccessoryUpdatePending() const { return accessoriesDirty; }
    // 5, or 10 with a toolbelt held, plus the base stamina level within 1 to 10.
    int32_t getAccessorySlotCount() const;
    // The first free slot of tab 0 of the interface's container; 0 for the inventory, whose slots come from
    // the tab order; -1 when none is free or the interface has no such container.
    int64_t findFreeSlot(InventoryContainer container) const;
    const std::vector<Item*>& getAccessories() const { return accessories; }
    const std::vector<Item*>& getEquipment() const { return equipment; }
    Item* getMoverItem() const { return moverItem; }
    Item* getStompItem() const { return stompItem; }
    int64_t getHotbarSlot() const { return hotbarSlot; }
    // Below 0 wraps to 9, above 9 to 0.
    void selectHotbarSlot(int64_t slot);
    InventoryItem* getActiveItem() const { return activeItem; }
    void refreshActiveItem();
    // True when the skill is met and every ingredient is held in the required count.
    bool canCraft(const Recipe* recipe) const;
    // Message 19; the counts change locally unless the recipe needs workshops nearby.
    bool craft(const Recipe* recipe);
    // An item naming no crafting skill (level 0) always passes.
    bool meetsCraftingSkill(const Item* item) const;

    // What the input manager hands over each frame.
    const ax::Vec2& getMoveTarget() const { return moveTarget; }
    void setMoveTarget(const ax::Vec2& point) { moveTarget = point; }
    bool isWalking() const { return walking; }
    void setWalking(bool flag) { walking = flag; }
    // -1 left, 1 right, 0 before the first turn.
    int8_t getFacing() const { return facing; }
    void setFacing(int8_t direction);
    // The world point used this frame; (0, 0) when none.
    const ax::Vec2& getAimPoint() const { return aimPoint; }
    void setAimPoint(const ax::Vec2& point) { aimPoint = point; }
    // Off: a kinematic body moved freely.
    bool isPhysicsEnabled() const { return physicsEnabled; }
    void setPhysicsEnabled(bool enabled);

    // The movement loop, once per frame while the zone updates: the held direction becomes impulses on
    // the body, the avatar follows it with the fitting animation, and message 5 reports it every 0.2 s.
    void update(float dt);
    // After every fixed physics step: a wall ahead stops the sideways motion.
    void afterPhysicsStep();
    // The foot shape began touching the block.
    void standOnBlock(BaseBlock* block);
    // The count of the landing explosion: twice the stomp item's power, whole, within the effects' bound.
    static int64_t stompBlastCount(float power);
    // The body began touching the entity: obstacles slow the player.
    void touchEntity(Entity* entity);
    // False unless the block's front item can be climbed.
    bool climb(BaseBlock* block, float dt);
    void boost(Item* item, float dt);
    // False while the exoleg item's interval since the last stomp landing runs.
    bool stomp(Item* item, float dt);
    void emitTrail(Item* item, const ax::Vec2& point, const ax::Vec2& velocity);

    // Item use. Each frame the input manager hands over the active item (null for bare hands) and the used
    // world point, (0, 0) when nothing is used. Refusals are local: alerts, the "error" sound, flashes.
    bool useItem(InventoryItem* inv, const ax::Vec2& point);
    // The targeted block, or null.
    BaseBlock* mine(const ax::Vec2& point, InventoryItem* inv);
    bool place(InventoryItem* inv, const ax::Vec2& point);
    bool canPlace(Item* item, BaseBlock* target) const;
    bool canReachBlock(BaseBlock* target) const;
    // The block under the point.
    bool canReachPoint(const ax::Vec2& point) const;
    // Details go to the server with message 10: the none value from the hotbar.
    bool consume(InventoryItem* inv, const ax::Value& details);
    // Uses the usable block under the point (space bar, left click).
    BaseBlock* interactAt(const ax::Vec2& point);
    // Retained.
    BaseBlock* getMiningBlock() const { return miningBlock; }
    void setMiningBlock(BaseBlock* block);
    BlockLayer getMiningLayer() const { return miningLayer; }
    int32_t getHitCount() const { return hitCount; }


    uint8_t getLiquidDepth() const { return liquidDepth; }
    float getStickiness() const { return stickiness; }
    float getJetIntensity() const { return jetIntensity; }

private:
    // The game manager's notification that shows an alert.
    static constexpr uint32_t kAlertNotification = 1;

    Player() = default;

    // The zone's clock, so every player timer runs on the time the zone runs on.
    static double now();
    static void post(std::string_view event, void* userData);
    static bool zoneIsActive();
    // Idle flourish times draw from their own sequence, so the shared ones stay as other parts use them.
    double idleRandom(double low, double high);
    int32_t bestBonus(const std::vector<Item*>& items, const std::string& skill) const;
    int32_t perceptionLevel() const;
    void setAvatar(EntityAnimatedAvatar* newAvatar);
    void buildBody();
    void releaseInventory();
    int64_t craftableCount(const Recipe* recipe) const;
    void collectWorn(InventoryContainer container, size_t slotLimit, std::vector<Item*>& worn) const;
    void sendMessage(uint8_t messageId, ax::ValueVector&& arguments) const;
    ax::Vec2 getVelocity() const;
    // Non-finite values never reach the body.
    void setBodyPosition(const ax::Vec2& point);
    void setVelocity(const ax::Vec2& velocity);
    void applyImpulse(const ax::Vec2& impulse);
    // Steps 1 to 16 of the loop: the situation, the forces and the speed cap; returns the animation.
    std::string drive(float dt, double time, std::string animation);
    bool climbNearby(float dt);
    // The walk, air or swim force toward dx, short of a wall ahead.
    void pushSideways(float dt, double time, float dx, float force);
    bool wallAhead(const ax::Vec2& pos, float direction, float reach) const;
    void fadeForRespawn(float dt, double time);
    // Uses the reachable blocks around the player whose front item works by being near.
    void useNearbyBlocks(double time);
    void placeAvatar(float dt);
    void sendPosition();
    void send(uint8_t messageId, const ax::ValueVector& arguments) const;
    void giveUpTeleport();
    double lastInputTime() const;
    float animationSeconds(const std::string& animation) const;
    // Item use.
    void alert(const std::string& text) const;
    // Alive, with the avatar when there is one.
    bool canUseItems() const;
    bool meetsSkill(const std::string& skill, int32_t level) const;
    void stopMining();
    BaseBlock* findMiningTarget(const ax::Vec2& point, BlockLayer& layer) const;
    void refuseProtected(BaseBlock* target, BlockLayer layer, const Item* targetItem);
    void startMiningAt(BaseBlock* target, BlockLayer layer, Item* targetItem, Item* held);
    bool applyConsumable(const Item* item, const ax::Value& details);
    void puffSteam();
    void reportUsedItem(Item* used);

    GameManager* gameManager = nullptr;
    std::string id;
    std::string name = "Unknown player";
    int32_t entityId = -1;
    bool changingZone = false;
    // Retained.
    EntityAnimatedAvatar* avatar = nullptr;
    ax::Vec2 moveTarget;
    // Not retained: the avatar's.
    Physical* physical = nullptr;
    // Retained.
    ChipmunkShape* footShape = nullptr;
    ChipmunkShape* headShape = nullptr;
    int32_t groundContacts = 0;
    int32_t headContacts = 0;
    std::string lastFloatingText;
    ax::Color3B lastFloatingTextColor = ax::Color3B::WHITE;
    // Where the player stands while it has no body.
    ax::Vec2 position;
    int8_t facing = 0;
    uint8_t liquidDepth = 0;
    double nextIdleTime = 0.0;
    std::minstd_rand idleTimes;
    std::string idleAnimation;
    double levelUpUntil = 0.0;
    double respawnRequestedAt = 0.0;
    double nextPositionSend = 0.0;
    double walkStart = 0.0;
    double lastJumpIntent = 0.0;
    double lastJumpOrBoost = 0.0;
    float stickiness = 0.0f;
    Item* moverItem = nullptr;
    float jetIntensity = 0.0f;
    float health = 5.0f;
    float steam = 0.0f;
    float freeze = 0.0f;
    float breath = 0.0f;
    double lastSteamDrop = 0.0;
    double steamCooldownEnd = 0.0;
    // Retained.
    tsl::robin_map<uint16_t, InventoryItem*> inventory;
    std::vector<Item*> accessories;
    std::vector<Item*> equipment;
    std::set<std::string> achievements;
    std::map<std::string, int32_t> baseSkills;
    // A cache of getSkill.
    mutable std::map<std::string, int32_t> effectiveSkills;
    // Not retained: an entry of the inventory.
    InventoryItem* activeItem = nullptr;
    int64_t hotbarSlot = 0;
    ax::Vec2 aimPoint;
    bool teleporting = false;
    bool walking = false;
    bool swinging = false;
    // Item use: the block being mined (retained) and the throttles' last blocks.
    BaseBlock* miningBlock = nullptr;
    BaseBlock* lastHitBlock = nullptr;
    BaseBlock* lastPlacedBlock = nullptr;
    bool admin = false;
    bool physicsEnabled = true;
    bool stomping = false;
    double lastStompTime = 0.0;
    Item* stompItem = nullptr;
    double nextEmitTime = 0.0;
    double nextProximityCheck = 0.0;
    // The blocks round the player at the latest check, and the latest position message; kept for their storage.
    std::vector<BaseBlock*> nearbyBlocks;
    ax::ValueVector positionMessage;
    bool walkStarted = false;
    // The avatar's last ground contact, on the zone's clock.
    double lastGroundTime = 0.0;
    bool accessoriesDirty = false;
    std::set<int64_t> pendingResortTabs;
    // Item use.
    BlockLayer miningLayer = BlockLayer::None;
    double lastHitTime = 0.0;
    int32_t hitCount = 0;
    double placeRefusedUntil = 0.0;
    double consumeCooldownUntil = 0.0;
    // Not retained: a definition.
    Item* lastReportedItem = nullptr;
    bool minedThisFrame = false;
};

}
