#include "world/Player.h"

#include <algorithm>

#include "shell/ValueHelpers.h"
#include "world/WorldZone.h"
#include "world/physics/ChipmunkShape.h"

namespace kelvor {

namespace {
Player* current = nullptr;
}

Player* Player::create(GameManager*)
{
    auto* player = new Player();
    player->autorelease();
    current = player;
    return player;
}

Player* Player::getCurrent()
{
    return current;
}

Player::~Player()
{
    setAvatarShapes(nullptr, nullptr);
    if (current == this)
        current = nullptr;
}

ax::Vec2 Player::getBlockUnderBody() const
{
    return WorldZone::pointToBlock(position + ax::Vec2(0.0f, 16.0f));
}

void Player::setAvatarShapes(ChipmunkShape* foot, ChipmunkShape* head)
{
    if (foot)
        foot->retain();
    if (head)
        head->retain();
    if (footShape)
        footShape->release();
    if (headShape)
        headShape->release();
    footShape = foot;
    headShape = head;
    groundContacts = 0;
    headContacts = 0;
}

void Player::setGroundContacts(int32_t count)
{
    groundContacts = std::max(count, 0);
}

void Player::setHeadContacts(int32_t count)
{
    headContacts = std::max(count, 0);
}

void Player::configure(const ax::ValueMap& settings)
{
    readAdminFlag(settings);
    playerId = ax_util::getString(settings, "id", "");
    // Configured for the zone it moved to: a later lost connection returns to the menu again.
    changingZone = false;
}

void Player::readAdminFlag(const ax::ValueMap& settings)
{
    admin = ax_util::getBool(settings, "admin", false);
}

void Player::reset()
{
    floatingText.clear();
}

// The avatar that shows the text and its timing come with the world; the latest text is what it shows.
void Player::showFloatingText(const std::string& text, const ax::Color3B& color, bool, bool)
{
    floatingText = text;
    floatingTextColor = color;
}

}
