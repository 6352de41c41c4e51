/*
 * Turns property-list sprite sheets into SpriteFrame objects and registers them in the cache
 * passed by the caller. Each load variant parses the sheet into a ValueMap, settles which texture
 * to use and hands both to addSpriteFramesWithDictionary, which builds the frames through
 * frameFrom according to the metadata's format number. Reload refreshes the texture first and then
 * replaces the frames. The small lookup helpers return null, zero, an empty string or false for an
 * absent key, so the code below them needs few checks of its own. The loader keeps no state
 * between calls.
 */
#include "2d/sprites/PlistSpriteSheetLoader.h"

#include <cmath>
#include <memory>
#include <vector>

#include "2d/sprites/SpriteFrame.h"
#include "2d/sprites/SpriteFrameCache.h"
#include "base/Data.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Utils.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"
#include "renderer/PixelFormat.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace ax {

namespace {

// Stands in as the sheet path for content loaded from memory, which has no file of its own. Such
// loads share this key, so addSpriteFramesWithDictionary looks up the same sheet for each of them.
constexpr std::string_view kContentSheetPath = "by#addSpriteFramesWithFileContent()";

// The pointer refers into the map, so it must not outlive the map or the entry. Null tells an
// absent key apart from a value that is present but empty.
const Value* find(const ValueMap& map, std::string_view key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Null both for an absent key and for a value of another type, so a sheet whose "metadata" is a
// string is treated as having none.
const ValueMap* findMap(const ValueMap& map, std::string_view key)
{
    const Value* value = find(map, key);
    return value && value->getType() == Value::Type::MAP ? &value->asValueMap() : nullptr;
}

std::string stringOf(const ValueMap& map, std::string_view key)
{
    const Value* value = find(map, key);
    return value ? value->asString() : std::string();
}

// An absent number reads as 0, just like a stored 0; code that must tell the two apart calls find
// first.
float floatOf(const ValueMap& map, std::string_view key)
{
    const Value* value = find(map, key);
    return value ? value->asFloat() : 0.0f;
}

int intOf(const ValueMap& map, std::string_view key)
{
    const Value* value = find(map, key);
    return value ? value->asInt() : 0;
}

bool boolOf(const ValueMap& map, std::string_view key)
{
    const Value* value = find(map, key);
    return value && value->asBool();
}

// The two pieces of "{a,b}", or false.
bool splitWithForm(std::string_view text, std::string_view& first, std::string_view& second)
{
    // Text outside the braces is ignored. For "{12,34}" the braces are at 0 and 6, inner is
    // "12,34" and the pieces are "12" and "34". A nested brace, a second comma or an empty piece
    // fails.
    const size_t open = text.find('{');
    const size_t close = text.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    if (inner.empty() || inner.find_first_of("{}") != std::string_view::npos)
        return false;
    const size_t comma = inner.find(',');
    if (comma == std::string_view::npos || inner.find(',', comma + 1) != std::string_view::npos)
        return false;
    first = inner.substr(0, comma);
    second = inner.substr(comma + 1);
    return !first.empty() && !second.empty();
}

// The copy supplies the terminating null that atof needs; a piece is a view into a longer text and
// has none at its end.
float numberOf(std::string_view piece)
{
    return float(utils::atof(std::string(piece).c_str()));
}

// An unlisted or empty name gives no format, and addSpriteFramesWithTexturePath then loads the
// texture without asking for one. RGB5A1 and RGBA5551 name the same format.
std::optional<backend::PixelFormat> pixelFormatNamed(std::string_view name)
{
    using backend::PixelFormat;
    if (name == "RGBA8888")
        return PixelFormat::RGBA8;
    if (name == "RGBA4444")
        return PixelFormat::RGBA4;
    if (name == "RGB5A1" || name == "RGBA5551")
        return PixelFormat::RGB5A1;
    if (name == "RGB565")
        return PixelFormat::R5G6B5;
    if (name == "R8")
        return PixelFormat::R8;
    if (name == "RG8")
        return PixelFormat::RG8;
    if (name == "RGB888")
        return PixelFormat::RGB8;
    return std::nullopt;
}

// Refuses names that start with a slash or a drive letter and names with a component that is
// exactly "..". The name must not be empty, because front() is read at once; texturePathFor tests
// for that first.
bool staysInsideFolder(std::string_view name)
{
    if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        // Both kinds of slash separate components. "a/../b" yields "a" and then "..", which is
        // refused, while "a..b" is one component and passes. After the last component start
        // becomes size + 1, which ends the loop.
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// "ui/hud.plist" becomes "ui/hud.png". With no dot at all, substr gets npos and takes the whole
// path, so the extension is simply appended.
std::string withPngExtension(std::string_view sheetPath)
{
    const size_t dot = sheetPath.find_last_of('.');
    return std::string(sheetPath.substr(0, dot)) + ".png";
}

TextureCache* textureCache()
{
    return Director::getInstance()->getTextureCache();
}

// Keeps the order of the list and drops repeats within this one frame. Clashes with the names of
// other frames are not looked at here.
std::vector<std::string> aliasesOf(const ValueMap& frame)
{
    std::vector<std::string> aliases;
    const Value* list = find(frame, "aliases");
    if (!list)
        return aliases;
    for (const Value& value : list->asValueVector()) {
        // A number, dictionary or array is no name; as a string it would be a made-up or empty one.
        if (value.getType() != Value::Type::STRING) {
            logWarn("{}[PlistSpriteSheetLoader] an alias that is not a string was skipped\n");
            continue;
        }
        std::string alias = value.asString();
        if (std::find(aliases.begin(), aliases.end(), alias) != aliases.end()) {
            logWarn("{}WARNING: an alias with name {} already exists\n", alias);
            continue;
        }
        aliases.push_back(std::move(alias));
    }
    return aliases;
}

// Null for a format that has no frame layout.
SpriteFrame* frameFrom(const ValueMap& d, int format, Texture2D* texture)
{
    using Loader = PlistSpriteSheetLoader;
    // The formats store the same facts under different keys: rectangle, rotation, offset and
    // untrimmed size. The caller skips the entry when the result is null.
    switch (format) {
    case 0: {
        const int originalWidth = intOf(d, "originalWidth");
        const int originalHeight = intOf(d, "originalHeight");
        if (originalWidth == 0 || originalHeight == 0)
            logWarn("{}WARNING: originalWidth/Height not found on the SpriteFrame. AnchorPoint won't work as "
                    "expected. Regenerate the .plist\n");
        const Rect region{floatOf(d, "x"), floatOf(d, "y"), floatOf(d, "width"), floatOf(d, "height")};
        // fabs drops a sign the sheet may carry, so -64 counts as 64.
        const Size untrimmed{std::fabs(float(originalWidth)), std::fabs(float(originalHeight))};
        return SpriteFrame::createWithTexture(texture, region, false, {floatOf(d, "offsetX"), floatOf(d, "offsetY")},
                                              untrimmed);
    }
    case 1:
    case 2: {
        // Formats 1 and 2 share their keys, but only format 2 reads the flag; in a format 1 sheet
        // it is ignored.
        const bool rotated = format == 2 && boolOf(d, "rotated");
        return SpriteFrame::createWithTexture(texture, Loader::rectFromString(stringOf(d, "frame")), rotated,
                                              Loader::pointFromString(stringOf(d, "offset")),
                                              Loader::sizeFromString(stringOf(d, "sourceSize")));
    }
    case 3: {
        const Size size = Loader::sizeFromString(stringOf(d, "spriteSize"));
        // Only the origin of textureRect is used. Width and height come from spriteSize.
        const Vec2 origin = Loader::rectFromString(stringOf(d, "textureRect")).origin;
        return SpriteFrame::createWithTexture(texture, {origin.x, origin.y, size.width, size.height},
                                              boolOf(d, "textureRotated"),
                                              Loader::pointFromString(stringOf(d, "spriteOffset")),
                                              Loader::sizeFromString(stringOf(d, "spriteSourceSize")));
    }
    default:
        return nullptr;
    }
}

}

Vec2 PlistSpriteSheetLoader::pointFromString(std::string_view text)
{
    std::string_view first;
    std::string_view second;
    if (!splitWithForm(text, first, second))
        return {};
    return {numberOf(first), numberOf(second)};
}

// Parsed as a point, so "{64,32}" gives width 64 and height 32, and faulty text gives the same
// result as a faulty point.
Size PlistSpriteSheetLoader::sizeFromString(std::string_view text)
{
    const Vec2 point = pointFromString(text);
    return {point.x, point.y};
}

Rect PlistSpriteSheetLoader::rectFromString(std::string_view text)
{
    // The closing brace wanted is the third one, after one for each pair. In "{{1,2},{3,4}}" they
    // stand at 5, 11 and 12, which leaves "{1,2},{3,4}" as inner.
    const size_t open = text.find('{');
    size_t close = text.find('}');
    for (int step = 0; step < 2 && close != std::string_view::npos; ++step)
        close = text.find('}', close + 1);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    const size_t firstClose = inner.find('}');
    if (firstClose == std::string_view::npos)
        return {};
    // Searching from the first closing brace passes over the comma inside the first pair: in
    // "{1,2},{3,4}" it finds the one at 5, not the one at 2.
    const size_t comma = inner.find(',', firstClose);
    if (comma == std::string_view::npos)
        return {};
    std::string_view x, y, width, height;
    if (!splitWithForm(inner.substr(0, comma), x, y) || !splitWithForm(inner.substr(comma + 1), width, height))
        return {};
    return {numberOf(x), numberOf(y), numberOf(width), numberOf(height)};
}

// Parses the three number lists and finishes its checks before allocating, so a refused mesh
// leaves nothing to free. Positions and texture coordinates are x, y pairs: 8 numbers make 4
// vertices, and each index must then lie between 0 and 3.
std::optional<SpritePolygon> PlistSpriteSheetLoader::initializePolygonInfo(const Size& atlasSize,
                                                                           const Size& untrimmedSize,
                                                                           std::string_view vertices,
                                                                           std::string_view verticesUV,
                                                                           std::string_view triangles)
{
    const std::vector<int> positions = utils::parseIntegers(vertices);
    const std::vector<int> uvs = utils::parseIntegers(verticesUV);
    const std::vector<int> indices = utils::parseIntegers(triangles);
    const size_t count = positions.size() / 2;
    if (atlasSize.width == 0 || atlasSize.height == 0 || uvs.size() / 2 != count)
        return std::nullopt;
    // The renderer draws whole triangles only; anything else would be resized on every frame.
    if (indices.empty() || indices.size() % 3 != 0)
        return std::nullopt;
    for (const int index : indices)
        if (index < 0 || size_t(index) >= count)
            return std::nullopt;
    if (count > TrianglesCommand::kMaxVertices || indices.size() > TrianglesCommand::kMaxIndices)
        return std::nullopt;

    const float factor = Director::getInstance()->getContentScaleFactor();
    auto* verts = new TexturedVertex[count];
    for (size_t i = 0; i < count; ++i) {
        // Sheet positions are pixels with y pointing down. Subtracting from the untrimmed height
        // turns y upward and dividing by the content scale gives points: with height 100, scale 2
        // and y 30 the vertex lands at (100 - 30) / 2 = 35.
        verts[i].position = {float(positions[2 * i]) / factor,
                             (untrimmedSize.height - float(positions[2 * i + 1])) / factor, 0.0f};
        verts[i].color = {255, 255, 255, 255};
        // Texture coordinates become fractions of the atlas, so 128 in an atlas 512 wide gives
        // 0.25. They are not turned upside down as the positions are.
        verts[i].texCoord = {float(uvs[2 * i]) / atlasSize.width, float(uvs[2 * i + 1]) / atlasSize.height};
    }
    auto* indexData = new uint16_t[indices.size()];
    for (size_t i = 0; i < indices.size(); ++i)
        indexData[i] = uint16_t(indices[i]);
    SpritePolygon polygon;
    // Both arrays pass to the polygon here; this function frees neither of them.
    polygon.adoptTriangles(verts, uint32_t(count), indexData, uint32_t(indices.size()));
    polygon.rect = {0, 0, untrimmedSize.width, untrimmedSize.height};
    return polygon;
}

std::string PlistSpriteSheetLoader::texturePathFor(const ValueMap& dictionary, std::string_view sheetPath)
{
    const ValueMap* metadata = findMap(dictionary, "metadata");
    const std::string name = metadata ? stringOf(*metadata, "textureFileName") : std::string();
    if (name.empty())
        return withPngExtension(sheetPath);
    if (!staysInsideFolder(name)) {
        logWarn("{}[PlistSpriteSheetLoader] texture file {} of {} is outside the sheet's folder\n", name, sheetPath);
        return {};
    }
    return FileUtils::getInstance()->fullPathFromRelativeFile(name, sheetPath);
}

void PlistSpriteSheetLoader::load(std::string_view filePath, SpriteFrameCache& cache)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filePath);
    if (fullPath.empty()) {
        logWarn("{}SpriteFrameCache: can not find {}\n", filePath);
        return;
    }
    const ValueMap dictionary = files->getValueMapFromFile(fullPath);
    // The path as the caller gave it, not fullPath, forms the texture path and serves as the
    // sheet's key in the cache.
    const std::string texturePath = texturePathFor(dictionary, filePath);
    if (texturePath.empty())
        return;
    addSpriteFramesWithTexturePath(dictionary, texturePath, filePath, cache);
}

