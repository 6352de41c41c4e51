#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ax {

class Texture2D;

// Shared RGBA pages that system-font labels draw their texts into, so that such labels batch into
// few draws and a changing text overwrites its own place instead of making a texture. Each place
// has a border copied from the text's edge pixels, so that sampling at the text's edge sees what a
// texture of its own would clamp to. Main thread only.
class SystemTextAtlas {
public:
    static constexpr int32_t kPageSide = 1024;
    // Up to 64 MiB, as much as the texts would take in textures of their own; pages are made as needed.
    static constexpr size_t kMaxPages = 16;
    static constexpr int32_t kBorder = 1;

    // Where one text lives. The page is the atlas's; a sprite showing it retains it.
    struct Place {
        Texture2D* page = nullptr;
        uint64_t generation = 0;
        int32_t pageIndex = -1;
        int32_t shelf = -1;
        // The span of the shelf the place holds, border included.
        int32_t x = 0;
        int32_t width = 0;
        // The text's pixels on the page, border excluded.
        int32_t textX = 0;
        int32_t textY = 0;
    };

    static SystemTextAtlas* getInstance();
    // Gives a place back to the atlas it came from, when that atlas still exists; the place is emptied.
    static void releasePlace(Place& place);
    // Releases every page. Places handed out before are forgotten: releasing them changes nothing.
    static void destroyInstance();

    ~SystemTextAtlas();

    // Writes width x height RGBA pixels (rows from the top) into the place, where it is when they
    // still fit. False, with the place released, when the text is larger than a page or no page has
    // room: the caller then keeps a texture of its own.
    bool store(Place& place, const uint8_t* pixels, int32_t width, int32_t height);
    void release(Place& place);

    size_t getPageCount() const { return pages.size(); }

private:
    struct Span {
        int32_t x = 0;
        int32_t width = 0;
    };
    struct Shelf {
        int32_t y = 0;
        int32_t height = 0;
        // Everything right of it is free; free spans left of it are listed in order of x.
        int32_t end = 0;
        std::vector<Span> free;
    };
    struct Page {
        Texture2D* texture = nullptr;
        int32_t nextShelfY = 0;
        std::vector<Shelf> shelves;
    };

    SystemTextAtlas();
    bool owns(const Place& place) const;
    bool fitsWhereItIs(const Place& place, int32_t width, int32_t height) const;
    bool allocate(Place& place, int32_t width, int32_t height);
    bool allocateOnShelf(Place& place, size_t pageIndex, size_t shelfIndex, int32_t width);
    bool addPage();
    void upload(const Place& place, const uint8_t* pixels, int32_t width, int32_t height);

    uint64_t generation;
    bool pageRefused = false;
    std::vector<Page> pages;
    std::vector<uint8_t> bordered;
};

}
