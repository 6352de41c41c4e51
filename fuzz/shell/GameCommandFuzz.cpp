// The whole command path of one frame: the first byte is the message id, the rest the payload, handed to
// the client's frame handler (inflate for compressed commands, decode, validate, queue). The queued
// command's data is then walked as its executor reads it.
#include <cstddef>
#include <cstdint>

#include "shell/commands/GameCommand.h"
#include "shell/GameManager.h"
#include "shell/TcpClient.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/ValueWalker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    kelvor::fuzz::FuzzEnvironment::get();
    if (size < 1 || size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    static auto* client = new kelvor::TcpClient();
    kelvor::GameManager* manager = kelvor::fuzz::FuzzEnvironment::get().gameManager();
    client->handleFrame(data[0], data + 1, uint32_t(size - 1));
    for (kelvor::GameCommand* command : manager->getCommandQueue()) {
        kelvor::fuzz::ValueWalker::walk(command->getData());
        (void)command->isDone();
    }
    manager->releaseCommands();
    return 0;
}
