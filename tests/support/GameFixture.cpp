/*
 * Loads the shared JSON game section from the source tree as a value map.
 */
#include "support/GameFixture.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/JsonValues.h"

namespace kelvor::test {

std::string gameFixturePath()
{
    return std::string(KELVOR_TEST_SUPPORT_DIR) + "/../fixtures/game/game.json";
}

ax::ValueMap loadGameFixture()
{
    std::ifstream file(gameFixturePath());
    std::stringstream text;
    text << file.rdbuf();
    ax::Value section;
    bool parsed = parseJsonValue(text.str(), section);
    EXPECT_TRUE(parsed && section.getType() == ax::Value::Type::MAP) << gameFixturePath();
    // EXPECT records the failure but does not stop, so the condition is tested again and the
    // caller gets an empty map.
    if (!parsed || section.getType() != ax::Value::Type::MAP)
        return {};
    return section.asValueMap();
}

}
