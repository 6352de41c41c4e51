#include "shell/commands/GameCommandEffect.h"

#include <algorithm>

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "render/WorldRenderer.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {
constexpr float kBlockSize = 80.0f;
// Each count is one burst of the effect's emitter; a hostile count must not freeze the client.
constexpr int64_t kMaxEffectCount = 100;
}

void GameCommandEffect::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    WorldRenderer* renderer = zone ? zone->getWorldRenderer() : nullptr;
    if (!renderer) {
        ax::logWarn("{}[GameCommandEffect] Effect arriving before the zone\n");
        return;
    }
    // Hundredths of a block, y pointing down.
    ax::Vec2 point(data[0].asFloat(0.0f) / 100.0f * kBlockSize, -data[1].asFloat(0.0f) / 100.0f * kBlockSize);
    std::string name = data[2].asString();
    if (name != "emote") {
        const auto count = ServerInteger::read(data[3], INT64_MIN, INT64_MAX);
        renderer->playEffect(name, std::clamp<int64_t>(count.value_or(0), 0, kMaxEffectCount), point);
        return;
    }
    if (data[3].getType() == ax::Value::Type::STRING)
        renderer->showFloatingText(data[3].asString(), point, ax::Color3B::WHITE, false);
}

}
