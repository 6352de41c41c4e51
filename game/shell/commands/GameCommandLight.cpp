#include "shell/commands/GameCommandLight.h"

#include <algorithm>

#include "base/Log.h"
#include "world/WorldZone.h"

namespace kelvor {

void GameCommandLight::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}[GameCommandLight] Light heights arriving before the zone are dropped\n");
        return;
    }
    for (const ax::Value& value : data) {
        const ax::ValueVector& entry = value.asValueVector();
        const int64_t first = entry[0].asInt64(0);
        const ax::ValueVector& heights = entry[3].asValueVector();
        // Columns past the zone are ignored by it, so a run never needs to go beyond its width.
        const int64_t count = std::min<int64_t>(int64_t(heights.size()), int64_t(zone->getWidth()) - first);
        for (int64_t i = std::max<int64_t>(0, -first); i < count; ++i)
            zone->setLightHeight(int32_t(first + i), heights[size_t(i)].asInt(0));
    }
}

}
