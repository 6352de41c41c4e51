/*
 * Keeps the zone's set of entities in step with the physics space, the render layers and the
 * player map, and answers Chipmunk's contact callbacks for the player and for debris. An entity
 * enters through addEntity, which gives each container that holds it a reference of its own. It
 * leaves through removeEntity when tracked, or dropOldestUntracked when not, and both take it out
 * of the space and its parent before the last of those references goes. The rest applies status
 * data, explored flags, the bookmark and block info to the zone's state.
 */
#include "world/WorldZone.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/Log.h"
#include "base/ValueHelpers.h"
#include "base/events/EventDispatcher.h"
#include "render/Debris.h"
#include "render/WorldRenderer.h"
#include "shell/GameManager.h"
#include "world/BaseBlock.h"
#include "world/Entity.h"
#include "world/MetaBlock.h"
#include "world/Player.h"
#include "world/physics/ChipmunkShape.h"
#include "world/physics/ChipmunkSpace.h"
#include "world/physics/Physical.h"

namespace kelvor {

namespace {

constexpr int32_t kPlayerCode = 0;
constexpr uint8_t kBookmarkMessage = 62;
constexpr uint32_t kAlertNotification = 1;

}

void WorldZone::debrisContact(cpArbiter* arbiter, ChipmunkSpace*)
{
    cpShape* mine = nullptr;
    cpShape* other = nullptr;
    cpArbiterGetShapes(arbiter, &mine, &other);
    const ChipmunkShape* shape = ChipmunkShape::fromShape(mine);
    auto* debris = shape ? dynamic_cast<Debris*>(shape->getOwner()) : nullptr;
    // Point 0 exists only when the arbiter reports at least one contact, so the count is checked
    // before it is read.
    if (!debris || cpArbiterGetCount(arbiter) < 1)
        return;
    const cpVect point = cpArbiterGetPointB(arbiter, 0);
    debris->collide(ax::Vec2(float(point.x), float(point.y)));
}

// A known id is updated in place: its code is not compared, no event goes out and no block entity
// turns. Null comes back when the bound refuses a new entity or when none can be created for the
// code.
Entity* WorldZone::addEntity(int32_t id, int32_t code, const std::string& name, const ax::ValueMap& details)
{
    if (Entity* known = getEntity(id)) {
        known->setName(name);
        known->applyDetails(details);
        return known;
    }
    // Known ids have returned above, so a full zone still takes their updates. A true "*" entry
    // lets a new entity past the bound. The warning is logged once and then held back by its flag.
    if (entities.size() >= kMaxEntities && !ax_util::getBool(details, "*", false)) {
        if (!warnedEntityBound)
            ax::logWarn("{}[WorldZone] The zone keeps at most {} entities; entity {} is left out\n", kMaxEntities, id);
        warnedEntityBound = true;
        return nullptr;
    }
    // Runs before creation, so the details can only name entities that were tracked already, and
    // after the bound, so a refused entity turns nothing.
    turnBlockEntity(details);
    // The world renderer puts the entity into its layer, which also holds untracked ones.
    Entity* entity = worldRenderer ? worldRenderer->createEntity(code, name, details)
                                   : Entity::createForCode(code, name, details);
    if (!entity)
        return nullptr;
    // The id has to be set before the entity is stored, because dropOldestUntracked later finds
    // its player entry by it.
    entity->setEntityId(id);
    if (code == kPlayerCode) {
        // Only an untracked player of the same id can be there already.
        entity->retain();
        releaseAndErase(players, id);
        players[id] = entity;
        // The entity is not yet in `entities` or the space here, so a listener that calls
        // getEntity with this id gets null and should use the pointer it is handed.
        getEventDispatcher()->dispatchCustomEvent("playerDidEnter", entity);
    }
    if (!entity->isUntracked()) {
        entity->retain();
        entities[id] = entity;
    }
    // Untracked entities collide too; only the world's layers hold them.
    if (space && entity->getPhysical())
        space->add(entity->getPhysical());
    if (entity->isUntracked())
        keepUntracked(entity);
    return entity;
}

// No message can move or remove an untracked entity, so the oldest ones go when too many pile up.
void WorldZone::keepUntracked(Entity* entity)
{
    entity->retain();
    untrackedEntities.push_back(entity);
    // The newcomer stands at the back, so it is older entities that make room for it.
    while (untrackedEntities.size() > kMaxUntracked)
        dropOldestUntracked();
}

// The deque must not be empty, as front() has no defined result then; both callers check the size
// first.
void WorldZone::dropOldestUntracked()
{
    Entity* oldest = untrackedEntities.front();
    untrackedEntities.pop_front();
    const auto player = players.find(oldest->getEntityId());
    // The id alone is not enough: a later player may have taken the same one, and its entry must
    // stay. Only an entry that points at this very entity is erased.
    if (player != players.end() && player->second == oldest) {
        players.erase(player);
        getEventDispatcher()->dispatchCustomEvent("playerDidExit", oldest);
        // Gives back the player map's reference. The deque's own still holds the entity until the
        // end of the method.
        oldest->release();
    }
    if (space && oldest->getPhysical())
        space->remove(oldest->getPhysical());
    oldest->removeFromParent();
    oldest->release();
}

// Gives up only the deque's references. Unlike dropOldestUntracked it leaves the player map, the
// space and the layers alone, and the swap lets code run by a release see an empty deque.
void WorldZone::releaseUntracked()
{
    std::deque<Entity*> released;
    released.swap(untrackedEntities);
    for (Entity* entity : released)
        entity->release();
}

// Meta blocks are keyed by the last zone's width, and its entities stand in its space and layers; none of
// them belongs to the zone configured next, also when it comes while this one runs.
void WorldZone::dropZoneContents()
{
    releaseMetaBlocks();
    // removeEntity erases from `entities`, which would break a loop over the map itself, so the
    // ids are copied first.
    std::vector<int32_t> ids;
    ids.reserve(entities.size());
    for (const auto& [id, entity] : entities)
        ids.push_back(id);
    for (int32_t id : ids)
        removeEntity(id, false);
    while (!untrackedEntities.empty())
        dropOldestUntracked();
}

// Gives null for a missing key, a value that is no integer, a number outside the 32-bit range and
// an id that is not tracked, so callers need a single null check.
Entity* WorldZone::trackedEntityNamedBy(const ax::ValueMap& details, const char* key) const
{
    const auto found = details.find(key);
    if (found == details.end())
        return nullptr;
    const ax::Value& value = found->second;
    // Integers of every width share the low type bits.
    if ((uint32_t(value.getType()) & 0xffffu) != uint32_t(ax::Value::Type::INTEGER))
        return nullptr;
    // Turned into a signed 64-bit number, 2^64 - 1 would become -1 and pass the range check below,
    // so large unsigned values are refused beforehand.
    if (value.getType() == ax::Value::Type::UINT64 && value.asUInt64() > uint64_t(INT32_MAX))
        return nullptr;
    const int64_t id = value.asInt64();
    if (id < INT32_MIN || id > INT32_MAX)
        return nullptr;
    return getEntity(int32_t(id));
}

void WorldZone::turnBlockEntity(const ax::ValueMap& details)
{
    // A new entity may name a block entity ("<") that turns to face another entity (">").
    Entity* turning = trackedEntityNamedBy(details, "<");
    if (!turning || !turning->isBlock())
        return;
    Entity* facing = trackedEntityNamedBy(details, ">");
    // An entity facing itself would give atan2(0, 0), which is 0, and would be turned to 0 degrees
    // for no reason.
    if (!facing || facing == turning)
        return;
    const ax::Vec2 from = turning->getPosition();
    const ax::Vec2 to = facing->getPosition();
    // atan2 counts counterclockwise in radians; the factor makes degrees and the minus makes them
    // clockwise. A target 10 to the right and 10 up gives -45.
    const float degrees = -std::atan2(to.y - from.y, to.x - from.x) * 57.29578f;
    if (std::isfinite(degrees))
        turning->setTargetRotation(degrees);
}

Entity* WorldZone::getEntity(int32_t id) const
{
    auto found = entities.find(id);
    return found == entities.end() ? nullptr : found->second;
}

void WorldZone::removeEntity(int32_t id, bool exitEffect)
{
    auto found = entities.find(id);
    if (found == entities.end())
        return;
    // The map's reference keeps the entity alive through the effects, the event and its removal.
    Entity* entity = found->second;
    entities.erase(found);
    // The entity can no longer be found by id at this point, but it still has its parent and its
    // place in the space while the effects start.
    if (exitEffect)
        entity->playDeathEffects();
    // A player whose kind is no avatar class still leaves the player map, or the count would keep it.
    const bool wasPlayer = releaseAndErase(players, id);
    if (entity->isAvatar() || wasPlayer)
        getEventDispatcher()->dispatchCustomEvent("playerDidExit", entity);
    if (space && entity->getPhysical())
        space->remove(entity->getPhysical());
    entity->removeFromParent();
    entity->release();
}

int32_t WorldZone::getOtherPlayerCount() const
{
    const Player* player = Player::getCurrent();
    const bool holdsLocal = player && players.count(player->getEntityId()) != 0;
    // The local player is subtracted only if the map holds its id: five entries give 4 with it and
    // 5 without it.
    return int32_t(players.size()) - (holdsLocal ? 1 : 0);
}

void WorldZone::releaseAll(tsl::robin_map<int32_t, Entity*>& map)
{
    // Emptied first: a released entity's exit must not find itself in the map.
    tsl::robin_map<int32_t, Entity*> released;
    released.swap(map);
    for (auto& [id, entity] : released)
        entity->release();
}

// Tells whether the id was held. The pointer is copied and the entry erased before the release, so
// nothing run by the release can reach the entity through the map.
bool WorldZone::releaseAndErase(tsl::robin_map<int32_t, Entity*>& map, int32_t id)
{
    const auto found = map.find(id);
    if (found == map.end())
        return false;
    Entity* entity = found->second;
    map.erase(found);
    entity->release();
    return true;
}

// A false result from a begin callback makes Chipmunk ignore the collision until the shapes part.
// That happens here for entities that are no blocks: they are touched but do not stop the player.
bool WorldZone::playerContactBegin(cpArbiter* arbiter, ChipmunkSpace*)
{
    CP_ARBITER_GET_SHAPES(arbiter, mine, other);
    // Shapes without friction change no counter. playerContactSeparate makes the same test, and
    // the two must stay alike or the counters drift.
    if (cpShapeGetFriction(other) == 0.0)
        return true;
    Player* player = Player::getCurrent();
    if (!player || !player->hasAvatar())
        return true;
    const ChipmunkShape* otherShape = ChipmunkShape::fromShape(other);
    ax::Object* owner = otherShape ? otherShape->getOwner() : nullptr;
    if (auto* entity = dynamic_cast<Entity*>(owner)) {
        player->touchEntity(entity);
        return entity->isBlock();
    }
    const ChipmunkShape* shape = ChipmunkShape::fromShape(mine);
    if (shape && shape == player->getFootShape()) {
        // A count is kept rather than a flag because the foot can rest on two shapes at once:
        // after leaving one of them the count is 1 and the player still has ground.
        player->setGroundContacts(player->getGroundContacts() + 1);
        if (auto* block = dynamic_cast<BaseBlock*>(owner))
            player->standOnBlock(block);
    } else if (shape && shape == player->getHeadShape()) {
        player->setHeadContacts(player->getHeadContacts() + 1);
    }
    return true;
}

void WorldZone::playerContactSeparate(cpArbiter* arbiter, ChipmunkSpace*)
{
    CP_ARBITER_GET_SHAPES(arbiter, mine, other);
    if (cpShapeGetFriction(other) == 0.0)
        return;
    Player* player = Player::getCurrent();
    if (!player || !player->hasAvatar())
        return;
    const ChipmunkShape* otherShape = ChipmunkShape::fromShape(other);
    // playerContactBegin returns before counting for entities, so there is nothing to take back
    // for them.
    if (otherShape && dynamic_cast<Entity*>(otherShape->getOwner()))
        return;
    const ChipmunkShape* shape = ChipmunkShape::fromShape(mine);
    if (shape && shape == player->getFootShape())
        player->setGroundContacts(player->getGroundContacts() - 1);
    else if (shape && shape == player->getHeadShape())
        player->setHeadContacts(player->getHeadContacts() - 1);
}

void WorldZone::updateStatus(const ax::ValueMap& status)
{
    // Keys that are absent or hold another type leave the old state as it is. The "w" list is
    // stored whole and read by position in updateWeather.
    for (const auto& [key, value] : status) {
        if (key == "w" && value.getType() == ax::Value::Type::VECTOR) {
            weather = value.asValueVector();
        } else if (key == "machines" && value.getType() == ax::Value::Type::MAP) {
            machines.clear();
            for (const auto& [name, list] : value.asValueMap()) {
                // The status is const, so a copy is sorted. Entries compare as numbers, so 12, 3,
                // 7 become 3, 7, 12; a value that is no list is stored unchanged.
                ax::Value sorted = list;
                if (sorted.getType() == ax::Value::Type::VECTOR) {
                    ax::ValueVector& entries = sorted.asValueVector();
                    std::sort(entries.begin(), entries.end(),
                        [](const ax::Value& a, const ax::Value& b) { return a.asInt64() < b.asInt64(); });
                }
                machines.emplace(name, std::move(sorted));
            }
        }
    }
}

void WorldZone::setChunkExplored(int32_t index, bool flag)
{
    // Setting a flag to what it already is does nothing, which keeps exploredCount equal to the
    // number of set flags and sends the event only on a real change.
    if (index < 0 || index >= int32_t(explored.size()) || bool(explored[size_t(index)]) == flag)
        return;
    explored[size_t(index)] = flag ? 1 : 0;
    exploredCount += flag ? 1 : -1;
    if (flag)
        getEventDispatcher()->dispatchCustomEvent("playerDidExploreChunk", &index);
}

bool WorldZone::isChunkExplored(int32_t index) const
{
    return index >= 0 && index < int32_t(explored.size()) && explored[size_t(index)] != 0;
}

void WorldZone::toggleBookmark()
{
    // Flipped before sending, so the message carries the resulting state.
    bookmarked = !bookmarked;
    send(kBookmarkMessage, ax::ValueVector{ax::Value("zone"), ax::Value(zoneId), ax::Value(bookmarked)});
}

void WorldZone::showBlockInfo(BaseBlock* block)
{
    if (!block)
        return;
    std::string text = block->toString();
    if (const MetaBlock* meta = getMetaBlock(block->getX(), block->getY()))
        text += fmt::format("\n[Meta] Player: {}, Data: {}", meta->getOwner(),
            ax::Value(meta->getData()).getDescription());
    if (manager)
        manager->notify(kAlertNotification, ax::Value(std::move(text)));
}

}
