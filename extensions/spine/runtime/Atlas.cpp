/*
 * Turns the text of a texture atlas into pages and named regions, then answers lookups by name and
 * maps image points to page texture coordinates. Atlas::create runs the Reader over the whole text
 * first, loads textures if asked, and computes the regions' UVs last, since these need the page
 * sizes and rotations. A malformed entry rejects the whole atlas rather than leaving a partial
 * one. The atlas keeps the texture loader it loaded with and uses it again to unload the textures
 * on destruction.
 */
#include "spine/runtime/Atlas.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/Log.h"
#include "spine/runtime/SpineExtension.h"
#include "spine/runtime/TextureLoader.h"

namespace spine {

namespace {

std::string_view trim(std::string_view text)
{
    // Carriage returns count as blanks because lines are split at newlines alone, so text with
    // CRLF endings parses the same.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool parseInt(std::string_view text, int& out)
{
    const auto end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, out);
    // The whole text must be the number: "12px" stops short of the end and fails, as do an empty
    // value and one too big for int.
    return error == std::errc() && rest == end;
}

// One parsed line. The views point into the atlas text, and slots from count onward may still hold
// values of an earlier line, so readers check count before using later slots.
struct Entry {
    std::string_view key;
    std::array<std::string_view, 4> values;
    size_t count = 0;
};

// "key: a, b, c, d" -> the key and up to four values; false when the line holds no colon.
bool splitEntry(std::string_view line, Entry& entry)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    entry.key = trim(line.substr(0, colon));
    entry.count = 0;
    std::string_view rest = line.substr(colon + 1);
    // Values past the fourth are dropped. Even "key:" yields one empty value, so values[0] is set
    // whenever splitEntry succeeds.
    while (entry.count < entry.values.size()) {
        const auto comma = rest.find(',');
        entry.values[entry.count++] = trim(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

TextureFilter filterFromName(std::string_view name)
{
    static constexpr std::pair<std::string_view, TextureFilter> names[] = {
        {"Nearest", TextureFilter::Nearest},
        {"Linear", TextureFilter::Linear},
        {"MipMap", TextureFilter::MipMap},
        {"MipMapNearestNearest", TextureFilter::MipMapNearestNearest},
        {"MipMapLinearNearest", TextureFilter::MipMapLinearNearest},
        {"MipMapNearestLinear", TextureFilter::MipMapNearestLinear},
        {"MipMapLinearLinear", TextureFilter::MipMapLinearLinear},
    };
    for (const auto& [text, filter] : names)
        if (text == name)
            return filter;
    // Names must match exactly, including case; an unlisted one doesn't fail the parse.
    return TextureFilter::Unknown;
}

Format formatFromName(std::string_view name)
{
    static constexpr std::pair<std::string_view, Format> names[] = {
        {"Alpha", Format::Alpha},
        {"Intensity", Format::Intensity},
        {"LuminanceAlpha", Format::LuminanceAlpha},
        {"RGB565", Format::RGB565},
        {"RGBA4444", Format::RGBA4444},
        {"RGB888", Format::RGB888},
    };
    for (const auto& [text, format] : names)
        if (text == name)
            return format;
    // Any name not in the table, "RGBA8888" included, ends up here.
    return Format::RGBA8888;
}

}

void AtlasRegion::imageToUV(float imageX, float imageY, float& outU, float& outV) const
{
    // Into the packed (whitespace-stripped) image, offsets counting from the bottom-left.
    const float packedX = imageX - offsetX;
    // The bracket is the height trimmed off the top. With an original height of 100, offsetY 10
    // and height 60 it is 30, so imageY 30 becomes packedY 0.
    const float packedY = imageY - (static_cast<float>(originalHeight) - offsetY - static_cast<float>(height));
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float pageX = packedX;
    float pageY = packedY;
    // Turns the point the way the region was turned on the page. With width 40, height 20 and 90
    // degrees, the packed point (0, 0) lands at (0, 40) and (40, 0) lands at (0, 0).
    switch (degrees) {
    case 90:
        pageX = packedY;
        pageY = w - packedX;
        break;
    case 180:
        pageX = w - packedX;
        pageY = h - packedY;
        break;
    case 270:
        pageX = h - packedY;
        pageY = packedX;
        break;
    default:
        break;
    }
    // A quarter turn swaps the sides the region covers on the page, so pageX must be scaled by the
    // height and pageY by the width.
    const bool turned = degrees == 90 || degrees == 270;
    const float areaWidth = turned ? h : w;
    const float areaHeight = turned ? w : h;
    // An empty side would divide by zero, so it collapses to the region's corner. Points in the
    // trimmed margin aren't clamped and give coordinates outside u to u2.
    outU = areaWidth > 0 ? u + pageX * (u2 - u) / areaWidth : u;
    outV = areaHeight > 0 ? v + pageY * (v2 - v) / areaHeight : v;
}

// A parser with a single forward cursor. The line that ends one region is the name of the next, so
// it is handed on as an argument instead of being read again. The first failure stores its message
// and returns false up through all callers.
class Atlas::Reader {
public:
    Reader(Atlas& atlas, std::string_view text) : atlas(atlas), text(text) {}

    bool read()
    {
        std::string_view line;
        while (nextLine(line)) {
            // Blank lines between pages are skipped here; inside a page a blank line ends it, so
            // the next text line is taken as a new page name.
            if (line.empty())
                continue;
            if (!readPage(line))
                return false;
        }
        return true;
    }

    const std::string& failure() const { return error; }

private:
    bool nextLine(std::string_view& line)
    {
        if (position >= text.size())
            return false;
        auto end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        line = trim(text.substr(position, end - position));
        // Steps over the newline. After a last line without one, position lies beyond the size,
        // which the check at the top accepts as the end.
        position = end + 1;
        return true;
    }

    bool fail(std::string message)
    {
        error = std::move(message);
        return false;
    }

    // A page: its name, its entries, then its regions until a blank line or the end.
    bool readPage(std::string_view name)
    {
        auto page = std::make_unique<AtlasPage>();
        page->name = std::string(name);
        page->index = static_cast<int>(atlas.pages.size());
        // The page lives on the heap, so this reference and the regions' page pointers stay valid
        // when the pages vector grows.
        AtlasPage& current = *page;
        atlas.pages.push_back(std::move(page));
        std::string_view line;
        Entry entry;
        while (nextLine(line) && !line.empty()) {
            // A line without a colon can't be an entry, so it is the name of the page's first
            // region.
            if (!splitEntry(line, entry))
                return readRegions(current, line);
            if (!readPageEntry(current, entry))
                return false;
        }
        return true;
    }

    bool readPageEntry(AtlasPage& page, const Entry& entry)
    {
        if (entry.key == "size") {
            if (!readPair(entry, page.width, page.height) || page.width < 0 || page.height < 0)
                return fail("bad page size");
        } else if (entry.key == "format")
            page.format = formatFromName(entry.values[0]);
        else if (entry.key == "filter") {
            page.minFilter = filterFromName(entry.values[0]);
            // A single filter name serves for both minifying and magnifying.
            page.magFilter = entry.count > 1 ? filterFromName(entry.values[1]) : page.minFilter;
        } else if (entry.key == "repeat") {
            const auto repeat = entry.values[0];
            // Looks for the letters anywhere in the value: "xy" repeats both ways, "x" only
            // across, and a value with neither letter clamps both.
            page.uWrap = repeat.find('x') != std::string_view::npos ? TextureWrap::Repeat : TextureWrap::ClampToEdge;
            page.vWrap = repeat.find('y') != std::string_view::npos ? TextureWrap::Repeat : TextureWrap::ClampToEdge;
        } else if (entry.key == "pma")
            page.pma = entry.values[0] == "true";
        // Unknown keys get here too and are ignored.
        return true;
    }

    bool readRegions(AtlasPage& page, std::string_view name)
    {
        // Each turn reads one region. A line without a colon starts another turn under that name;
        // a blank line or the end of the text finishes the region and the page.
        for (;;) {
            auto region = std::make_unique<AtlasRegion>();
            region->page = &page;
            region->name = std::string(name);
            AtlasRegion& current = *region;
            atlas.regions.push_back(std::move(region));
            bool hasOriginal = false;
            std::string_view line;
            Entry entry;
            for (;;) {
                if (!nextLine(line) || line.empty())
                    return finishRegion(current, hasOriginal);
                if (!splitEntry(line, entry))
                    break;
                if (!readRegionEntry(current, entry, hasOriginal))
                    return false;
            }
            if (!finishRegion(current, hasOriginal))
                return false;
            name = line;
        }
    }

    bool readRegionEntry(AtlasRegion& region, const Entry& entry, bool& hasOriginal)
    {
        const auto key = entry.key;
        // Stays true for a key that matches no branch, so unknown region entries are skipped,
        // while a known key with a bad value fails the atlas.
        bool ok = true;
        if (key == "xy")
            ok = readPair(entry, region.x, region.y);
        else if (key == "size")
            ok = readPair(entry, region.width, region.height);
        else if (key == "bounds")
            ok = readQuad(entry, region.x, region.y, region.width, region.height);
        else if (key == "offset")
            ok = readFloatPair(entry, region.offsetX, region.offsetY);
        else if (key == "orig") {
            ok = readPair(entry, region.originalWidth, region.originalHeight);
            hasOriginal = true;
        } else if (key == "offsets") {
            // This entry holds whole numbers, the two offsets followed by the original size, while
            // the region stores its offsets as floats; hence the temporaries.
            int offsetX = 0;
            int offsetY = 0;
            ok = readQuad(entry, offsetX, offsetY, region.originalWidth, region.originalHeight);
            region.offsetX = static_cast<float>(offsetX);
            region.offsetY = static_cast<float>(offsetY);
            hasOriginal = true;
        } else if (key == "rotate")
            ok = readRotation(entry.values[0], region.degrees);
        else if (key == "index")
            ok = parseInt(entry.values[0], region.index);
        else if (key == "split")
            ok = readList(entry, region.splits);
        else if (key == "pad")
            ok = readList(entry, region.pads);
        return ok || fail(fmt::format("bad '{}' of region '{}'", ax::clipForLog(key, 32), ax::clipForLog(region.name, 64)));
    }

    static bool readRotation(std::string_view value, int& degrees)
    {
        // Rotation is given as a flag or as degrees: "true" means 90, and numbers other than 0,
        // 90, 180 and 270 are refused.
        if (value == "true")
            degrees = 90;
        else if (value == "false")
            degrees = 0;
        else if (!parseInt(value, degrees) || (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270))
            return false;
        return true;
    }

    bool finishRegion(AtlasRegion& region, bool hasOriginal)
    {
        // Sizes are checked once all entries are read, as they may come from several keys in any
        // order.
        if (region.width < 0 || region.height < 0 || region.originalWidth < 0 || region.originalHeight < 0)
            return fail(fmt::format("negative size of region '{}'", ax::clipForLog(region.name, 64)));
        // Without an original size the region counts as untrimmed. The flag, not a zero size,
        // decides this, so an explicit "orig: 0, 0" is kept.
        if (!hasOriginal) {
            region.originalWidth = region.width;
            region.originalHeight = region.height;
        }
        return true;
    }

    static bool readPair(const Entry& entry, int& first, int& second)
    {
        // Extra values are tolerated here, whereas readQuad wants exactly four.
        return entry.count >= 2 && parseInt(entry.values[0], first) && parseInt(entry.values[1], second);
    }

    static bool readFloatPair(const Entry& entry, float& first, float& second)
    {
        int a = 0;
        int b = 0;
        if (!readPair(entry, a, b))
            return false;
        first = static_cast<float>(a);
        second = static_cast<float>(b);
        return true;
    }

    static bool readQuad(const Entry& entry, int& a, int& b, int& c, int& d)
    {
        return entry.count == 4 && parseInt(entry.values[0], a) && parseInt(entry.values[1], b)
            && parseInt(entry.values[2], c) && parseInt(entry.values[3], d);
    }

    static bool readList(const Entry& entry, std::vector<int>& out)
    {
        out.assign(entry.count, 0);
        for (size_t i = 0; i < entry.count; ++i)
            if (!parseInt(entry.values[i], out[i]))
                return false;
        return true;
    }

    Atlas& atlas;
    std::string_view text;
    size_t position = 0;
    std::string error;
};

Atlas* Atlas::createFromFile(const std::string& path, TextureLoader* textureLoader, bool createTexture)
{
    auto& extension = SpineExtension::getInstance();
    int length = 0;
    char* bytes = extension.readFile(path, &length);
    if (!bytes) {
        ax::logWarn("{}[Atlas] Cannot read atlas file '{}'\n", path);
        return nullptr;
    }
    const auto slash = path.find_last_of('/');
    // Keeps the slash, so page names can be appended directly: "ui/hero.atlas" gives "ui/". A path
    // without a slash gives an empty prefix.
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    Atlas* atlas = create(std::string_view(bytes, static_cast<size_t>(length)), directory, textureLoader, createTexture);
    // The buffer goes back to the extension whether or not parsing succeeded; the names were
    // copied into strings by the reader.
    extension.free(bytes);
    return atlas;
}

Atlas* Atlas::create(std::string_view text, const std::string& directory, TextureLoader* textureLoader, bool createTexture)
{
    // Owned here until release, so the early returns delete a half-filled atlas; on success
    // ownership passes to the caller.
    std::unique_ptr<Atlas> atlas(new Atlas());
    Reader reader(*atlas, text);
    if (!reader.read()) {
        ax::logWarn("{}[Atlas] Malformed atlas: {}\n", reader.failure());
        return nullptr;
    }
    if (atlas->pages.empty()) {
        ax::logWarn("{}[Atlas] Atlas has no pages\n");
        return nullptr;
    }
    if (createTexture && textureLoader) {
        atlas->textureLoader = textureLoader;
        atlas->loadTextures(directory);
    }
    for (auto& region : atlas->regions) {
        // The first region of a name wins, as a scan from the start would find it.
        atlas->regionsByName.emplace(region->name, region.get());
        const AtlasPage& page = *region->page;
        // A page without a size entry may have width or height 0; using at least 1 avoids dividing
        // by zero.
        const float pageWidth = static_cast<float>(std::max(page.width, 1));
        const float pageHeight = static_cast<float>(std::max(page.height, 1));
        const bool turned = region->degrees == 90 || region->degrees == 270;
        const int areaWidth = turned ? region->height : region->width;
        const int areaHeight = turned ? region->width : region->height;
        region->u = static_cast<float>(region->x) / pageWidth;
        region->v = static_cast<float>(region->y) / pageHeight;
        // The sum is made in double because two large ints could overflow. For x 10, width 40,
        // height 20, turned by 90 degrees on a page 100 wide, u is 0.1 and u2 is 0.3.
        region->u2 = static_cast<float>(static_cast<double>(region->x) + areaWidth) / pageWidth;
        region->v2 = static_cast<float>(static_cast<double>(region->y) + areaHeight) / pageHeight;
    }
    return atlas.release();
}

void Atlas::loadTextures(const std::string& directory)
{
    for (auto& page : pages) {
        page->texturePath = directory + page->name;
        textureLoader->load(*page, page->texturePath);
    }
}

Atlas::~Atlas()
{
    // The loader is kept only when textures were requested, and it must outlive the atlas because
    // it is called here.
    if (!textureLoader)
        return;
    for (auto& page : pages)
        if (page->texture)
            textureLoader->unload(page->texture);
}

AtlasRegion* Atlas::findRegion(std::string_view name) const
{
    // The region found still belongs to the atlas, so the pointer is valid only as long as the
    // atlas is.
    const auto found = regionsByName.find(name);
    return found == regionsByName.end() ? nullptr : found->second;
}

}
