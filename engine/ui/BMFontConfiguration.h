#pragma once

namespace ax {

// A parsed bitmap-font description. Parsing and its cache are not built yet.
class BMFontConfiguration {
public:
    static void purgeCache() {}
};

}
