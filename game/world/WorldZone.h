#pragma once

// The zone the player is in: one node for the whole run, made by the game manager at the first
// configuration command and configured again for every zone entered. Its chunks, blocks and physics
// come with the world; what exists is its life cycle, its renderers and the players in it.

#include <cstdint>
#include <string>

#include "base/Node.h"
#include "base/Value.h"
#include <tsl/robin_map.h>

namespace kelvor {

class GameManager;
class SceneRenderer;
class WorldRenderer;

class WorldZone : public ax::Node {
public:
    enum State : int32_t { INACTIVE = 0, ACTIVE = 1, LEAVING = 2 };

    // In state inactive; it becomes the current zone.
    static WorldZone* create(GameManager* manager);
    // Null before the first configuration command.
    static WorldZone* getCurrent();

    ~WorldZone() override;

    // Creates the scene renderer (a child) and keeps its world renderer.
    void setUp();
    void configure(const ax::ValueMap& configuration);
    void enter();
    // Only while active: the zone stops, hides its renderer and forgets its data.
    void leave();
    // Runs only while active.
    void update(float dt) override;

    // Entities of code 0 are players.
    void addEntity(int32_t id, int32_t code, const std::string& name, const ax::ValueMap& details);
    void removeEntity(int32_t id, bool exitEffect);
    // Players in the zone besides the local one.
    int32_t getOtherPlayerCount() const;

    State getState() const { return state; }
    const std::string& getZoneId() const { return zoneId; }
    WorldRenderer* getWorldRenderer() const { return worldRenderer; }

private:
    explicit WorldZone(GameManager* manager) : manager(manager) {}

    GameManager* manager;
    State state = INACTIVE;
    std::string zoneId;
    std::string zoneName;
    SceneRenderer* sceneRenderer = nullptr;
    WorldRenderer* worldRenderer = nullptr;
    // Entity id to entity code.
    tsl::robin_map<int32_t, int32_t> entities;
};

}
