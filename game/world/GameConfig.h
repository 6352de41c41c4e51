#pragma once

// The game's rules from the server's configuration command: every emitter, item and entity definition
// of the game section, the decay overlays and collision outlines, and a copy of the whole section for
// the readers of further keys. Built once per run by the game manager and reached through getCurrent();
// the selected biome substitutes item sprite names. The definitions live as long as the configuration
// and are held elsewhere by plain pointers.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_set.h>

#include "base/Object.h"
#include "base/RetainedVector.h"
#include "base/Value.h"
#include "base/math/Vec2.h"
#include "world/definitions/RetainingMap.h"

namespace ax {
class SpriteFrame;
}

namespace kelvor {

class Emitter;
class EntityConfig;
class Item;

class GameConfig : public ax::Object {
public:
    using Polygon = std::vector<ax::Vec2>;
    // A block's collision outlines; the library makes a hull of each outline.
    static constexpr size_t kMaxShapeVertices = 64;
    static constexpr size_t kMaxShapeOutlines = 16;

    // Frame-list entries and continuity pieces one biome's sprites may take in all; later ones are dropped.
    static constexpr size_t kFrameBudget = size_t(1) << 20;

    // Becomes the current configuration; null only when initialisation fails.
    static GameConfig* create(const ax::ValueMap& section);
    // Null before the first configure command and after the configuration is destroyed.
    static GameConfig* getCurrent();

    ~GameConfig() override;

    bool init(const ax::ValueMap& section);

    const ax::ValueMap& getConfiguration() const { return config; }

    Emitter* getEmitter(std::string_view name) const;
    Item* getItem(uint16_t code) const { return code < itemsAtCode.size() ? itemsAtCode[code] : nullptr; }
    Item* getItemByName(std::string_view name) const { return itemsByName.find(name); }
    // The item of the code, or the shared inert item "unknown" (invisible, no shape) for a code that
    // has none; each such code is logged once.
    Item* getItemOrUnknown(uint16_t code);
    Item* getUnknownItem() const { return unknownItem; }
    EntityConfig* getEntityConfig(int32_t code) const { return entitiesByCode.find(code); }
    EntityConfig* getEntityConfigByName(std::string_view name) const { return entitiesByName.find(name); }

    // "temperate" is stored as "plain"; an empty map when the section has no such biome.
    ax::ValueMap getBiomeConfig(const std::string& name) const;
    // Rebuilds every item's sprites for the biome.
    void setBiome(const std::string& name);
    const ax::ValueMap& getCurrentBiomeConfig() const { return biomeConfig; }
    std::string getSpriteName(const std::string& name) const;
    ax::SpriteFrame* getSpriteFrame(const std::string& name) const;
    const std::vector<Polygon>& getShape(const std::string& name) const;
    const std::vector<ax::SpriteFrame*>& getDecayFrames(const std::string& material) const;
    const std::vector<std::vector<std::string>>& getDecaySingle() const { return decaySingle; }
    ax::ValueVector getCraftingCategories() const;

    // Registers under the name and the item's code, replacing earlier items under either key.
    Item* addItem(const std::string& name, const ax::ValueMap& definition);
    uint16_t getLastItemCode() const { return lastItemCode; }

    const RetainingStringMap<Emitter>& getEmitters() const { return emittersByName; }
    const RetainingStringMap<Item>& getItems() const { return itemsByName; }
    const RetainingStringMap<EntityConfig>& getEntities() const { return entitiesByName; }

    // Takes up to `wanted` entries of what is left of the frame budget; warns once when it runs out.
    size_t takeFrameBudget(size_t wanted);

private:
    GameConfig() = default;

    void loadEmitters(const ax::ValueMap& emitters);
    size_t loadItems();
    size_t deriveItems(Item* item);
    void deriveUseChangeItem(Item* item);
    size_t deriveChangeItems(Item* item);
    bool takeDerivedCode(const Item* item, uint16_t& code);
    void loadEntities(const ax::ValueMap& entities);
    void loadDecay();
    void loadShapes();

    ax::ValueMap config;
    RetainingStringMap<Emitter> emittersByName;
    RetainingCodeMap<uint16_t, Emitter> emittersByCode;
    RetainingStringMap<Item> itemsByName;
    // Indexed by code up to the highest (block data looks up four codes per cell); allItems holds them.
    std::vector<Item*> itemsAtCode;
    RetainingStringMap<EntityConfig> entitiesByName;
    RetainingCodeMap<int32_t, EntityConfig> entitiesByCode;
    ax::ValueMap biomeConfig;
    std::vector<std::vector<std::string>> decaySingle;
    std::map<std::string, std::vector<ax::SpriteFrame*>> decayMaterials;
    std::map<std::string, std::vector<Polygon>> shapes;
    uint16_t lastItemCode = 0;

    // Every item ever registered, so an item replaced under both of its keys stays valid for the
    // plain pointers (base items, the load pass's work list) that still name it.
    ax::RetainedVector<Item> allItems;
    Item* unknownItem = nullptr;
    tsl::robin_set<uint16_t> loggedUnknownCodes;
    size_t frameBudget = kFrameBudget;
    bool frameBudgetWarned = false;
};

}
