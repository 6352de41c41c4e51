/*
 * Keeps the registered delegates and at most one attached among them, which receives inserted
 * text, deletions and control keys; with none attached these are dropped. Registration comes
 * first, since attachDelegate refuses an unregistered pointer. Changes of attachment ask the can
 * methods before touching any state and send the did notices after the matching change.
 */
#include "base/events/IMEDispatcher.h"

#include <algorithm>

#include "base/events/IMEDelegate.h"

namespace ax {

IMEDispatcher* IMEDispatcher::getInstance()
{
    static IMEDispatcher* const instance = new IMEDispatcher();
    return instance;
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate)
{
    if (!isRegistered(delegate))
        delegates.push_back(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate)
{
    delegates.remove(delegate);
    // Clearing attached as well keeps later key input from reaching a destroyed delegate.
    if (attached == delegate)
        attached = nullptr;
}

bool IMEDispatcher::isRegistered(IMEDelegate* delegate) const
{
    return std::find(delegates.begin(), delegates.end(), delegate) != delegates.end();
}

bool IMEDispatcher::attachDelegate(IMEDelegate* delegate)
{
    if (!delegate || !isRegistered(delegate))
        return false;
    if (attached == delegate)
        return true;
    if (attached) {
        // Both sides must agree before anything changes, so a refusal leaves the current delegate
        // attached.
        if (!attached->canDetachFromInputMethod() || !delegate->canAttachWithInputMethod())
            return false;
        IMEDelegate* previous = attached;
        // Cleared before the notice, so a callback that asks to detach again gets false rather
        // than a second notice.
        attached = nullptr;
        previous->didDetachFromInputMethod();
    } else if (!delegate->canAttachWithInputMethod()) {
        return false;
    }
    attached = delegate;
    delegate->didAttachWithInputMethod();
    return true;
}

bool IMEDispatcher::detachDelegate(IMEDelegate* delegate)
{
    if (!delegate || attached != delegate || !delegate->canDetachFromInputMethod())
        return false;
    attached = nullptr;
    delegate->didDetachFromInputMethod();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length)
{
    if (text && length != 0 && attached)
        attached->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward(int32_t count)
{
    if (attached)
        attached->deleteBackward(int64_t(count));
}

void IMEDispatcher::dispatchControlKey(EventKeyboard::KeyCode keyCode)
{
    if (attached)
        attached->handleControlKey(keyCode);
}

}
