// The details the server sends with an entity's status and changes, as the msgpack value they arrive in:
// given to a new entity of every class (framed, animated with slots, a player's avatar on the human rig,
// a ghost) and then as a change to each, followed by a frame of the entity's own work.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "base/Scene.h"
#include "shell/wire/MsgpackReader.h"
#include "support/FuzzEnvironment.h"
#include "support/JsonValues.h"
#include "world/Entity.h"
#include "world/EntityAnimatedHuman.h"
#include "world/GameConfig.h"

namespace {

// A rig with the slots the details and the appearance address, its atlas page left missing.
constexpr std::string_view kSkeleton = R"({"skeleton": {"spine": "4.2.19"},
  "bones": [{"name": "root"}, {"name": "arm-upper-f", "parent": "root"}, {"name": "arm-lower-f", "parent": "arm-upper-f"},
    {"name": "hand-f", "parent": "arm-lower-f"}, {"name": "tool", "parent": "hand-f"}],
  "slots": [{"name": "character-head", "bone": "root", "attachment": "head"}, {"name": "character-eye", "bone": "root"},
    {"name": "character-hair", "bone": "root"}, {"name": "character-torso", "bone": "root"},
    {"name": "character-hand", "bone": "hand-f"}, {"name": "tool", "bone": "tool"}, {"name": "tool-glow", "bone": "tool"}],
  "skins": [{"name": "default", "attachments": {"character-head": {"head": {"path": "r", "width": 10, "height": 10}},
    "character-hair": {"hair/short": {"path": "r", "width": 10, "height": 4}},
    "character-torso": {"clothing/shirt": {"path": "r", "width": 10, "height": 20}},
    "tool": {"tools/pickaxe": {"path": "r", "width": 10, "height": 2}}}}],
  "animations": {"idle": {}, "death-fall-back": {}}})";
// One region, r, covers the whole 16 × 16 page; the path of each attachment in the skeleton above
// names it.
constexpr std::string_view kAtlas = "missing-page.png\nsize: 16, 16\nr\n  bounds: 0, 0, 16, 16\n";

// Entity codes run from 0 to 3, and three of the four name the rig "player". Item names such as
// hair/short and tools/pickaxe repeat the skin's attachment names, so the two texts have to change
// together.
constexpr std::string_view kSection = R"({"items": {"air": {"code": 0, "visible": false},
    "hair/short": {"code": 1}, "clothing/shirt": {"code": 2, "hand": "glove"}, "bottoms/dress": {"code": 3, "type": "dress"},
    "exo/plate": {"code": 4, "glow": 0.5}, "tools/pickaxe": {"code": 5, "action": "mine"}},
  "entities": {"avatar": {"code": 0, "class": "avatar", "spine": "player", "animations": [{"name": "idle"}]},
    "ghost": {"code": 1, "class": "ghost", "spine": "player"},
    "thing": {"code": 2, "sprites": [["body", "missing-frame"]]},
    "machine": {"code": 3, "spine": "player", "slots": ["character-hair", "tool"], "attachments": ["hair/short", "tools/pickaxe"],
      "animations": [{"name": "idle", "after": "idle"}], "sound": ["s"]}}})";

// Runs its setup once, on the first call, and returns the same configuration afterwards. The
// retain is never paired with a release, so the object outlives the pool clearing that ends each
// input.
kelvor::GameConfig* gameConfig()
{
    static kelvor::GameConfig* config = [] {
        kelvor::fuzz::FuzzEnvironment& environment = kelvor::fuzz::FuzzEnvironment::get();
        environment.gameManager();
        // The base name has to match the "spine": "player" entries of kSection. Both rig files are
        // in place before the configuration or any entity is made.
        environment.writeFile("player.json", reinterpret_cast<const uint8_t*>(kSkeleton.data()), kSkeleton.size());
        environment.writeFile("characters-animated+hd2.atlas", reinterpret_cast<const uint8_t*>(kAtlas.data()),
            kAtlas.size());
        ax::Value section;
        kelvor::test::parseJsonValue(kSection, section);
        kelvor::GameConfig* made = kelvor::GameConfig::create(section.asValueMap());
        made->retain();
        return made;
    }();
    return config;
}

// Takes one entity through creation, a change, a frame and death. The same map serves as the
// initial details and as the change, and being const it reaches the next code unaltered.
void exercise(int32_t code, const ax::ValueMap& details, ax::Scene* stage)
{
    kelvor::Entity* entity = kelvor::Entity::createForCode(code, "name", details);
    // A code that yields no entity ends only this pass; the caller goes on with the next one.
    if (!entity)
        return;
    // The stage is already running, so adding the entity also enters it, as in a live scene.
    stage->addChild(entity);
    entity->applyDetails(details);
    entity->spawnAt(ax::Vec2(100, -100));
    entity->playAnimation(0);
    entity->setFlipped(true);
    entity->update(1.0f / 60.0f);
    entity->updatePosition(1.0f / 60.0f, true);
    // The cast gives null for an entity not built on the animated human, which then skips the arm
    // and tint steps.
    if (auto* human = dynamic_cast<kelvor::EntityAnimatedHuman*>(entity)) {
        // Code 5 is tools/pickaxe, whose action is "mine". It is put in the hand before the use
        // and the arm update, so that both run with an item held.
        human->setHeldItem(gameConfig()->getItem(5));
        human->useAt(ax::Vec2(0, 0));
        human->updateArm(1.0f / 60.0f);
        human->flashDamage(6);
        human->updateTint(1.0f / 60.0f);
    }
    entity->setAlive(false);
    kelvor::fuzz::FuzzEnvironment::keep(entity->getDetails().size() + entity->getEntityName().size());
    // Has to stay last: it drops the stage's reference to the entity, and leaves the stage empty
    // for the next code.
    entity->removeFromParent();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Called for its setup alone, ahead of the size check, so even a first input that is turned
    // away leaves the configuration ready.
    gameConfig();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    ax::Value value;
    try {
        kelvor::msgpack::Reader reader(data, size);
        value = kelvor::msgpack::unpackValue(reader);
    } catch (const kelvor::msgpack::ParseException&) {
        return 0;
    }
    // Details are a map of names to values; a well-formed number, string or array at the top level
    // ends the input here.
    if (value.getType() != ax::Value::Type::MAP)
        return 0;
    // One scene serves all inputs. onEnter is called by hand to mark it as running, without which
    // children added to it would not be entered.
    static ax::Scene* stage = [] {
        ax::Scene* made = ax::Scene::create();
        made->retain();
        made->onEnter();
        return made;
    }();
    // Codes 0 to 3 are the entities of kSection; 4 is defined nowhere in it and tries the unknown
    // code.
    for (int32_t code = 0; code <= 4; ++code)
        exercise(code, value.asValueMap(), stage);
    // Frees what the passes left in the autorelease pool, so that memory does not pile up from
    // input to input. The configuration and the stage stay through their own retains.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
