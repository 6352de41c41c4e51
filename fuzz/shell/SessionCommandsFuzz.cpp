// The session and zone commands on a live zone: the first byte is the message id, the rest its payload.
#include <cstddef>
#include <cstdint>

#include "support/CommandFamily.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::CommandFamily::run({2, 17, 23, 33, 45, 53, 61, 255}, data, size);
    return 0;
}
