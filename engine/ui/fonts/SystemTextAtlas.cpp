/*
 * Packs texts into shared square pages, each cut into horizontal shelves that hand out spans from
 * left to right. store() overwrites a place that is still large enough; otherwise it gives the
 * place up, and allocate() looks for a free span on a shelf of suitable height, then for room for
 * a new shelf, then for a new page. A place names its page and shelf by index, so both lists only
 * grow while the atlas lives. The generation tells places of an earlier atlas apart.
 */
#include "ui/fonts/SystemTextAtlas.h"

#include <algorithm>
#include <cstring>

#include "renderer/Texture2D.h"

namespace ax {

namespace {

SystemTextAtlas* instance = nullptr;
// Counts atlases made, so that a place of an atlas gone is never taken for one of the next.
uint64_t atlasesMade = 0;

constexpr size_t kBytesPerPixel = 4;

// A shelf taller than the text by more than this wastes more than it saves.
bool shelfSuits(int32_t shelfHeight, int32_t height)
{
    // A text 20 pixels high takes shelves of 20 to 26 pixels, as 20 + 20 / 4 + 1 = 26.
    return shelfHeight >= height && shelfHeight <= height + height / 4 + 1;
}

}

SystemTextAtlas* SystemTextAtlas::getInstance()
{
    if (!instance)
        instance = new SystemTextAtlas();
    return instance;
}

void SystemTextAtlas::releasePlace(Place& place)
{
    // Does not go through getInstance(), which would make a new atlas just to give a place back.
    if (instance)
        instance->release(place);
    place = Place();
}

void SystemTextAtlas::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

SystemTextAtlas::SystemTextAtlas() : generation(++atlasesMade) {}

SystemTextAtlas::~SystemTextAtlas()
{
    for (Page& page : pages)
        page.texture->release();
}

bool SystemTextAtlas::owns(const Place& place) const
{
    // The generation is compared before the indices, since a place from an atlas gone may hold
    // indices that also exist here.
    return place.page && place.generation == generation && size_t(place.pageIndex) < pages.size()
        && size_t(place.shelf) < pages[size_t(place.pageIndex)].shelves.size();
}

bool SystemTextAtlas::fitsWhereItIs(const Place& place, int32_t width, int32_t height) const
{
    const Shelf& shelf = pages[size_t(place.pageIndex)].shelves[size_t(place.shelf)];
    return width + 2 * kBorder <= place.width && height + 2 * kBorder <= shelf.height;
}

bool SystemTextAtlas::store(Place& place, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!owns(place))
        place = Place();
    // 1022 pixels: with its border, a text of that size fills the page's side exactly.
    const int32_t side = kPageSide - 2 * kBorder;
    if (!pixels || width <= 0 || height <= 0 || width > side || height > side) {
        release(place);
        return false;
    }
    // A place that still has a page has passed owns() above, so its indices can be used.
    if (!place.page || !fitsWhereItIs(place, width, height)) {
        release(place);
        if (!allocate(place, width + 2 * kBorder, height + 2 * kBorder))
            return false;
    }
    upload(place, pixels, width, height);
    return true;
}

void SystemTextAtlas::release(Place& place)
{
    if (!owns(place)) {
        place = Place();
        return;
    }
    Shelf& shelf = pages[size_t(place.pageIndex)].shelves[size_t(place.shelf)];
    auto next = std::lower_bound(shelf.free.begin(), shelf.free.end(), place.x,
        [](const Span& span, int32_t x) { return span.x < x; });
    // The list stays sorted by x and its spans never touch, so one merge on each side is enough.
    // Giving back 10 to 20 between free spans 0 to 10 and 20 to 30 leaves a single span 0 to 30.
    next = shelf.free.insert(next, Span{place.x, place.width});
    // Merge with the following span, then with the preceding one.
    if (auto after = next + 1; after != shelf.free.end() && next->x + next->width == after->x) {
        next->width += after->width;
        shelf.free.erase(after);
    }
    if (next != shelf.free.begin()) {
        auto before = next - 1;
        if (before->x + before->width == next->x) {
            before->width += next->width;
            next = shelf.free.erase(next) - 1;
        }
    }
    // A span that reaches the end is not listed but moves the end back. A shelf whose texts are
    // all gone thus returns to end 0, where allocate() can split it.
    if (next->x + next->width == shelf.end) {
        shelf.end = next->x;
        shelf.free.erase(next);
    }
    place = Place();
}

