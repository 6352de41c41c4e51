#pragma once

#include <cstdint>
#include <vector>

#include <tsl/robin_map.h>

#include "base/Object.h"

namespace ax {

class Renderer;

// Hands out render queue ids to group commands, reusing released ones newest first.
class GroupCommandManager : public Object {
public:
    explicit GroupCommandManager(Renderer* renderer) : renderer(renderer) {}

    int32_t getGroupID();
    void releaseGroupID(int32_t id);

private:
    Renderer* renderer;
    tsl::robin_map<int32_t, bool> groupMapping;
    std::vector<int32_t> unusedIDs;
};

}
