#pragma once

// The local player: one object for the whole run, made by the game manager at start-up. Only what the
// game shell reads and writes exists yet; movement, mining, skills and the avatar come with the world.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Color.h"
#include "base/Object.h"
#include "base/Value.h"
#include "base/math/Vec2.h"
#include "world/InventoryItem.h"

namespace kelvor {

class BaseBlock;
class ChipmunkShape;
class EntityAnimatedHuman;
class GameManager;
class Item;
class Physical;
class Recipe;

class Player : public ax::Object {
public:
    // Named "Unknown player" with entity id -1; it becomes the current player.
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
    const std::string& getPlayerId() const { return playerId; }
    // The block under the body position raised by 16 points.
    ax::Vec2 getBlockUnderBody() const;

    // The avatar's foot and head shapes, retained; setting them starts both contact counts again.
    void setAvatarShapes(ChipmunkShape* foot, ChipmunkShape* head);
    bool hasAvatar() const { return footShape || headShape; }
    ChipmunkShape* getFootShape() const { return footShape; }
    ChipmunkShape* getHeadShape() const { return headShape; }
    // Contacts of the foot and head shapes with blocks; never below 0.
    int32_t getGroundContacts() const { return groundContacts; }
    void setGroundContacts(int32_t count);
    bool isGrounded() const { return groundContacts > 0; }
    bool isOnGround() const { return isGrounded(); }
    // The avatar's physics owner; not retained, null without a body.
    Physical* getPhysical() const { return physical; }
    int32_t getHeadContacts() const { return headContacts; }
    void setHeadContacts(int32_t count);

    void configure(const ax::ValueMap& settings);
    void readAdminFlag(const ax::ValueMap& settings);
    bool isAdmin() const { return admin; }
    // Clears the per-zone state.
    void reset();

    // World points; the physics body takes this over once the player moves.
    const ax::Vec2& getPosition() const { return position; }
    void setPosition(const ax::Vec2& point) { position = point; }

    // Shown above the avatar for 1.5 s when short, else 3 s; a text still shown stays unless replace is set.
    void showFloatingText(const std::string& text, const ax::Color3B& color, bool shortDisplay, bool replace);
    const std::string& getFloatingText() const { return floatingText; }
    const ax::Color3B& getFloatingTextColor() const { return floatingTextColor; }

    // Retained; null until the player has one.
    EntityAnimatedHuman* getAvatar() const { return avatar; }
    void setAvatar(EntityAnimatedHuman* newAvatar);

    // Kept within [0, getMaxHealth]; posts "healthDidChange", and "playerDidDie" when it reaches 0.
    float getHealth() const { return health; }
    void setHealth(float value);
    float getMaxHealth() const;
    float getFreeze() const { return freeze; }
    void setFreeze(float value);
    float getBreath() const { return breath; }
    void setBreath(float value);
    // "male.heavy" or "male.light" of the "ouch" group.
    void playHurtSound(bool heavy);

    // Posts "playerSkillDidChange" while the zone is active.
    void setSkill(const std::string& skill, int32_t level);
    // 0 for a skill never set.
    int32_t getBaseSkill(const std::string& skill) const;
    // The level with equipment bonuses, 1 to 15.
    int32_t getSkill(const std::string& skill) const;
    // True when the player's skill reaches the item's mining skill level.
    bool meetsMiningSkill(const Item* item) const;
    // A title is recorded once; "playerDidAchieve" is posted while the zone is active.
    void addAchievement(const std::string& title, int32_t points);
    const std::set<std::string>& getAchievements() const { return achievements; }

    // lerp(1, 1.75, mining / 15).
    float getMiningSpeed() const;
    // Retained.
    BaseBlock* getMiningBlock() const { return miningBlock; }
    void setMiningBlock(BaseBlock* block);
    // End of the level-up celebration, wall-clock seconds.
    void setLevelUpUntil(double seconds) { levelUpUntil = seconds; }
    double getLevelUpUntil() const { return levelUpUntil; }

