#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Node.h"

namespace ax {

class Camera;
class Event;
class MenuItem;
class Touch;

// A full-screen node centred in the window that holds menu items and turns single touches into
// activations: the item under a press is highlighted while the touch stays on it and activated when
// the touch ends on it. A touch that misses every item is not claimed. Main thread only.
class Menu : public Node {
public:
    enum class State : int32_t { WAITING = 0, TRACKING_TOUCH = 1 };

    static Menu* create();
    // Items get local z-orders 0, 1, 2, … in the order given.
    static Menu* createWithItems(const std::vector<MenuItem*>& items);

    std::string getDescription() const override;
    bool init() override { return initWithArray({}); }
    bool initWithArray(const std::vector<MenuItem*>& items);

    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onExit() override;

    // One column centred on the menu's origin, the first child on top, neighbours padding apart.
    void alignItemsVerticallyWithPadding(float padding);

    virtual bool isEnabled() const { return enabled; }
    virtual void setEnabled(bool value) { enabled = value; }
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    // The first visible, enabled item (in child order) under the touch as the camera sees it.
    virtual MenuItem* getItemForTouch(Touch* touch, Camera* camera);

    State getState() const { return state; }
    MenuItem* getSelectedItem() const { return selectedItem; }

protected:
    Menu() = default;

private:
    bool enabled = false;
    State state = State::WAITING;
    // Not retained: the menu forgets it before it is removed.
    MenuItem* selectedItem = nullptr;
    Camera* selectedWithCamera = nullptr;
};

}
