/*
 * Starts a respawn or a change of zone: each gives sound and screen feedback at once and leaves a
 * scheduled callback behind. The respawn message goes out after a delay, while the teleport
 * message is sent immediately and its callback hands control back if the teleport is still
 * pending.
 */
#include "world/Player.h"

#include "base/Log.h"
#include "gui/GameGui.h"
#include "base/AudioManager.h"
#include "shell/GameManager.h"
#include "base/NodeHelpers.h"
#include "base/GameEvents.h"

namespace kelvor {

namespace {

constexpr uint8_t kTeleportMessage = 24;
constexpr uint8_t kRespawnMessage = 26;

}

void Player::respawn()
{
    // The timestamp doubles as a guard against a second request while one is pending, and it
    // drives fadeForRespawn().
    if (respawnRequestedAt > 0.0)
        return;
    if (health <= 0.0f) {
        std::string message = "Respawning...";
        post(GameEvents::deathMessageDidChange, &message);
    }
    respawnRequestedAt = now();
    if (AudioManager* audio = AudioManager::getInstance())
        audio->playSound("respawn", 1.0f, 0.0f, 1.0f);
    ax_util::scheduleOnce([this](float) { send(kRespawnMessage, {ax::Value(0)}); }, this, kRespawnDelay, "respawn");
}

void Player::teleport(const std::string& zoneId)
{
    if (AudioManager* audio = AudioManager::getInstance()) {
        audio->stopAmbience();
        audio->playSound("teleport", 1.0f, 0.0f, 0.5f);
    }
    teleporting = true;
    // The server ends the link and the next sign-in lands in the new zone.
    changingZone = true;
    if (gameManager)
        gameManager->showOverlay(true);
    ax::logInfo("{}===== Teleporting to zone {} =====\n", zoneId);
    if (GameGui* gui = GameGui::getCurrent())
        gui->deactivateZoneTeleport();
    send(kTeleportMessage, {ax::Value(zoneId)});
    ax_util::scheduleOnce([this](float) { giveUpTeleport(); }, this, kTeleportTimeout, "teleportTimeout");
}

void Player::giveUpTeleport()
{
    // The timeout is not cancelled here, so a teleport that has ended by then must make it do
    // nothing.
    if (!teleporting)
        return;
    ax::logWarn("{}[Player] No zone arrived for the teleport; giving control back\n");
    teleporting = false;
    changingZone = false;
    if (!gameManager)
        return;
    gameManager->hideOverlay();
    gameManager->notify(kAlertNotification, ax::Value(kTeleportFailed));
}

}
