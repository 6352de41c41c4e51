/*
 * Prepares a zone test with a recording graphics device, the sprite sheets and two registered item
 * containers, and gives tests shortcuts to hold items and watch custom events. SetUp puts the
 * device and sheets in place before the base harness starts, and builds the containers afterwards
 * because they need its GUI. TearDown goes the other way and drops the device last.
 */
#include "support/InventoryHarness.h"

#include <gtest/gtest.h>

#include "2d/sprites/SpriteFrameCache.h"
#include "base/Director.h"
#include "base/events/EventCustom.h"
#include "base/events/EventListenerCustom.h"
#include "base/events/EventDispatcher.h"
#include "gui/GameGui.h"
#include "gui/items/ItemContainer.h"
#include "platform/FileUtils.h"
#include "ui/fonts/FontAtlasCache.h"
#include "world/GameConfig.h"
#include "world/InventoryItem.h"
#include "world/Player.h"

namespace kelvor::test {

void InventoryHarness::SetUp()
{
    device = std::make_unique<ax::test::RecordingDeviceScope>();
    ax::Director::getInstance();
    ax::FileUtils::getInstance()->addSearchPath(KELVOR_ASSET_DIR, false);
    ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("inventory+hd2.plist");
    ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("guiv2.plist");
    ZoneHarness::SetUp();
    gui = GameGui::getCurrent();
    // A failure here leaves SetUp early; googletest then skips the test body but still runs
    // TearDown, with both containers null.
    ASSERT_NE(gui, nullptr);
    hotbar = ItemContainer::create(gui, 1, 10);
    hotbar->updateLayout();
    gui->registerContainer(3, hotbar);
    accessories = ItemContainer::create(gui, 5, 1);
    accessories->setPageCount(4);
    accessories->updateLayout();
    gui->registerContainer(4, accessories);
}

void InventoryHarness::TearDown()
{
    // The callbacks hold this fixture's pointer, so they must be gone before the fixture is.
    for (ax::EventListenerCustom* listener : listeners)
        ax::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
    ZoneHarness::TearDown();
    ax::SpriteFrameCache::destroyInstance();
    // Count labels cached their font for the process.
    ax::FontAtlasCache::purgeCachedData();
    device.reset();
}

Item* InventoryHarness::item(const char* name) const
{
    Item* found = config->getItemByName(name);
    // A missing item marks the test as failed but does not stop it, so the caller still receives
    // null.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

InventoryItem* InventoryHarness::hold(const char* name, int64_t quantity, int32_t container, int64_t slot)
{
    InventoryItem* entry = player->setInventoryItem(item(name), quantity, InventoryContainer(container), slot);
    player->applyPendingInventoryChanges();
    return entry;
}

void InventoryHarness::recordEvents(std::vector<std::string> names)
{
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
    for (const std::string& name : names) {
        // The name is captured by copy because names ends with this call. Both vectors grow
        // together, so eventData[i] belongs to events[i]; the pointer is kept as sent, without
        // copying what it points to.
        listeners.push_back(dispatcher->addCustomEventListener(name, [this, name](ax::EventCustom* event) {
            events.push_back(name);
            eventData.push_back(event->getUserData());
        }));
    }
}

}
