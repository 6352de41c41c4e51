#pragma once

// One zone of a zone-search answer on the teleport panel: the biome's (or scenario's) icon, its marker,
// name, exploration line, lock and up to nine player figures. It flies into its place and, once
// highlighted under the pointer, teleports the player when touched.

#include <string>

#include "base/Node.h"

namespace kelvor {

struct ZoneSearchResult;

class TeleportIcon : public ax::Node {
public:
    static constexpr size_t kMaxPlayerFigures = 9;

    static TeleportIcon* create(const ZoneSearchResult& entry);

    void flyIn(const ax::Vec2& target);
    void setHighlighted(bool on);
    void activate();

    const std::string& getZoneId() const { return zoneId; }
    bool isMarked() const { return marked; }
    bool needsUnlock() const { return unlock; }
    bool isActive() const { return active; }
    void setActive(bool flag) { active = flag; }
    const ax::Vec2& getTarget() const { return target; }

private:
    TeleportIcon() = default;
    bool initWithEntry(const ZoneSearchResult& entry);
    void addPlayers(int32_t count, int32_t highlightedCount);

    std::string zoneId;
    bool marked = false;
    bool unlock = false;
    bool active = true;
    ax::Vec2 target;
};

}
