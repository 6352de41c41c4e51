#pragma once

// The zone harness with the inventory sheet loaded before the configuration, so items have their icons,
// and the heads-up display's hotbar (1 × 10) and accessories (5 × 1 on 4 pages) registered as the
// item windows the player's automatic placement asks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/RecordingDevice.h"
#include "support/ZoneHarness.h"

namespace ax {
class EventListenerCustom;
}

namespace kelvor {
class GameGui;
class InventoryItem;
class Item;
class ItemContainer;
}

namespace kelvor::test {

class InventoryHarness : public ZoneHarness {
protected:
    void SetUp() override;
    void TearDown() override;

    Item* item(const char* name) const;
    // A held entry of the item, as the inventory command leaves it.
    InventoryItem* hold(const char* name, int64_t quantity, int32_t container, int64_t slot);
    std::vector<RecordingMessageSink::Message> moves() const { return sink.withId(14); }
    // Custom events of the names posted while the test runs, in order.
    void recordEvents(std::vector<std::string> names);

    std::unique_ptr<ax::test::RecordingDeviceScope> device;
    GameGui* gui = nullptr;
    ItemContainer* hotbar = nullptr;
    ItemContainer* accessories = nullptr;
    std::vector<std::string> events;
    std::vector<void*> eventData;

private:
    std::vector<ax::EventListenerCustom*> listeners;
};

}
