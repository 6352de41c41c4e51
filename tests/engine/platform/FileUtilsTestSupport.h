#pragma once

#include "platform/linux/FileUtilsLinux.h"

#include <string>

namespace ax::test {

// A file service rooted in a folder of the test's choosing instead of the working directory.
class RootedFileUtils : public FileUtilsLinux {
public:
    explicit RootedFileUtils(const std::string& root)
    {
        defaultResourceRoot = root;
        FileUtils::init();
    }
};

}
