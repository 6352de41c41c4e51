#pragma once

#include <functional>
#include <string>

#include "base/Node.h"

namespace ax {

// An item a menu can highlight and activate. Disabled items react to nothing.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Object*)>;

    std::string getDescription() const override;

    // Runs the activation callback with the item, then tells the external event hook.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const { return enabled; }
    virtual void setEnabled(bool value) { enabled = value; }
    virtual bool isSelected() const { return selectedFlag; }

    void setCallback(Callback newCallback) { callback = std::move(newCallback); }

protected:
    MenuItem() = default;

    void initItem(Callback newCallback);

private:
    bool selectedFlag = false;
    bool enabled = false;
    Callback callback;
    Callback selectedCallback;
    Callback unselectedCallback;
};

}
