#include "spine/EngineExtension.h"

#include <climits>
#include <cstdlib>

#include "base/Data.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

namespace spine {

char* EngineExtension::readFile(const std::string& path, int* length)
{
    ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull())
        return nullptr;
    // The kit's length is an int.
    if (data.getSize() > INT_MAX) {
        ax::logWarn("{}[EngineExtension] {} is too large to read\n", path);
        return nullptr;
    }
    int64_t size = 0;
    uint8_t* buffer = data.takeBuffer(&size);
    *length = static_cast<int>(size);
    // Data's block comes from malloc, as the kit's free expects.
    return reinterpret_cast<char*>(buffer);
}

SpineExtension* getDefaultExtension()
{
    return new EngineExtension();
}

}
