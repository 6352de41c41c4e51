/*
 * Wraps the common unpacking of a command with log lines for the payload size and the time taken.
 */
#include "shell/GameCommandConfigure.h"

#include "base/Log.h"
#include "base/Utils.h"

namespace kelvor {

void GameCommandConfigure::unpack(const uint8_t* payload, size_t length)
{
    ax::logInfo("{}Configuration packed size is {}\n", length);
    double start = ax::utils::getTimeInSeconds();
    // The measured time covers decoding and prepare.
    GameCommand::unpack(payload, length);
    ax::logInfo("{}Configuration unpacking took {:.2f}s\n", ax::utils::getTimeInSeconds() - start);
}

void GameCommandConfigure::execute() {}

}
