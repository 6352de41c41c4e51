#pragma once

// Runs one server command of a family on the game manager's live zone, as the frame handler and the
// command runner do: the input's first byte is the message id (inputs of other ids are skipped), the rest
// the msgpack payload, already inflated. A valid command executes, as the game loop runs it, until it is
// done; a configuration command runs on a fresh game manager, so its game section is read. A process
// that validated commands but executed none fails when it ends.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kelvor::fuzz {

class CommandFamily {
public:
    static void run(std::initializer_list<uint8_t> family, const uint8_t* data, size_t size);
};

}
