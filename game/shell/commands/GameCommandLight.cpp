#include "shell/commands/GameCommandLight.h"

#include <algorithm>

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "world/WorldZone.h"

namespace kelvor {

void GameCommandLight::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}[GameCommandLight] Light heights arriving before the zone are dropped\n");
        return;
    }
    size_t refused = 0;
    for (const ax::Value& value : data) {
        const ax::ValueVector& entry = value.asValueVector();
        const auto first = ServerInteger::readAs<int32_t>(entry[0]);
        if (!first) {
            ++refused;
            continue;
        }
        const ax::ValueVector& heights = entry[3].asValueVector();
        // Columns past the zone are ignored by it, so a run never needs to go beyond its width.
        const int64_t count = std::min<int64_t>(int64_t(heights.size()), int64_t(zone->getWidth()) - *first);
        for (int64_t i = std::max<int64_t>(0, -int64_t(*first)); i < count; ++i) {
            // A row past 16 bits lies outside every zone; that column keeps its height.
            if (const auto row = ServerInteger::readAs<int16_t>(heights[size_t(i)]))
                zone->setLightHeight(int32_t(*first + i), *row);
            else
                ++refused;
        }
    }
    if (refused != 0)
        ax::logWarn("{}[GameCommandLight] Skipping {} light heights out of range\n", refused);
}

}