void PlistSpriteSheetLoader::loadWithTextureFile(std::string_view filePath, std::string_view textureFileName,
                                                 SpriteFrameCache& cache)
{
    FileUtils* files = FileUtils::getInstance();
    const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(filePath));
    addSpriteFramesWithTexturePath(dictionary, textureFileName, filePath, cache);
}

// The caller's texture is used as it is; "textureFileName" and "pixelFormat" in the metadata are
// not read on this route.
void PlistSpriteSheetLoader::loadWithTexture(std::string_view filePath, Texture2D* texture, SpriteFrameCache& cache)
{
    FileUtils* files = FileUtils::getInstance();
    const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(filePath));
    addSpriteFramesWithDictionary(dictionary, texture, filePath, cache);
}

void PlistSpriteSheetLoader::loadFromContent(const Data& content, Texture2D* texture, SpriteFrameCache& cache)
{
    if (content.isNull())
        return;
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(content.getBytes()), int(content.getSize()));
    addSpriteFramesWithDictionary(dictionary, texture, kContentSheetPath, cache);
}

// Frames are replaced only once the texture itself has been reloaded and found under its path. If
// a step before that fails, the cached frames stay as they were.
void PlistSpriteSheetLoader::reload(std::string_view filePath, SpriteFrameCache& cache)
{
    FileUtils* files = FileUtils::getInstance();
    const ValueMap dictionary = files->getValueMapFromFile(files->fullPathForFilename(filePath));
    const std::string texturePath = texturePathFor(dictionary, filePath);
    TextureCache* textures = textureCache();
    if (texturePath.empty() || !textures || !textures->reloadTexture(texturePath))
        return;
    if (Texture2D* texture = textures->getTextureForKey(texturePath))
        reloadSpriteFramesWithDictionary(dictionary, texture, filePath, cache);
}

