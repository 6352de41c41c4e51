#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "base/events/EventKeyboard.h"

namespace ax {

class IMEDelegate;

// Routes typed text and editing keys from the window to the one attached delegate. Attaching is
// negotiated: the delegate giving up the input and the one taking it must both agree. Main thread only.
class IMEDispatcher {
public:
    static IMEDispatcher* getInstance();

    bool attachDelegate(IMEDelegate* delegate);
    bool detachDelegate(IMEDelegate* delegate);

    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward(int32_t count);
    void dispatchControlKey(EventKeyboard::KeyCode keyCode);

private:
    friend class IMEDelegate;

    IMEDispatcher() = default;
    void addDelegate(IMEDelegate* delegate);
    // Leaving while attached detaches without a notice.
    void removeDelegate(IMEDelegate* delegate);
    bool isRegistered(IMEDelegate* delegate) const;

    std::list<IMEDelegate*> delegates;
    IMEDelegate* attached = nullptr;
};

}
