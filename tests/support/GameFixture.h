#pragma once

#include <string>

#include "base/Value.h"

namespace kelvor::test {

// The fixture game section that the tests and the fake game server share (tests/fixtures/game/game.json);
// fails the calling test when it cannot be read.
ax::ValueMap loadGameFixture();
std::string gameFixturePath();

}
