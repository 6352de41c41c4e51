#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/events/EventKeyboard.h"
#include "base/math/Rect.h"

namespace ax {

// What an on-screen keyboard notice describes; nothing in the desktop program sends one.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// A component that can take typed text. It registers with the input-method dispatcher while it
// lives; by default it declines both attaching and detaching.
class IMEDelegate {
public:
    virtual ~IMEDelegate();

    virtual bool attachWithInputMethod();
    virtual bool detachFromInputMethod();
    virtual bool canAttachWithInputMethod() { return false; }
    virtual void didAttachWithInputMethod() {}
    virtual bool canDetachFromInputMethod() { return false; }
    virtual void didDetachFromInputMethod() {}
    virtual void insertText(const char*, size_t) {}
    virtual void deleteBackward(int64_t) {}
    virtual void handleControlKey(EventKeyboard::KeyCode) {}
    virtual std::string_view getContentText() { return {}; }
    virtual void keyboardWillShow(IMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo&) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo&) {}

protected:
    IMEDelegate();
};

}
