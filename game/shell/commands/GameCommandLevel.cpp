/*
 * Shows a big alert with the new level; the player object is not touched here.
 */
#include "shell/commands/GameCommandLevel.h"

#include <fmt/format.h>

#include "base/Log.h"
#include "base/ServerInteger.h"
#include "shell/GameManager.h"

namespace kelvor {

namespace {
constexpr uint32_t kBigAlert = 6;
}

void GameCommandLevel::execute()
{
    // The range spans all 64-bit integers, so no level is refused for its size alone; a fraction,
    // for instance, yields no value and no alert.
    const auto level = ServerInteger::read(data[0], INT64_MIN, INT64_MAX);
    if (!level) {
        ax::logWarn("{}[GameCommandLevel] Level {} is no integer\n", ax::clipForLog(data[0].asString()));
        return;
    }
    ax::ValueMap alert;
    alert["t"] = ax::Value("Level Up!");
    alert["t2"] = ax::Value(fmt::format("You are now level {}.", *level));
    GameManager::getInstance()->notify(kBigAlert, ax::Value(std::move(alert)));
}

}
