#pragma once

// The local player: one object for the whole run, made by the game manager at start-up. Only what the
// game shell reads and writes exists yet; movement, mining, skills and the avatar come with the world.

#include <cstdint>
#include <string>
#include <utility>

#include "base/Color.h"
#include "base/Object.h"
#include "base/Value.h"
#include "base/math/Vec2.h"

namespace kelvor {

class ChipmunkShape;
class GameManager;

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

private:
    Player() = default;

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
};

}
