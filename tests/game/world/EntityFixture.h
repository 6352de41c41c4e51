#pragma once

// Entities of the fixture game on a live zone, drawn from the placeholder assets (the entity sheet and
// the human skeleton "player"), with the zone's fake clock as the entities' clock.

#include <memory>
#include <string>

#include "base/Value.h"
#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"

namespace kelvor {
class Entity;
class EntityConfig;
}

namespace kelvor::test {

class EntityFixture : public ZoneHarness {
protected:
    void SetUp() override;
    void TearDown() override;

    static ax::ValueMap detailsOf(const char* json);
    // Owned by the test's pool; lives as long as the test's definitions.
    EntityConfig* definition(const char* json);
    // The factory's entity for a definition, or null.
    Entity* entityOf(const char* json, const ax::ValueMap& details = {});
    // The fixture kind of the code, through the factory.
    Entity* entityOfCode(int32_t code, const ax::ValueMap& details = {});

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
};

}
