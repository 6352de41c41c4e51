#pragma once

// The definition of one kind of thing in the world: a block of a layer, a tool, a weapon, a consumable,
// an accessory or a resource, read from one entry of the game section's "items" (or derived from one by
// the configuration's load pass). Read-only after the load pass except for its sprites, which
// loadSprites rebuilds for every biome. Other definitions are referenced by plain pointers: the
// configuration owns them all and outlives the item's users.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"
#include "base/Object.h"
#include "base/Value.h"

namespace ax {
class SpriteFrame;
}

namespace kelvor {

class DefinitionReader;
class Emitter;
class GameConfig;

enum class BlockLayer : uint8_t { None = 0, Base = 1, Back = 2, Front = 3, Liquid = 4 };

enum class ItemMod : uint8_t {
    None = 0, Tiling = 1, Rotation = 4, Decay = 5, Field = 6, Change = 7, Sprite = 8, Stack = 9, Height = 10,
};

enum class ItemAction : int32_t {
    None = 0, Mine, Dig, Smash, Gun, Shield, Heal, Refill, Teleport, Stealth, Exoleg, Melee, SkillReset, Revive,
    NameChange, Other,
};

enum class DamageType : int32_t {
    None = 0, Bludgeoning, Slashing, Piercing, Crushing, Acid, Fire, Steam, Cold, Energy, Sonic, Ink, Dessication,
    Stink,
};

// Bit indexes of useMask.
enum class ItemUse : uint32_t {
    None = 0, Change, Climb, Protected, Public, Sign, Container, ZoneTeleport, Geck, Composter, Fly, Propel, Hover,
    SkillBonus, SteamBonus, Expiator, Minigame, Warmth, Move, Switch, Suppress, BuildingExtension, FieldDisplay,
    Afterburner, Other,
};

enum class SpecialPlacement : uint8_t { None = 0, Framed, Crest, Clock, Machine, Unique };

// Whether force fields protect blocks of the item: always, only placed (not generated) ones, never.
enum class Fieldable : int32_t { Always = 0, Placed = 1, Never = 2 };

enum class ShapeKind : int32_t { None = 0, Box = 1, Polygonal = 2 };

struct ContinuityPiece {
    ax::SpriteFrame* frame = nullptr;
    std::vector<ax::SpriteFrame*> frames;
    uint16_t rotation = 0;
    bool flipX = false;
    bool flipY = false;
};

// Lists 0 to 15 by a block's four-bit neighbour mask; list 16 holds the corner pieces of borders.
using ContinuityTable = std::array<std::vector<ContinuityPiece>, 17>;

class Item : public ax::Object {
public:
    static Item* create(GameConfig* owner, const ax::ValueMap& definition, const std::string& name);

    ~Item() override;

    bool initWithConfig(GameConfig* owner, const ax::ValueMap& definition, const std::string& name);
    void resolveItemLinks();
    // Frame names go through the owner's biome substitution.
    void loadSprites();
    // count × repeat entries, each frame number repeated in a row; entry 0 falls back to the bare base.
    std::vector<ax::SpriteFrame*> buildFrameList(const std::string& base, uint64_t count, uint64_t repeat) const;
    ContinuityTable buildContinuityTable(const std::string& base, const std::string& mapName,
                                         const std::string& prefix, uint64_t animationFrames) const;

    bool hasUse(unsigned int bit) const { return (useMask >> (bit % 64)) & 1u; }
    bool hasUse(ItemUse use) const { return hasUse(unsigned(use)); }
    bool isClimbable() const { return hasUse(ItemUse::Climb); }
    bool isGun() const { return action == ItemAction::Gun; }
    bool isMiningTool() const;
    bool isSwingTool() const;
    bool isEquippableAccessory() const;
    // Empty when the item has no sounds.
    std::string getRandomSound() const;
    // Whether a block of this item joins a neighbouring block of the other (no border between them).
    bool connectsTo(const Item* other) const;

    static ItemAction parseAction(std::string_view name);
    static DamageType parseDamageType(std::string_view name);
    static ItemMod parseMod(std::string_view name);
    static ItemUse parseUse(std::string_view name);
    static BlockLayer parseLayer(std::string_view name);
    static SpecialPlacement parseSpecialPlacement(std::string_view name);
    static ShapeKind parseShapeKind(std::string_view name);

