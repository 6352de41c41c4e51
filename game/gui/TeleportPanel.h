#pragma once

// The teleporter's interface over the world: opened by a used teleporter or the world bubble, in place
// of the rest of the heads-up display, and closed through the display.

#include "base/Node.h"

namespace kelvor {

class TeleportPanel : public ax::Node {
public:
    static TeleportPanel* create();

    // The teleporter block that was used, or null for the world bubble.
    void open(void* teleporter);
    void* getTeleporter() const { return teleporter; }

private:
    TeleportPanel() = default;

    void* teleporter = nullptr;
};

}
