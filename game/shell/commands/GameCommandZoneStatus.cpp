#include "shell/commands/GameCommandZoneStatus.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "base/events/EventDispatcher.h"
#include "base/GameEvents.h"
#include "world/WorldZone.h"

namespace kelvor {

namespace {

// Weather values are fractions in ten-thousandths.
constexpr double kWeatherScale = 10000.0;

bool isFiniteNumber(const ax::Value& value)
{
    switch (value.getType()) {
    case ax::Value::Type::INTEGER:
    case ax::Value::Type::UNSIGNED:
    case ax::Value::Type::INT64:
    case ax::Value::Type::UINT64:
        return true;
    case ax::Value::Type::FLOAT:
    case ax::Value::Type::DOUBLE:
        return std::isfinite(value.asDouble());
    default:
        return false;
    }
}

// The zone eases toward the values it reads frame after frame, so one that is no finite number would stay
// in them for good; each is kept within the fraction it stands for.
bool checkWeather(ax::ValueVector& weather)
{
    constexpr size_t kReadEntries[] = {0, 3, 4, 5};
    for (size_t index : kReadEntries)
        if (index < weather.size() && !isFiniteNumber(weather[index]))
            return false;
    for (size_t index : kReadEntries)
        if (index < weather.size())
            weather[index] = ax::Value(std::clamp(weather[index].asDouble(), 0.0, kWeatherScale));
    return true;
}

}

void GameCommandZoneStatus::execute()
{
    WorldZone* zone = WorldZone::getCurrent();
    if (!zone) {
        ax::logWarn("{}[GameCommandZoneStatus] Zone is nullptr!\n");
        return;
    }
    ax::ValueMap& status = data[0].asValueMap();
    auto weather = status.find("w");
    if (weather != status.end() && weather->second.getType() == ax::Value::Type::VECTOR &&
        !checkWeather(weather.value().asValueVector())) {
        ax::logWarn("{}[GameCommandZoneStatus] Ignoring weather with a value that is no finite number\n");
        status.erase(weather);
    }
    zone->updateStatus(status);
    zone->getEventDispatcher()->dispatchCustomEvent(GameEvents::zoneStatusDidChange);
}

}
