#pragma once

#include <cstdint>

namespace ax::bench {

// Number of global operator new calls made by this process so far.
uint64_t allocationCount();

}
