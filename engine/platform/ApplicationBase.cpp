/*
 * Destroying the base takes the director down after the derived parts are gone.
 */
#include "platform/ApplicationBase.h"

#include "base/Director.h"

namespace ax {

ApplicationBase::~ApplicationBase()
{
    Director::destroyInstance();
}

}
