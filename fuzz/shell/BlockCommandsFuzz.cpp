// The block commands on a live zone: the first byte is the message id, the rest its payload.
#include <cstddef>
#include <cstdint>

#include "support/CommandFamily.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::CommandFamily::run({3, 9, 15, 20}, data, size);
    return 0;
}
