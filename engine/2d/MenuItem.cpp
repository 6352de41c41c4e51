/*
 * Keeps an item's selected and enabled flags and runs its callbacks. Only activation checks the
 * enabled flag here; the selection methods change state regardless.
 */
#include "2d/MenuItem.h"

#include <fmt/format.h>

#include "base/ExternalEventHook.h"

namespace ax {

namespace {

constexpr int32_t kMenuItemActivatedKind = 1;

}

std::string MenuItem::getDescription() const
{
    return fmt::format("<MenuItem | tag = {}>", getTag());
}

void MenuItem::initItem(Callback newCallback)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    callback = std::move(newCallback);
    enabled = true;
    selectedFlag = false;
}

void MenuItem::activate()
{
    if (!enabled)
        return;
    if (callback)
        callback(this);
    // Sent even without a callback. It passes this item, which must therefore outlive its own
    // callback.
    ExternalEventHook::sendEvent({kMenuItemActivatedKind, this});
}

void MenuItem::selected()
{
    selectedFlag = true;
    if (selectedCallback)
        selectedCallback(this);
}

void MenuItem::unselected()
{
    selectedFlag = false;
    if (unselectedCallback)
        unselectedCallback(this);
}

}
