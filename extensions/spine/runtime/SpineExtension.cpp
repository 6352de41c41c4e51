/*
 * Creates the shared extension on first call and reuses it afterwards.
 */
#include "spine/runtime/SpineExtension.h"

namespace spine {

SpineExtension& SpineExtension::getInstance()
{
    static SpineExtension* const instance = getDefaultExtension();
    return *instance;
}

}
