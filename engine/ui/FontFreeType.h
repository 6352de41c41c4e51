#pragma once

namespace ax {

// TrueType fonts through FreeType. Not built yet; the library is never started.
class FontFreeType {
public:
    static void shutdownFreeType() {}
};

}