    // Wall-clock seconds of the pending respawn request; 0 when none.
    double getRespawnRequestedAt() const { return respawnRequestedAt; }
    void setRespawnRequestedAt(double seconds) { respawnRequestedAt = seconds; }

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
    // Deferred only marks a recomputation for the end of the batch.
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

    // Entry points of the input manager. Movement, item use, respawn and the hotbar's inventory side fill
    // them in; until then they keep what the input manager writes.
    const ax::Vec2& getMoveTarget() const { return moveTarget; }
    void setMoveTarget(const ax::Vec2& point) { moveTarget = point; }
    bool isWalking() const { return walking; }
    void setWalking(bool flag) { walking = flag; }
    // -1 left, 1 right, 0 before the first turn.
    int8_t getFacing() const { return facing; }
    void setFacing(int8_t direction);
    // Off: free movement without the body's physics.
    bool isPhysicsEnabled() const { return physicsEnabled; }
    void setPhysicsEnabled(bool enabled) { physicsEnabled = enabled; }
    // The world point used this frame; (0, 0) when none.
    const ax::Vec2& getAimPoint() const { return aimPoint; }
    void setAimPoint(const ax::Vec2& point) { aimPoint = point; }
    void respawn();
    // Asks the server to move the player to the zone.
    void teleport(const std::string& zoneId);
    BaseBlock* interactAt(const ax::Vec2& point);
    void useItem(Item* item, const ax::Vec2& point);
    bool canReachPoint(const ax::Vec2& point) const;
    bool canPlace(Item* item, BaseBlock* block) const;
    // Below 0 under perception 4, 1 at perception 15.
    float getZoomOutFactor() const;
    bool canUseRangeView() const;
    // Perception above 0 and above 1.
    bool canSeeTerrainMap() const { return getBaseSkill("perception") > 0; }
    bool canSeeTeleporters() const { return getBaseSkill("perception") > 1; }
    // Block units, not floored: (x / 80, -y / 80).
    ax::Vec2 getBlockPosition() const;
    // A teleport to another zone is under way; the light map then leaves the teleporter's tint off.
    bool isTeleporting() const { return teleporting; }

private:
    Player() = default;
    void releaseInventory();
    int64_t craftableCount(const Recipe* recipe) const;
    void collectWorn(InventoryContainer container, size_t slotLimit, std::vector<Item*>& worn) const;
    void sendMessage(uint8_t messageId, ax::ValueVector&& arguments) const;

    std::string name = "Unknown player";
    std::string playerId;
    ChipmunkShape* footShape = nullptr;
    ChipmunkShape* headShape = nullptr;
    int32_t groundContacts = 0;
    int32_t headContacts = 0;
    int32_t entityId = -1;
    bool changingZone = false;
    bool admin = false;
    ax::Vec2 position;
    std::string floatingText;
    ax::Color3B floatingTextColor = ax::Color3B::WHITE;
    EntityAnimatedHuman* avatar = nullptr;
    float health = 5.0f;
    float freeze = 0.0f;
    float breath = 0.0f;
    double respawnRequestedAt = 0.0;
    std::map<std::string, int32_t> baseSkills;
    std::set<std::string> achievements;
    // Inventory: one retained entry per item code.
    tsl::robin_map<uint16_t, InventoryItem*> inventory;
    std::vector<Item*> accessories;
    std::vector<Item*> equipment;
    Item* moverItem = nullptr;
    Item* stompItem = nullptr;
    // Not retained: an entry of the inventory.
    InventoryItem* activeItem = nullptr;
    int64_t hotbarSlot = 0;
    std::set<int64_t> pendingResortTabs;
    bool accessoriesDirty = false;

    ax::Vec2 moveTarget;
    ax::Vec2 aimPoint;
    int8_t facing = 0;
    bool walking = false;
    bool physicsEnabled = true;
    Physical* physical = nullptr;
    BaseBlock* miningBlock = nullptr;
    double levelUpUntil = 0.0;
    bool teleporting = false;
};

}
