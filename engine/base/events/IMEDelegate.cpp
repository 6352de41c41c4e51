/*
 * Ties a delegate's registration with the shared input-method dispatcher to its lifetime, and
 * forwards attach and detach requests there, returning the dispatcher's answer.
 */
#include "base/events/IMEDelegate.h"

#include "base/events/IMEDispatcher.h"

namespace ax {

IMEDelegate::IMEDelegate()
{
    IMEDispatcher::getInstance()->addDelegate(this);
}

IMEDelegate::~IMEDelegate()
{
    IMEDispatcher::getInstance()->removeDelegate(this);
}

bool IMEDelegate::attachWithInputMethod()
{
    return IMEDispatcher::getInstance()->attachDelegate(this);
}

bool IMEDelegate::detachFromInputMethod()
{
    return IMEDispatcher::getInstance()->detachDelegate(this);
}

}
