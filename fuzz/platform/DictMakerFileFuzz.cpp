// Property-list files read through the file service as a dictionary and as an array, then walked.
#include <cstddef>
#include <cstdint>

#include "platform/FileUtils.h"
#include "support/DrainedPool.h"
#include "support/FuzzEnvironment.h"
#include "support/ValueWalker.h"

using kelvor::fuzz::ValueWalker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelvor::fuzz::DrainedPool drainedPool;
    const auto& environment = kelvor::fuzz::FuzzEnvironment::get();
    if (size > kelvor::fuzz::FuzzEnvironment::kMaxInputBytes)
        return 0;
    std::string path = environment.writeFile("list.plist", data, size);
    ax::FileUtils* files = ax::FileUtils::getInstance();
    ValueWalker::walk(files->getValueMapFromFile(path));
    ValueWalker::walk(files->getValueVectorFromFile(path));
    return 0;
}
