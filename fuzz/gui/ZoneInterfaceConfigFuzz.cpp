// The parts of the game section the zone's interface reads, as JSON: the map's ground bands of a biome
// ("biomes" → first biome → "map.ground") and the teleport panel's tree of zone groups ("zone search v2"),
// opened and browsed through every folder the way a player clicks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "gui/windows/GameMap.h"
#include "gui/SpriteButton.h"
#include "gui/windows/TeleportPanel.h"
#include "base/ValueHelpers.h"
#include "support/FuzzEnvironment.h"
#include "support/JsonValues.h"
#include "world/GameConfig.h"

namespace {

// Clicks the first button that is not Exit, again and again, so folders open into their entries.
size_t browse(kelvor::TeleportPanel* panel)
{
    size_t clicks = 0;
    for (int32_t round = 0; round < 40; ++round) {
        kelvor::SpriteButton* next = nullptr;
        for (ax::Node* child : panel->getButtons()->getChildren())
            if (auto* button = dynamic_cast<kelvor::SpriteButton*>(child); button && child->getName() != "Exit") {
                next = button;
                if (round % 3 == 0)
                    break;
            }
        if (!next || !next->onClick)
            break;
        next->onClick();
        ++clicks;
    }
    return clicks + panel->getButtons()->getChildrenCount();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::FuzzEnvironment& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static bool ready = [&environment] {
        environment.gameManager();
        return true;
    }();
    (void)ready;
    ax::Value section;
    if (!kelvor::test::parseJsonValue(std::string_view(reinterpret_cast<const char*>(data), size), section) ||
        section.getType() != ax::Value::Type::MAP)
        return 0;
    static const ax::ValueMap none;
    const ax::ValueMap& biomes = kelvor::ax_util::getValueMap(section.asValueMap(), "biomes", none);
    size_t digest = 0;
    if (!biomes.empty() && biomes.begin()->second.getType() == ax::Value::Type::MAP)
        digest += kelvor::GameMap::groundBandsOf(biomes.begin()->second.asValueMap()).size();
    kelvor::GameConfig* config = kelvor::GameConfig::create(section.asValueMap());
    if (config) {
        config->retain();
        if (kelvor::TeleportPanel* panel = kelvor::TeleportPanel::create()) {
            panel->retain();
            panel->open(nullptr);
            digest += browse(panel);
            panel->release();
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        config->release();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    kelvor::fuzz::FuzzEnvironment::keep(digest);
    return 0;
}
