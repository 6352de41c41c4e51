#include "shell/commands/GameCommandLevel.h"

#include <fmt/format.h>

#include "shell/GameManager.h"

namespace kelvor {

namespace {
constexpr uint32_t kBigAlert = 6;
}

void GameCommandLevel::execute()
{
    ax::ValueMap alert;
    alert["t"] = ax::Value("Level Up!");
    alert["t2"] = ax::Value(fmt::format("You are now level {}.", data[0].asInt(0)));
    GameManager::getInstance()->notify(kBigAlert, ax::Value(std::move(alert)));
}

}