    GameConfig* gameConfig = nullptr;
    ax::ValueMap config;
    std::string category;
    std::string name;
    std::string title;
    uint16_t code = 0;
    BlockLayer layer = BlockLayer::None;
    ItemMod mod = ItemMod::None;
    ItemAction action = ItemAction::None;
    int64_t inventoryPosition[2] = {0, 0};
    ax::ValueVector ingredients;
    ax::ValueVector craftingHelpers;
    int64_t craftingQuantity = 1;
    std::string craftingSkill;
    int32_t craftingSkillLevel = 0;
    SpecialPlacement specialPlacement = SpecialPlacement::None;
    std::string inventoryType;
    std::string tooltip;
    std::string material;
    int16_t width = 1;
    int16_t height = 1;
    bool isConsumable = false;
    bool isAccessory = false;
    bool visible = true;
    bool tileable = false;
    bool opaque = false;
    bool whole = false;
    bool center = false;
    bool shadow = false;
    bool borderShadow = false;
    bool entity = false;
    bool mounted = false;
    bool isPlaceable = false;
    bool invulnerable = false;
    bool placeover = false;
    bool diggable = false;
    bool reach = false;
    float power = 0.0f;
    float rate = 0.0f;
    float jiggle = 0.0f;
    float glow = 0.0f;
    float light = 0.0f;
    int32_t rarity = 0;
    uint8_t placeMod = 0;
    ax::ValueMap use;
    float useProximity = 0.0f;
    uint64_t useMask = 0;
    std::vector<std::string> sounds;
    ShapeKind shapeKind = ShapeKind::None;
    std::string shapeDefinition;
    int32_t fieldRadius = 0;
    bool fieldPlace = false;
    Fieldable fieldable = Fieldable::Always;
    DamageType fieldDamageType = DamageType::None;
    std::string miningSkill;
    int32_t miningSkillLevel = 0;
    std::string placingSkill;
    int32_t placingSkillLevel = 0;
    double attackInterval = 0.0;
    ax::Color3B lightColor = ax::Color3B::WHITE;
    float lightPosition[2] = {0.0f, 0.0f};
    Emitter* emitter = nullptr;
    Item* inventoryItem = nullptr;
    Item* decayInventoryItem = nullptr;
    Item* baseItem = nullptr;
    Item* useChangeItem = nullptr;
    std::vector<Item*> changeItems;
    ax::Color3B color = ax::Color3B::WHITE;
    ax::SpriteFrame* inventoryFrame = nullptr;

    std::string spriteName;
    ax::SpriteFrame* spriteFrame = nullptr;
    std::vector<ax::SpriteFrame*> spriteFrames;
    ax::Color3B spriteColor = ax::Color3B::WHITE;
    std::vector<ax::SpriteFrame*> animationFrames;
    ax::Color3B animationColor = ax::Color3B::WHITE;
    ax::SpriteFrame* backgroundFrame = nullptr;
    std::vector<ax::SpriteFrame*> backgroundFrames;
    std::string continuityName;
    std::vector<ax::SpriteFrame*> borderExternalFrames;
    ContinuityTable spriteContinuity;
    ContinuityTable animationContinuity;
    uint32_t animationContinuityOpacity = 0;
    ContinuityTable borderWholeness;
    ContinuityTable borderContinuity;
    ax::Color3B borderContinuityColor = ax::Color3B::WHITE;
    ax::SpriteFrame* maskFrame = nullptr;
    std::vector<ax::SpriteFrame*> maskFrames;

    int32_t spriteZ = 0;
    bool isTool = false;
    bool isMirrored = false;
    bool steam = false;

private:
    Item() = default;

    void readIdentity(const DefinitionReader& reader);
    void readCrafting(const DefinitionReader& reader);
    void readFlags(const DefinitionReader& reader);
    void readUse(const DefinitionReader& reader);
    void readField(const DefinitionReader& reader);
    void readSkills(const DefinitionReader& reader);
    void readLightPosition(const DefinitionReader& reader);
    void readLooks(const DefinitionReader& reader);
    void deriveFlags();
    void releaseSprites();
    void loadMainSprite(const DefinitionReader& reader);
    void loadBackground(const DefinitionReader& reader);
    void loadAnimation(const DefinitionReader& reader);
    void loadContinuity(const DefinitionReader& reader);
    void loadBorders(const DefinitionReader& reader);
    void loadMask(const DefinitionReader& reader);
    ContinuityPiece buildPiece(const ax::ValueVector& element, const std::string& base, const std::string& prefix,
                               uint64_t animationFrames) const;
    ax::SpriteFrame* spriteFrameNamed(const std::string& frameName) const;
};

}
