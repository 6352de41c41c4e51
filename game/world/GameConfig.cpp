/*
 * Builds the lookup tables for emitters, items, entities, decay overlays and collision outlines
 * from one configuration map, then answers lookups from them. init loads them in that order; items
 * take two passes, as the ones derived from others need codes above the highest one defined.
 * Defined and derived items alike are registered by addItem. setBiome can then be called
 * repeatedly: it swaps the biome map that getSpriteName, getSpriteFrame and getShape consult,
 * refills the shared frame budget and has the items load their sprites again.
 */
#include "world/GameConfig.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "base/ValueHelpers.h"
#include "world/definitions/DefinitionReader.h"
#include "world/definitions/Emitter.h"
#include "world/definitions/EntityConfig.h"
#include "world/definitions/Item.h"

namespace kelvor {

namespace {

GameConfig* current = nullptr;

const std::vector<GameConfig::Polygon> noShape;
const std::vector<ax::SpriteFrame*> noFrames;

// Entries of a map of definitions that are maps; others are skipped with a warning.
template <typename Visit>
void forEachDefinition(const DefinitionReader& section, std::string_view key, std::string_view kind, Visit visit)
{
    for (const auto& [name, definition] : section.getMap(key)) {
        if (definition.getType() != ax::Value::Type::MAP) {
            section.warn(fmt::format("{}.{}", key, name), fmt::format("is not a map; no {} is made", kind));
            continue;
        }
        visit(name, definition.asValueMap());
    }
}

ax::ValueVector sizeOf(const Item* item)
{
    return {ax::Value(int(item->width)), ax::Value(int(item->height))};
}

}

GameConfig* GameConfig::create(const ax::ValueMap& section)
{
    auto* config = new GameConfig();
    if (!config->init(section)) {
        delete config;
        return nullptr;
    }
    config->autorelease();
    return config;
}

GameConfig* GameConfig::getCurrent()
{
    return current;
}

GameConfig::~GameConfig()
{
    // Creating a newer configuration moves the pointer on, so an older one destroyed afterwards
    // must leave it alone.
    if (current == this)
        current = nullptr;
    if (unknownItem)
        unknownItem->release();
    itemsAtCode.clear();
    itemsByName.clear();
    allItems.clear();
    entitiesByCode.clear();
    entitiesByName.clear();
    emittersByCode.clear();
    emittersByName.clear();
}

bool GameConfig::init(const ax::ValueMap& section)
{
    double start = ax::utils::getTimeInSeconds();
    // getCurrent() returns this object from here on, while its tables are still filling.
    current = this;
    config = section;
    DefinitionReader reader(config, "game section");
    ax::ValueMap unknown{{"visible", ax::Value(false)}, {"inventory_frame", ax::Value("")}};
    // Made without addItem, so neither a name nor a code lookup finds it; it needs its own retain,
    // which the destructor balances.
    unknownItem = Item::create(this, unknown, "unknown");
    unknownItem->retain();

    double step = ax::utils::getTimeInSeconds();
    forEachDefinition(reader, "emitters", "emitter", [this](const std::string& name, const ax::ValueMap& definition) {
        Emitter* emitter = Emitter::create(definition, name);
        emittersByName.insert(name, emitter);
        // Code 0 marks an emitter that has no code; such a one is found by name only.
        if (emitter->code != 0)
            emittersByCode.insert(emitter->code, emitter);
    });
    // A second pass, because only now is every emitter registered, whatever the order of the map.
    for (const auto& entry : emittersByName)
        entry.second->resolveCollisionEmitter();
    ax::logInfo("{}[GameConfig] Configured {} emitters in {:.2f}s\n", emittersByName.size(),
                ax::utils::getTimeInSeconds() - step);

    step = ax::utils::getTimeInSeconds();
    size_t itemCount = loadItems();
    ax::logInfo("{}[GameConfig] Configured {} items in {:.2f}s\n", itemCount, ax::utils::getTimeInSeconds() - step);

    step = ax::utils::getTimeInSeconds();
    forEachDefinition(reader, "entities", "entity", [this](const std::string& name, const ax::ValueMap& definition) {
        EntityConfig* entity = EntityConfig::create(definition, "entity " + name);
        if (!entity)
            return;
        entitiesByName.insert(name, entity);
        if (entity->code != -1)
            entitiesByCode.insert(entity->code, entity);
    });
    ax::logInfo("{}[GameConfig] Configured {} entities in {:.2f}s\n", entitiesByName.size(),
                ax::utils::getTimeInSeconds() - step);

    loadDecay();
    loadShapes();
    ax::logInfo("{}[GameConfig] Configuration took {:.2f}s\n", ax::utils::getTimeInSeconds() - start);
    return true;
}

size_t GameConfig::loadItems()
{
    // Retained: a derived item registered under an earlier item's name and code would free it.
    ax::RetainedVector<Item> loaded;
    DefinitionReader reader(config, "game section");
    forEachDefinition(reader, "items", "item", [&](const std::string& name, const ax::ValueMap& definition) {
        Item* item = addItem(name, definition);
        loaded.pushBack(item);
        lastItemCode = std::max(lastItemCode, item->code);
    });
    size_t count = loaded.size();
    // Starts only when lastItemCode has seen every defined item; a code given out earlier could
    // collide with one defined later. It walks the work list rather than itemsByName, which
    // addItem changes meanwhile, so derived items are not themselves derived from.
    for (Item* item : loaded)
        count += deriveItems(item);
    for (const auto& entry : itemsByName)
        entry.second->resolveItemLinks();
    return count;
}

size_t GameConfig::deriveItems(Item* item)
{
    // The order fixes the codes: with 900 as the highest so far, an item with a use.change and two
    // change entries gives 901 to the first kind and 902 and 903 to the others.
    deriveUseChangeItem(item);
    return deriveChangeItems(item);
}

// Derived items take the codes after the highest one; when the 16-bit codes run out they are not made,
// rather than wrapping round onto air and the first items.
bool GameConfig::takeDerivedCode(const Item* item, uint16_t& code)
{
    if (lastItemCode == 0xffff) {
        ax::logWarn("{}[GameConfig] No item code is left for an item derived from {}; it is not made\n", item->name);
        return false;
    }
    code = ++lastItemCode;
    return true;
}

void GameConfig::deriveUseChangeItem(Item* item)
{
    const ax::ValueMap& change = ax_util::getValueMap(item->config, "use.change", DefinitionReader::emptyMap);
    uint16_t code = 0;
    if (change.empty() || !takeDerivedCode(item, code))
        return;
    // The change map itself becomes the new item's definition, with nothing inherited. Its use,
    // size, code and inventory are overwritten below, and its own use.change names the source
    // item, so the two point at each other.
    ax::ValueMap copy = change;
    ax::ValueMap use{{"change", ax::Value(ax::ValueMap{{"name", ax::Value(item->name)}, {"mod value", ax::Value(0)}})}};
    copy["use"] = ax::Value(std::move(use));
    copy["size"] = ax::Value(sizeOf(item));
    copy["code"] = ax::Value(unsigned(code));
    copy["inventory"] = ax::Value(item->name);
    DefinitionReader reader(copy, "use.change of item " + item->name);
    Item* derived = addItem(reader.getString("name", ""), copy);
    derived->baseItem = item;
    item->useChangeItem = derived;
}

size_t GameConfig::deriveChangeItems(Item* item)
{
    DefinitionReader reader(item->config, "item " + item->name);
    std::vector<Item*> made;
    for (const ax::Value& element : reader.getList("change")) {
        if (element.getType() != ax::Value::Type::MAP)
            continue;
        // Tested before a code is taken, so the entries left out cost none.
        if (made.size() == DefinitionReader::kMaxChangeItems) {
            reader.warn("change", "holds too many change items; the rest are not made");
            break;
        }
        uint16_t code = 0;
        if (!takeDerivedCode(item, code))
            break;
        ax::ValueMap copy = element.asValueMap();
        // try_emplace keeps what the entry says itself and lets the source item fill only the
        // gaps. An inherited change list stays in the definition but is not expanded, since
        // derived items are not on loadItems' work list.
        if (DefinitionReader(copy, reader.context()).getBool("inherit", false)) {
            for (const auto& [key, value] : item->config)
                copy.try_emplace(key, value);
            copy.try_emplace("sprite", ax::Value(item->name));
        }
        // Defaults that come after the inheriting step, so a value from the entry or an inherited
        // one wins over them.
        copy.try_emplace("inventory", ax::Value(item->name));
        copy.try_emplace("size", ax::Value(sizeOf(item)));
        // Numbers count the items made, not list positions: if the second of three entries is not
        // a map, the others of an item called lamp become lamp-change-1 and lamp-change-2.
        std::string name = fmt::format("{}-change-{}", item->name, made.size() + 1);
        // Assigned outright, because an inherited code or name would otherwise register the new
        // item in place of its source.
        copy["code"] = ax::Value(unsigned(code));
        copy["name"] = ax::Value(name);
        Item* derived = addItem(name, copy);
        derived->baseItem = item;
        made.push_back(derived);
    }
    item->changeItems = std::move(made);
    return item->changeItems.size();
}

Item* GameConfig::addItem(const std::string& name, const ax::ValueMap& definition)
{
    Item* item = Item::create(this, definition, name);
    allItems.pushBack(item);
    itemsByName.insert(name, item);
    // Grows the table just far enough: code 300 in a table of 100 makes it 301 long, with null in
    // the gap, which getItem returns for codes without an item.
    if (item->code >= itemsAtCode.size())
        itemsAtCode.resize(size_t(item->code) + 1, nullptr);
    itemsAtCode[item->code] = item;
    return item;
}

Emitter* GameConfig::getEmitter(std::string_view name) const
{
    if (name.empty())
        return nullptr;
    return emittersByName.find(name);
}

Item* GameConfig::getItemOrUnknown(uint16_t code)
{
    if (Item* item = getItem(code))
        return item;
    if (loggedUnknownCodes.insert(code).second)
        ax::logWarn("{}[GameConfig] No item has the code {}; it is shown as nothing\n", code);
    return unknownItem;
}

void GameConfig::loadDecay()
{
    DefinitionReader reader(config, "game section");
    for (const ax::Value& element : reader.getList("decay.single")) {
        if (element.getType() != ax::Value::Type::VECTOR)
            continue;
        std::vector<std::string> names;
        for (const ax::Value& frameName : element.asValueVector())
            names.push_back(frameName.asString());
        decaySingle.push_back(std::move(names));
    }
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    for (const auto& [material, list] : reader.getMap("decay.materials")) {
        if (list.getType() != ax::Value::Type::VECTOR)
            continue;
        std::vector<ax::SpriteFrame*> frames;
        for (const ax::Value& element : list.asValueVector()) {
            std::string base = element.asString();
            // A plain text entry moss asks for decay/moss-1 alone; the pair ["moss", 3] asks for
            // decay/moss-1 to decay/moss-3.
            uint64_t count = 1;
            if (element.getType() == ax::Value::Type::VECTOR) {
                const ax::ValueVector& pair = element.asValueVector();
                if (pair.size() < 2)
                    continue;
                base = pair[0].asString();
                count = pair[1].asUInt64(0);
            }
            // Capped while still 64 bits wide, so narrowing to size_t cannot turn a huge count
            // into a small one. Frames the cache lacks are skipped below but have already been
            // charged to the budget.
            count = takeFrameBudget(size_t(std::min<uint64_t>(count, DefinitionReader::kMaxFrames)));
            for (uint64_t n = 1; n <= count; ++n) {
                if (ax::SpriteFrame* frame = cache->findFrame(fmt::format("decay/{}-{}", base, n)))
                    frames.push_back(frame);
            }
        }
        decayMaterials[material] = std::move(frames);
    }
}

void GameConfig::loadShapes()
{
    DefinitionReader reader(config, "game section");
    for (const auto& [name, polygons] : reader.getMap("shapes")) {
        if (polygons.getType() != ax::Value::Type::VECTOR)
            continue;
        std::vector<Polygon> outlines;
        for (const ax::Value& polygon : polygons.asValueVector()) {
            if (polygon.getType() != ax::Value::Type::VECTOR)
                continue;
            // Every loaded block of the item builds its outlines again; past the caps they cost every frame.
            if (polygon.asValueVector().size() > kMaxShapeVertices || outlines.size() == kMaxShapeOutlines) {
                reader.warn("shapes." + name, "has an outline past the vertex or outline limit; it is left out");
                continue;
            }
            Polygon points;
            for (const ax::Value& point : polygon.asValueVector()) {
                if (point.getType() != ax::Value::Type::VECTOR || point.asValueVector().size() < 2)
                    continue;
                const ax::ValueVector& xy = point.asValueVector();
                // Points are stored at 0.8 of the configured scale, so (10, 20) becomes (8, 16).
                // The finite test below drops only the point with a NaN or infinite coordinate;
                // the outline keeps the rest.
                float x = xy[0].asFloat() * 0.8f;
                float y = xy[1].asFloat() * 0.8f;
                if (std::isfinite(x) && std::isfinite(y))
                    points.emplace_back(x, y);
            }
            outlines.push_back(std::move(points));
        }
        shapes[name] = std::move(outlines);
    }
}

ax::ValueMap GameConfig::getBiomeConfig(const std::string& name) const
{
    const std::string& stored = name == "temperate" ? std::string("plain") : name;
    return ax_util::getValueMap(config, "biomes." + stored, DefinitionReader::emptyMap);
}

void GameConfig::setBiome(const std::string& name)
{
    biomeConfig = getBiomeConfig(name);
    // Each biome starts from a full budget, whatever loadDecay took during init, and may warn
    // again.
    frameBudget = kFrameBudget;
    frameBudgetWarned = false;
    for (const auto& entry : itemsByName)
        entry.second->loadSprites();
}

std::string GameConfig::getSpriteName(const std::string& name) const
{
    // Without a substitute in the biome, or before any biome is set, the name comes back
    // unchanged.
    return ax_util::getString(biomeConfig, "items." + name, name);
}

ax::SpriteFrame* GameConfig::getSpriteFrame(const std::string& name) const
{
    return ax::SpriteFrameCache::getInstance()->findFrame(getSpriteName(name));
}

const std::vector<GameConfig::Polygon>& GameConfig::getShape(const std::string& name) const
{
    auto found = shapes.find(getSpriteName(name));
    // The biome's substitute may have no outline of its own; the item then keeps the shape listed
    // under its plain name.
    if (found == shapes.end())
        found = shapes.find(name);
    return found == shapes.end() ? noShape : found->second;
}

const std::vector<ax::SpriteFrame*>& GameConfig::getDecayFrames(const std::string& material) const
{
    auto found = decayMaterials.find(material);
    return found == decayMaterials.end() ? noFrames : found->second;
}

ax::ValueVector GameConfig::getCraftingCategories() const
{
    ax::ValueVector categories;
    for (const ax::Value& tab : ax_util::getValueVector(config, "inventory", DefinitionReader::emptyList)) {
        if (tab.getType() == ax::Value::Type::MAP && ax_util::getBool(tab.asValueMap(), "crafting", false))
            categories.push_back(tab);
    }
    return categories;
}

size_t GameConfig::takeFrameBudget(size_t wanted)
{
    size_t granted = std::min(wanted, frameBudget);
    frameBudget -= granted;
    // With 10 entries left, a request for 15 gets 10 and warns; later ones get 0 in silence until
    // setBiome refills the budget. A request for exactly what is left does not warn.
    if (granted < wanted && !frameBudgetWarned) {
        frameBudgetWarned = true;
        ax::logWarn("{}[GameConfig] The section asks for more than {} sprite frames; the rest are left out\n",
                    kFrameBudget);
    }
    return granted;
}

}
