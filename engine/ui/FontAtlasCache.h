#pragma once

namespace ax {

// Font atlases by font and size. Caching is not built yet.
class FontAtlasCache {
public:
    static void purgeCachedData() {}
};

}
