#pragma once

// Server commands run on the game manager of the test executable, with the fixture game configuration
// as the current one: a payload is packed, unpacked, validated and executed as the frame handler and
// the command runner do.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Value.h"
#include "support/LogCapture.h"

namespace ax {
class EventListenerCustom;
}

namespace kelvor {
class GameCommand;
class GameConfig;
class GameManager;
class Player;
class WorldZone;
}

namespace kelvor::test {

class CommandFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A validated command of the id, owned by the caller; fails the test when the payload is refused.
    GameCommand* decode(int messageId, const ax::ValueVector& payload);
    // Decodes and executes once; true when the command is done.
    bool run(int messageId, const ax::ValueVector& payload);
    // Custom events of the names posted while it lives, in order.
    void recordEvents(std::vector<std::string> names);
    // A 64 × 64 zone of 32 × 32 chunks, configured and left inactive.
    void configureZone();
    void enterZone();
    void leaveZone();

    ax::test::LogCapture capture;
    GameManager* manager = nullptr;
    GameConfig* config = nullptr;
    Player* player = nullptr;
    WorldZone* zone = nullptr;
    std::vector<std::string> events;

private:
    std::vector<ax::EventListenerCustom*> listeners;
};

ax::Value array(ax::ValueVector values);
ax::Value map(ax::ValueMap values);

}
