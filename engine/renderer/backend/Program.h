#pragma once

#include "base/Object.h"

namespace ax::backend {

// A linked shader program. Compiling and linking are not built yet.
class Program : public Object {};

}