bool SystemTextAtlas::allocate(Place& place, int32_t width, int32_t height)
{
    for (size_t p = 0; p < pages.size(); ++p) {
        std::vector<Shelf>& shelves = pages[p].shelves;
        for (size_t s = 0; s < shelves.size(); ++s) {
            // An empty shelf taller than the text keeps the rest of its height as a shelf of its own.
            if (shelves[s].end == 0 && shelves[s].height > height && !shelfSuits(shelves[s].height, height)) {
                // The rest goes to the back of the list, so the shelf indices held by places stay
                // valid. An empty 100-pixel shelf taken for 20 pixels leaves one of 80 below it.
                const Shelf rest{shelves[s].y + height, shelves[s].height - height, 0, {}};
                shelves[s].height = height;
                shelves.push_back(rest);
            }
            if (shelfSuits(shelves[s].height, height) && allocateOnShelf(place, p, s, width))
                return true;
        }
    }
    // A fresh page starts at nextShelfY 0 and store() lets no height above the page side through,
    // so the loop ends there at the latest.
    for (size_t p = 0;; ++p) {
        if (p == pages.size() && !addPage())
            return false;
        Page& page = pages[p];
        if (page.nextShelfY + height > kPageSide)
            continue;
        page.shelves.push_back(Shelf{page.nextShelfY, height, 0, {}});
        page.nextShelfY += height;
        return allocateOnShelf(place, p, page.shelves.size() - 1, width);
    }
}

bool SystemTextAtlas::allocateOnShelf(Place& place, size_t pageIndex, size_t shelfIndex, int32_t width)
{
    Shelf& shelf = pages[pageIndex].shelves[shelfIndex];
    int32_t x = -1;
    for (auto span = shelf.free.begin(); span != shelf.free.end(); ++span) {
        if (span->width < width)
            continue;
        x = span->x;
        span->x += width;
        span->width -= width;
        if (span->width == 0)
            shelf.free.erase(span);
        break;
    }
    if (x < 0) {
        if (shelf.end + width > kPageSide)
            return false;
        x = shelf.end;
        shelf.end += width;
    }
    place.page = pages[pageIndex].texture;
    place.generation = generation;
    place.pageIndex = int32_t(pageIndex);
    place.shelf = int32_t(shelfIndex);
    place.x = x;
    place.width = width;
    place.textX = x + kBorder;
    place.textY = shelf.y + kBorder;
    return true;
}

bool SystemTextAtlas::addPage()
{
    if (pages.size() >= kMaxPages || pageRefused)
        return false;
    const std::vector<uint8_t> clear(size_t(kPageSide) * size_t(kPageSide) * kBytesPerPixel, 0);
    auto* texture = new Texture2D();
    if (!texture->initWithData(clear.data(), clear.size(), backend::PixelFormat::RGBA8, backend::PixelFormat::RGBA8,
            kPageSide, kPageSide, false)) {
        texture->release();
        // A device that cannot make one page will not make the next: texts keep their own textures.
        pageRefused = true;
        return false;
    }
    pages.push_back(Page{texture, 0, {}});
    return true;
}

// The text with a border that repeats its edge pixels, as a texture of its own clamps at its edge.
void SystemTextAtlas::upload(const Place& place, const uint8_t* pixels, int32_t width, int32_t height)
{
    const int32_t outWidth = width + 2 * kBorder;
    const int32_t outHeight = height + 2 * kBorder;
    bordered.resize(size_t(outWidth) * size_t(outHeight) * kBytesPerPixel);
    for (int32_t row = 0; row < outHeight; ++row) {
        // With a border of 1, output rows 0 and 1 both read source row 0 and the last two both
        // read the last source row, which fills the corners as well.
        const int32_t sourceRow = std::clamp(row - kBorder, 0, height - 1);
        const uint8_t* source = pixels + size_t(sourceRow) * size_t(width) * kBytesPerPixel;
        uint8_t* target = bordered.data() + size_t(row) * size_t(outWidth) * kBytesPerPixel;
        for (int32_t edge = 0; edge < kBorder; ++edge) {
            std::memcpy(target + size_t(edge) * kBytesPerPixel, source, kBytesPerPixel);
            std::memcpy(target + size_t(kBorder + width + edge) * kBytesPerPixel,
                source + size_t(width - 1) * kBytesPerPixel, kBytesPerPixel);
        }
        std::memcpy(target + size_t(kBorder) * kBytesPerPixel, source, size_t(width) * kBytesPerPixel);
    }
    place.page->updateWithSubData(bordered.data(), place.textX - kBorder, place.textY - kBorder, outWidth, outHeight);
}

}
