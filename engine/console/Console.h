#pragma once

namespace ax {

// The debug console and its command table; owned by the director. Commands are not built yet.
class Console {
public:
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
};

}