// A texture that cannot be loaded ends the load here, with no sheet created and no frame
// registered.
void PlistSpriteSheetLoader::addSpriteFramesWithTexturePath(const ValueMap& dictionary,
                                                            std::string_view texturePath,
                                                            std::string_view sheetPath, SpriteFrameCache& cache)
{
    TextureCache* textures = textureCache();
    if (!textures)
        return;
    const ValueMap* metadata = findMap(dictionary, "metadata");
    const auto format = metadata ? pixelFormatNamed(stringOf(*metadata, "pixelFormat")) : std::nullopt;
    Texture2D* texture =
        format ? textures->addImageWithPixelFormat(texturePath, *format) : textures->addImage(texturePath);
    if (texture)
        addSpriteFramesWithDictionary(dictionary, texture, sheetPath, cache);
}

// Adds new names only: a frame already in the cache is kept, so loading a sheet twice does not
// replace anything under its main names. Replacing is the job of reloadSpriteFramesWithDictionary.
// A sheet the cache already knows is continued, not started afresh.
void PlistSpriteSheetLoader::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture,
                                                           std::string_view sheetPath, SpriteFrameCache& cache)
{
    const ValueMap* frames = findMap(dictionary, "frames");
    if (!frames)
        return;
    std::shared_ptr<SpriteSheet> sheet = cache.getSpriteSheet(sheetPath);
    if (!sheet) {
        sheet = std::make_shared<SpriteSheet>();
        sheet->format = kFormat;
        sheet->path = sheetPath;
    }
    const ValueMap* metadata = findMap(dictionary, "metadata");
    const int format = metadata ? intOf(*metadata, "format") : 0;
    // Only polygon meshes need the atlas size, to turn their pixel coordinates into fractions.
    const Size atlasSize =
        metadata && find(*metadata, "size") ? sizeFromString(stringOf(*metadata, "size")) : Size();

    TextureCache* textures = textureCache();
    const std::string textureFile = textures ? textures->getTextureFilePath(texture) : std::string();
    // One Image serves the nine-patch frames of the whole sheet. It is read at the first such
    // frame, and imageTried keeps a failed read from being repeated for each further one.
    Image* image = nullptr;
    bool imageTried = false;

    for (const auto& [name, entry] : *frames) {
        if (cache.findFrame(name) || entry.getType() != Value::Type::MAP)
            continue;
        const ValueMap& d = entry.asValueMap();
        SpriteFrame* frame = frameFrom(d, format, texture);
        if (!frame)
            continue;
        std::vector<std::string> aliases;
        // Aliases, polygons and anchors are taken from format 3 sheets only.
        if (format == 3) {
            aliases = aliasesOf(d);
            if (find(d, "vertices")) {
                auto polygon = initializePolygonInfo(atlasSize, frame->getUntrimmedSizeInPixels(),
                                                     stringOf(d, "vertices"), stringOf(d, "verticesUV"),
                                                     stringOf(d, "triangles"));
                if (polygon)
                    frame->setPolygonInfo(*polygon);
                else
                    logWarn("{}[PlistSpriteSheetLoader] frame {} of {} has a broken polygon; kept as a rect\n",
                            name, sheetPath);
            }
            // The test for the key matters: parsing an absent anchor would still set a point, and
            // the frame would then report an anchor the sheet never gave.
            if (find(d, "anchor"))
                frame->setAnchorPoint(pointFromString(stringOf(d, "anchor")));
        }
        if (NinePatchImageParser::isNinePatchImage(name)) {
            if (!imageTried) {
                imageTried = true;
                image = new Image();
                if (!image->initWithImageFile(textureFile)) {
                    image->release();
                    image = nullptr;
                }
            }
            if (image) {
                // The image holds the whole texture, so the parser also gets the frame's pixel
                // rectangle and rotation to find the part that belongs to this frame.
                NinePatchImageParser parser(image, frame->getRectInPixels(), frame->isRotated());
                cache.addSpriteFrameCapInset(frame, parser.parseCenterRect(), texture);
            }
        }
        cache.insertFrame(sheet, name, frame);
        // Aliases are registered with the same SpriteFrame object, so a change made through one
        // name shows under the others.
        for (const std::string& alias : aliases)
            cache.insertFrame(sheet, alias, frame);
    }
    sheet->full = true;
    // Gives back the reference from new Image(). After a failed read the pointer is already null,
    // so the image is not released twice.
    if (image)
        image->release();
}

void PlistSpriteSheetLoader::reloadSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture,
                                                              std::string_view sheetPath, SpriteFrameCache& cache)
{
    const ValueMap* frames = findMap(dictionary, "frames");
    if (!frames)
        return;
    auto sheet = std::make_shared<SpriteSheet>();
    sheet->format = kFormat;
    sheet->path = sheetPath;
    const ValueMap* metadata = findMap(dictionary, "metadata");
    const int format = metadata ? intOf(*metadata, "format") : 0;
    for (const auto& [name, entry] : *frames) {
        if (entry.getType() != Value::Type::MAP)
            continue;
        // The old entry goes first, even if no new frame can be built from the sheet. Sprites that
        // retain the old frame object go on holding it; only later lookups by name get the new
        // one.
        cache.eraseFrame(std::string_view(name));
        const ValueMap& d = entry.asValueMap();
        SpriteFrame* frame = frameFrom(d, format, texture);
        if (!frame)
            continue;
        const std::vector<std::string> aliases = format == 3 ? aliasesOf(d) : std::vector<std::string>();
        cache.insertFrame(sheet, name, frame);
        for (const std::string& alias : aliases)
            cache.insertFrame(sheet, alias, frame);
    }
}

}
