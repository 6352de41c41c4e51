#pragma once

namespace ax {

// Nodes that can be started and stopped like a player; a further base after Node.
class PlayableProtocol {
public:
    virtual ~PlayableProtocol() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

}
