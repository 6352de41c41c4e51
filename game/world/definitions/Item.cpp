/*
 * Builds an item from its definition in stages. create runs initWithConfig, which copies the map
 * and reads everything that needs no other item; resolveItemLinks and loadSprites come later and
 * read the stored copy again. Most names become enum values through their position in the tables
 * below, so tables and enums must keep the same order. Frame lists and continuity tables draw on a
 * budget held by the GameConfig, so they can come out short. Frames held in single members are
 * retained and released here, while those in vectors and tables are plain pointers.
 */
#include "world/definitions/Item.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Configuration.h"
#include "base/ValueHelpers.h"
#include "world/GameConfig.h"
#include "world/definitions/DefinitionReader.h"

namespace kelvor {

namespace {

// Largest "size" side in blocks; larger or non-positive sides give 1.
constexpr int64_t kMaxItemBlocks = 64;

// parseAction casts the 1-based position, so "mine" is ItemAction(1) and "dig" ItemAction(2).
// Inserting or moving a name shifts the later ones unless the enum changes with it.
constexpr std::string_view kActionNames[] = {
    "mine", "dig", "smash", "gun", "shield", "heal", "refill", "teleport", "stealth", "exoleg", "melee",
    "skill reset", "revive", "name change",
};
// "none" is an entry of its own here, so parseDamageType subtracts one from the position: "none"
// gives 0 and "fire", the seventh name, gives 6. Names must match letter for letter.
constexpr std::string_view kDamageNames[] = {
    "none", "bludgeoning", "slashing", "piercing", "crushing", "acid", "fire", "steam", "cold", "energy", "sonic",
    "ink", "dessication", "stink",
};
// Each name carries its enumerator, so the order of this table does not matter.
constexpr std::pair<std::string_view, ItemMod> kModNames[] = {
    {"tiling", ItemMod::Tiling}, {"rotation", ItemMod::Rotation}, {"decay", ItemMod::Decay},
    {"field", ItemMod::Field},   {"change", ItemMod::Change},     {"sprite", ItemMod::Sprite},
    {"stack", ItemMod::Stack},   {"height", ItemMod::Height},
};
// The position also serves as a bit number in the 64-bit useMask, so it must stay below 64:
// "change" is bit 1 and "afterburner" bit 23.
constexpr std::string_view kUseNames[] = {
    "change", "climb", "protected", "public", "sign", "container", "zone teleport", "geck", "composter", "fly",
    "propel", "hover", "skill bonus", "steam bonus", "expiator", "minigame", "warmth", "move", "switch", "suppress",
    "building extension", "field_display", "afterburner",
};
constexpr std::string_view kLayerNames[] = {"base", "back", "front", "liquid"};
constexpr std::string_view kPlacementNames[] = {"framed", "crest", "clock", "machine", "unique"};
constexpr std::string_view kShapeNames[] = {"box", "polygonal"};
// Codes that connectsTo accepts, on the base layer, as neighbours of any item whose own code is at
// least 2.
constexpr uint16_t kJoiningBaseCodes[] = {2, 5, 6, 7, 8, 15};

// 1-based position of the name in the table, 0 when absent.
template <size_t N>
int positionIn(const std::string_view (&table)[N], std::string_view name)
{
    auto found = std::find(std::begin(table), std::end(table), name);
    return found == std::end(table) ? 0 : int(found - std::begin(table)) + 1;
}

// A [text, number] pair of a list of at least two elements.
bool readPair(const ax::ValueVector& list, std::string& text, int64_t& number)
{
    // On failure both outputs keep their old contents, so callers may use them only after a true
    // result. Elements after the second are ignored.
    if (list.size() < 2 || !DefinitionReader::isScalar(list[0]) || !DefinitionReader::isNumber(list[1]))
        return false;
    text = list[0].asString();
    number = list[1].asInt64();
    return true;
}

// The same test as readPair, but the number is read as unsigned because it is a count of frames.
bool readBaseAndCount(const ax::ValueVector& list, std::string& base, uint64_t& count)
{
    if (list.size() < 2 || !DefinitionReader::isScalar(list[0]) || !DefinitionReader::isNumber(list[1]))
        return false;
    base = list[0].asString();
    count = list[1].asUInt64();
    return true;
}

// A scalar's text; a container warns and counts as absent.
bool readText(const DefinitionReader& reader, std::string_view key, std::string& text)
{
    const ax::Value* value = reader.find(key);
    if (!value)
        return false;
    if (!DefinitionReader::isScalar(*value)) {
        reader.warn(key, "is not a single value; it is ignored");
        return false;
    }
    text = value->asString();
    return true;
}

// Passes null through, so a failed lookup can be assigned in the same expression as a found one.
ax::SpriteFrame* retained(ax::SpriteFrame* frame)
{
    if (frame)
        frame->retain();
    return frame;
}

// Takes the pointer by reference in order to clear it; a second call on the same member then
// releases nothing.
void releaseFrame(ax::SpriteFrame*& frame)
{
    if (frame)
        frame->release();
    frame = nullptr;
}

}

// The owner is kept as a plain pointer and used again by later calls, so it must outlive them. It
// may be null: the emitter and item links are then null, continuity tables stay empty and sprites
// come straight from the frame cache.
Item* Item::create(GameConfig* owner, const ax::ValueMap& definition, const std::string& name)
{
    auto* item = new Item();
    item->initWithConfig(owner, definition, name);
    item->autorelease();
    return item;
}

Item::~Item()
{
    releaseSprites();
    // Kept apart from releaseSprites because initWithConfig sets this frame and loadSprites does
    // not; a sprite reload must leave it in place.
    releaseFrame(inventoryFrame);
}

bool Item::initWithConfig(GameConfig* owner, const ax::ValueMap& definition, const std::string& itemName)
{
    gameConfig = owner;
    // Has to be stored before the reader is made, since the reader refers to this copy and not to
    // the caller's map.
    config = definition;
    name = itemName;
    DefinitionReader reader(config, "item " + name);
    readIdentity(reader);
    readCrafting(reader);
    readFlags(reader);
    readUse(reader);
    readField(reader);
    readSkills(reader);
    readLooks(reader);
    deriveFlags();
    return true;
}

void Item::readIdentity(const DefinitionReader& reader)
{
    category = reader.getString("category", "");
    title = reader.getString("title", "");
    code = reader.getCode16("code", 0);
    layer = parseLayer(reader.getString("layer", ""));
    mod = parseMod(reader.getString("mod", ""));
    action = parseAction(reader.getString("action", ""));
    const ax::ValueVector& position = reader.getList("inventory_position");
    if (position.size() >= 2) {
        inventoryPosition[0] = position[0].asInt64(0);
        inventoryPosition[1] = position[1].asInt64(0);
    }
    specialPlacement = parseSpecialPlacement(reader.getString("special_placement", ""));
    inventoryType = reader.getString("inventory_type", "");
    tooltip = reader.getString("tooltip", "");
    material = reader.getString("material", "");
    const ax::ValueVector& size = reader.getList("size");
    // This return leaves the sides at their defaults, and any reading added below it would be
    // skipped for items without a size.
    if (size.size() < 2)
        return;
    // The sides are checked as 64-bit values before they are narrowed: cast to 16 bits first,
    // 65537 would wrap to 1 and pass. One bad side rejects both.
    int64_t w = size[0].asInt64(1);
    int64_t h = size[1].asInt64(1);
    if (w < 1 || w > kMaxItemBlocks || h < 1 || h > kMaxItemBlocks) {
        reader.warn("size", "is out of range; the default is used");
        return;
    }
    width = int16_t(w);
    height = int16_t(h);
}

void Item::readCrafting(const DefinitionReader& reader)
{
    ingredients = reader.getList("ingredients");
    craftingHelpers = reader.getList("crafting_helpers");
    craftingQuantity = reader.getInt64("crafting_quantity", 1);
    int64_t level = 0;
    // The skill is read only for an item that has ingredients; otherwise the skill members stay as
    // they were.
    if (!ingredients.empty() && readPair(reader.getList("crafting_skill"), craftingSkill, level))
        craftingSkillLevel = int32_t(level);
}

void Item::readFlags(const DefinitionReader& reader)
{
    visible = reader.getBool("visible", true);
    tileable = reader.getBool("tileable", false);
    opaque = reader.getBool("opaque", false);
    whole = reader.getBool("whole", false);
    center = reader.getBool("center", false);
    shadow = reader.getBool("shadow", false);
    borderShadow = reader.getBool("border_shadow", false);
    entity = reader.getBool("entity", false);
    mounted = reader.getBool("mounted", false);
    invulnerable = reader.getBool("invulnerable", false);
    placeover = reader.getBool("placeover", false);
    diggable = reader.getBool("diggable", false);
    reach = reader.getBool("reach", false);
    power = reader.getFloat("power", 0.0f);
    rate = reader.getFloat("rate", 0.0f);
    jiggle = reader.getFloat("jiggle", 0.0f);
    glow = reader.getFloat("glow", 0.0f);
    light = reader.getFloat("light", 0.0f);
    rarity = reader.getInt("rarity", 0);
    placeMod = reader.getCode8("place_mod", 0);
    attackInterval = reader.getDouble("attack_interval", 0.0);
    spriteZ = reader.getInt("sprite_z", 0);
    isMirrored = reader.getString("rotation", "") == "mirror";
    steam = reader.getBool("steam", false);
}

void Item::readUse(const DefinitionReader& reader)
{
    use = reader.getMap("use");
    useProximity = reader.getFloat("use_proximity", 0.0f);
    useMask = 0;
    // The presence of a key sets its bit whatever value it has. Uses "change" and "climb" set bits
    // 1 and 2, a mask of 6, and all names missing from the table share the bit of ItemUse::Other.
    for (const auto& entry : use)
        useMask |= uint64_t(1) << unsigned(parseUse(entry.first));
    sounds = reader.getStringList("sound");
}

void Item::readField(const DefinitionReader& reader)
{
    std::string shape = reader.getString("shape", "");
    shapeKind = parseShapeKind(shape);
    // Only polygonal shapes need a definition name, and the item's own name is used when none is
    // given.
    if (shapeKind == ShapeKind::Polygonal)
        shapeDefinition = reader.getString("shape_definition", name);
    fieldRadius = reader.getInt("field", 0);
    fieldPlace = reader.getBool("field_place", false);
    const ax::Value* fieldableValue = reader.find("fieldable");
    // Text is settled here and does not reach getBool: "placed" gives Placed and any other text
    // gives Never. A missing key takes the other branch and its default, Always.
    if (fieldableValue && fieldableValue->getType() == ax::Value::Type::STRING)
        fieldable = fieldableValue->asStringView() == "placed" ? Fieldable::Placed : Fieldable::Never;
    else
        fieldable = reader.getBool("fieldable", true) ? Fieldable::Always : Fieldable::Never;
    std::string damage;
    int64_t amount = 0;
    if (readPair(reader.getList("field_damage"), damage, amount))
        fieldDamageType = parseDamageType(damage);
}

void Item::readSkills(const DefinitionReader& reader)
{
    // One variable serves both pairs, because readPair sets it each time before it is used.
    int64_t level = 0;
    if (readPair(reader.getList("mining_skill"), miningSkill, level))
        miningSkillLevel = int32_t(level);
    if (readPair(reader.getList("placing_skill"), placingSkill, level))
        placingSkillLevel = int32_t(level);
}

// The light map turns the offset into 16-bit block coordinates, so it must be a finite number of blocks
// that fits them.
void Item::readLightPosition(const DefinitionReader& reader)
{
    constexpr double kMaxOffset = 32767.0;
    const ax::ValueVector& position = reader.getList("light_position");
    if (position.size() < 2)
        return;
    auto isOffset = [](const ax::Value& value) {
        // The comparison is false for NaN and for infinities, so no separate finite test is
        // needed.
        return DefinitionReader::isNumber(value) && std::fabs(value.asDouble()) <= kMaxOffset;
    };
    // Both coordinates must pass, so the light is never moved along one axis by half of a bad
    // pair.
    if (!isOffset(position[0]) || !isOffset(position[1])) {
        reader.warn("light_position", "is no finite offset in blocks");
        return;
    }
    lightPosition[0] = position[0].asFloat();
    lightPosition[1] = position[1].asFloat();
}

void Item::readLooks(const DefinitionReader& reader)
{
    lightColor = ax_util::color3BFromHexString(reader.getString("light_color", ""));
    readLightPosition(reader);
    std::string emitterName = reader.getString("emitter", "");
    // The lookup happens while the item is being read, so the configuration's emitters must be in
    // place before its items are created.
    emitter = gameConfig ? gameConfig->getEmitter(emitterName) : nullptr;
    color = ax_util::color3BFromHexString(reader.getString("color", ""));
    spriteColor = ax_util::color3BFromHexString(reader.getString("sprite_color", ""));
    // An absent key gives a path made from the item's name, while an explicitly empty text means
    // no inventory frame at all.
    std::string frameName = reader.getString("inventory_frame", "inventory/" + name);
    if (frameName.empty())
        return;
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    ax::SpriteFrame* frame = cache->findFrame(frameName);
    // A frame that is not found is replaced by the placeholder; if that is missing too, the member
    // is null.
    inventoryFrame = retained(frame ? frame : cache->findFrame("inventory/unknown"));
}

// Runs after every member is read: the flags depend on one another.
void Item::deriveFlags()
{
    isTool = category == "tools";
    isConsumable = category == "consumables";
    isAccessory = category == "accessories" || inventoryType == "accessory";
    // Uses the three flags set above, so it must come last. An item in category "tools" is not
    // placeable even if it has a layer, and an item with an empty or unknown layer name is not
    // placeable in any category.
    isPlaceable = !isTool && !isConsumable && !isAccessory && layer != BlockLayer::None;
}

// Runs once all items can be found by name, since either key may name an item created after this
// one. Both keys default to the item's own name, so without them the item looks up itself.
void Item::resolveItemLinks()
{
    DefinitionReader reader(config, "item " + name);
    inventoryItem = gameConfig ? gameConfig->getItemByName(reader.getString("inventory", name)) : nullptr;
    decayInventoryItem = gameConfig ? gameConfig->getItemByName(reader.getString("decay_inventory", name)) : nullptr;
}

bool Item::isMiningTool() const
{
    return action == ItemAction::Mine || action == ItemAction::Dig || action == ItemAction::Smash;
}

bool Item::isSwingTool() const
{
    return isMiningTool() || action == ItemAction::Melee;
}

// The accessory flag alone is not enough: an item that has it through its category also needs a
// use, an action or the accessory inventory type.
bool Item::isEquippableAccessory() const
{
    return isAccessory && (useMask != 0 || action != ItemAction::None || inventoryType == "accessory");
}

std::string Item::getRandomSound() const
{
    // Also keeps the remainder below from dividing by zero.
    if (sounds.empty())
        return {};
    uint32_t r = ax::getRandomEngine()();
    // The shift drops the lowest bit of the random number and the remainder keeps the index in
    // range: with three sounds, r = 11 gives 5 % 3 = 2.
    return sounds[(r >> 1) % sounds.size()];
}

// The first rule is one-sided: it looks at this item's code but at the other's layer and code, so
// swapping the two can change the answer. The second compares names set by loadContinuity, so
// loadSprites must have run on both items.
bool Item::connectsTo(const Item* other) const
{
    if (!other)
        return false;
    if (other->layer == BlockLayer::Base && code >= 2 &&
        std::find(std::begin(kJoiningBaseCodes), std::end(kJoiningBaseCodes), other->code) != std::end(kJoiningBaseCodes))
        return true;
    return continuityName == other->continuityName;
}

ItemAction Item::parseAction(std::string_view actionName)
{
    // Separates an item with no action from one whose action is not in the table, which becomes
    // Other; isEquippableAccessory relies on the difference.
    if (actionName.empty())
        return ItemAction::None;
    int position = positionIn(kActionNames, actionName);
    return position == 0 ? ItemAction::Other : ItemAction(position);
}

DamageType Item::parseDamageType(std::string_view damageName)
{
    // Unknown names fall back to None and so cannot be told apart from an explicit "none".
    int position = positionIn(kDamageNames, damageName);
    return position == 0 ? DamageType::None : DamageType(position - 1);
}

ItemMod Item::parseMod(std::string_view modName)
{
    for (const auto& [text, value] : kModNames) {
        if (text == modName)
            return value;
    }
    return ItemMod::None;
}

ItemUse Item::parseUse(std::string_view useName)
{
    int position = positionIn(kUseNames, useName);
    return position == 0 ? ItemUse::Other : ItemUse(position);
}

BlockLayer Item::parseLayer(std::string_view layerName)
{
    // An empty or unknown name has position 0 and becomes the enumerator with value 0. The two
    // parsers below work the same way.
    return BlockLayer(positionIn(kLayerNames, layerName));
}

SpecialPlacement Item::parseSpecialPlacement(std::string_view placementName)
{
    return SpecialPlacement(positionIn(kPlacementNames, placementName));
}

ShapeKind Item::parseShapeKind(std::string_view shapeName)
{
    return ShapeKind(positionIn(kShapeNames, shapeName));
}

ax::SpriteFrame* Item::spriteFrameNamed(const std::string& frameName) const
{
    if (gameConfig)
        return gameConfig->getSpriteFrame(frameName);
    return ax::SpriteFrameCache::getInstance()->findFrame(frameName);
}

std::vector<ax::SpriteFrame*> Item::buildFrameList(const std::string& base, uint64_t count, uint64_t repeat) const
{
    // Each factor is capped at 1024 before multiplying, so the product is at most 1048576.
    // Uncapped, two huge numbers from a definition could wrap around to a small one.
    uint64_t wanted = std::min<uint64_t>(count, DefinitionReader::kMaxFrames) *
                      std::min<uint64_t>(repeat, DefinitionReader::kMaxFrames);
    size_t total = size_t(std::min<uint64_t>(wanted, DefinitionReader::kMaxFrames));
    // The budget may grant fewer frames than asked for, which cuts the end of the list.
    if (gameConfig)
        total = gameConfig->takeFrameBudget(total);
    std::vector<ax::SpriteFrame*> frames;
    frames.reserve(total);
    // Every numbered frame fills repeat entries in a row: "glow" with count 2 and repeat 3 gives
    // glow-1 three times, then glow-2 three times. A repeat of 0 asks for no frames, so the
    // division is not reached.
    for (size_t i = 0; i < total; ++i)
        frames.push_back(spriteFrameNamed(fmt::format("{}-{}", base, i / repeat + 1)));
    // Only the first entry falls back to the unnumbered name; other missing frames stay null in
    // the list.
    if (!frames.empty() && !frames[0])
        frames[0] = spriteFrameNamed(base);
    return frames;
}

// The named map of the configuration holds one list of pieces for each table slot, under the keys
// "0", "1" and so on. A missing key leaves its slot empty.
ContinuityTable Item::buildContinuityTable(const std::string& base, const std::string& mapName,
                                           const std::string& prefix, uint64_t animationFrames) const
{
    ContinuityTable table;
    if (!gameConfig)
        return table;
    const ax::ValueMap& pieces = ax_util::getValueMap(gameConfig->getConfiguration(), mapName, DefinitionReader::emptyMap);
    for (size_t k = 0; k < table.size(); ++k) {
        const ax::ValueVector& list = ax_util::getValueVector(pieces, std::to_string(k), DefinitionReader::emptyList);
        for (const ax::Value& element : list) {
            // buildPiece reads element[0] without a check, so empty lists must be dropped here.
            // Skipped elements cost no budget.
            if (element.getType() != ax::Value::Type::VECTOR || element.asValueVector().empty())
                continue;
            // When the budget is used up, the table is returned as far as it was filled, and the
            // later slots stay empty.
            if (gameConfig->takeFrameBudget(1) == 0)
                return table;
            table[k].push_back(buildPiece(element.asValueVector(), base, prefix, animationFrames));
        }
    }
    return table;
}

ContinuityPiece Item::buildPiece(const ax::ValueVector& element, const std::string& base, const std::string& prefix,
                                 uint64_t animationFrames) const
{
    std::string suffix;
    // Text is joined with a dash and nil adds nothing: prefix "borders/", base "stone" and text
    // "a" give "borders/stone-a", while nil gives "borders/stone".
    if (element[0].getType() != ax::Value::Type::NONE)
        suffix = "-" + (element[0].getType() == ax::Value::Type::STRING ? element[0].asString() : std::string());
    std::string pieceName = prefix + base + suffix;
    ContinuityPiece piece;
    piece.frame = spriteFrameNamed(pieceName);
    // Pieces that exist only as numbered frames lack the plain name, so the first of the series is
    // tried.
    if (!piece.frame)
        piece.frame = spriteFrameNamed(pieceName + "-1");
    // A count of 0 marks a still piece. Otherwise the frames are charged to the budget on top of
    // the one already taken for the piece.
    if (animationFrames > 0)
        piece.frames = buildFrameList(pieceName, animationFrames, 1);
    if (element.size() >= 2 && DefinitionReader::isNumber(element[1]))
        piece.rotation = uint16_t(element[1].asUnsigned());
    // The flips are optional trailing elements; the size test must come first so that a short list
    // is not read past its end.
    piece.flipX = element.size() >= 3 && element[2].asBool();
    piece.flipY = element.size() >= 4 && element[3].asBool();
    return piece;
}

// Must cover every frame member the load functions fill, or a reload would leave old frames
// behind. The three single frames carry a reference of their own, even where the same frame also
// stands in a vector, so only they are released and the containers are just cleared.
void Item::releaseSprites()
{
    releaseFrame(spriteFrame);
    releaseFrame(backgroundFrame);
    releaseFrame(maskFrame);
    spriteFrames.clear();
    animationFrames.clear();
    backgroundFrames.clear();
    borderExternalFrames.clear();
    maskFrames.clear();
    spriteContinuity = {};
    animationContinuity = {};
    borderWholeness = {};
    borderContinuity = {};
}

void Item::loadSprites()
{
    // Makes a repeated call possible: the load functions assign only what the definition provides
    // and would overwrite retained pointers without releasing them.
    releaseSprites();
    DefinitionReader reader(config, "item " + name);
    // The order decides who gets frames when the budget runs short: the main sprite draws first
    // and the mask last.
    loadMainSprite(reader);
    loadBackground(reader);
    loadAnimation(reader);
    loadContinuity(reader);
    loadBorders(reader);
    loadMask(reader);
}

void Item::loadMainSprite(const DefinitionReader& reader)
{
    const ax::Value* sprite = reader.find("sprite");
    if (sprite && sprite->getType() == ax::Value::Type::VECTOR) {
        const ax::ValueVector& list = sprite->asValueVector();
        std::string base;
        uint64_t count = 0;
        // An unfit list leaves the item without a main sprite; the item's name is not tried in
        // that case.
        if (!readBaseAndCount(list, base, count))
            return;
        // The optional third element holds each frame for several entries, which slows the
        // sequence without further images.
        uint64_t repeat = list.size() >= 3 ? list[2].asUInt64(1) : 1;
        spriteFrames = buildFrameList(base, count, repeat);
        if (!spriteFrames.empty())
            spriteFrame = retained(spriteFrames.front());
        return;
    }
    // Without a list, "spine_sprite" wins, then the text of "sprite", then the item's own name.
    std::string fallback = sprite && sprite->getType() == ax::Value::Type::STRING ? sprite->asString() : name;
    spriteName = reader.getString("spine_sprite", fallback);
    spriteFrame = retained(spriteFrameNamed(spriteName));
}

void Item::loadBackground(const DefinitionReader& reader)
{
    const ax::Value* background = reader.find("background");
    if (!background)
        return;
    if (background->getType() == ax::Value::Type::VECTOR) {
        std::string base;
        uint64_t count = 0;
        if (readBaseAndCount(background->asValueVector(), base, count))
            backgroundFrames = buildFrameList(base, count, 1);
        // The first entry can be null when its frame was not found; retained accepts that and the
        // member stays null.
        if (!backgroundFrames.empty())
            backgroundFrame = retained(backgroundFrames.front());
        return;
    }
    std::string text;
    if (readText(reader, "background", text))
        backgroundFrame = retained(spriteFrameNamed(text));
}

void Item::loadAnimation(const DefinitionReader& reader)
{
    animationColor = ax_util::color3BFromHexString(reader.getString("sprite_animation_color", ""));
    std::string base;
    uint64_t count = 0;
    if (readBaseAndCount(reader.getList("sprite_animation"), base, count))
        animationFrames = buildFrameList(base, count, 1);
}

void Item::loadContinuity(const DefinitionReader& reader)
{
    std::string continuity = reader.getString("continuity", name);
    ax::SpriteFrame* frame = spriteFrameNamed(continuity);
    // Takes the name of the frame found, not the one asked for, so items that reach the same frame
    // by different names still match in connectsTo.
    continuityName = frame && !frame->getName().empty() ? frame->getName() : continuity;
    std::string base;
    if (readText(reader, "sprite_continuity", base))
        spriteContinuity = buildContinuityTable(base, reader.getString("sprite_continuity_config", "connectors"), "", 0);
    animationContinuityOpacity = reader.getUnsigned("sprite_continuity_animation_opacity", 0);
    uint64_t frames = 0;
    // base is reused from above, but a true result means it has been overwritten.
    if (readBaseAndCount(reader.getList("sprite_continuity_animation"), base, frames))
        animationContinuity = buildContinuityTable(base, "connectors", "", frames);
}

void Item::loadBorders(const DefinitionReader& reader)
{
    std::string base;
    if (readText(reader, "border_wholeness", base))
        borderWholeness = buildContinuityTable(base, "borders", "borders/", 0);
    borderContinuityColor = ax_util::color3BFromHexString(reader.getString("border_continuity_color", ""));
    if (readText(reader, "border_continuity", base))
        borderContinuity = buildContinuityTable(base, "borders", "borders/", 0);
    const ax::Value* external = reader.find("border_continuity_external");
    if (!external)
        return;
    uint64_t count = 0;
    // Any value that is not a list, whatever it says, selects the built-in series
    // "masks/border-external-1" to "-12"; a list names its own base and count.
    if (external->getType() != ax::Value::Type::VECTOR)
        borderExternalFrames = buildFrameList("masks/border-external", 12, 1);
    else if (readBaseAndCount(external->asValueVector(), base, count))
        borderExternalFrames = buildFrameList(base, count, 1);
}

void Item::loadMask(const DefinitionReader& reader)
{
    const ax::Value* mask = reader.find("mask");
    if (!mask)
        return;
    std::string base;
    uint64_t count = 0;
    // The two forms fill different members: a single name sets maskFrame and a list sets only
    // maskFrames. Unlike the background, the list's first frame is not also stored as the single
    // one.
    if (mask->getType() != ax::Value::Type::VECTOR) {
        if (readText(reader, "mask", base))
            maskFrame = retained(spriteFrameNamed(base));
    } else if (readBaseAndCount(mask->asValueVector(), base, count)) {
        maskFrames = buildFrameList(base, count, 1);
    }
}

}
