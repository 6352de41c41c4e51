// The entity and player commands on a live zone: the first byte is the message id, the rest its payload.
#include <cstddef>
#include <cstdint>

#include "support/CommandFamily.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::CommandFamily::run({4, 5, 6, 7, 8, 18, 29, 30, 35, 44}, data, size);
    return 0;
}
