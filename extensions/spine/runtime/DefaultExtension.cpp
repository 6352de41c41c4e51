#include "spine/runtime/DefaultSpineExtension.h"

namespace spine {

// The runtime's own extension until the engine's skeleton glue provides one of its own here.
SpineExtension* getDefaultExtension()
{
    return new DefaultSpineExtension();
}

}
