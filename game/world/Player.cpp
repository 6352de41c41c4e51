#include "world/Player.h"

#include "shell/ValueHelpers.h"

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
    if (current == this)
        current = nullptr;
}

void Player::configure(const ax::ValueMap& settings)
{
    readAdminFlag(settings);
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
