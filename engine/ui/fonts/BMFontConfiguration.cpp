/*
 * Reads bitmap-font descriptions in text or binary form into glyph, kerning and page data, and
 * keeps the parsed results by path. loadCached looks in a process-wide map and calls create on a
 * miss; create runs parseFile, which picks the parser from the first bytes. Both parsers feed the
 * same addGlyph, setPage and warning code, so page 0 is treated alike in either form. Damaged
 * lines or blocks are skipped or end the parse early, and what was read before them is kept.
 */
#include "ui/fonts/BMFontConfiguration.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace ax {

namespace {

// Counts the closing zero too, so the longest line that is read has 511 bytes.
constexpr size_t kLineCapacity = 512;
constexpr size_t kMaxPageNameBytes = 255;
constexpr size_t kBlockHeaderBytes = 5;
constexpr size_t kCharRecordBytes = 20;
constexpr size_t kKerningRecordBytes = 10;

// Created on first use and dropped by purgeCache. Each stored pointer owns one reference. The
// transparent comparison lets find take a string_view without building a std::string.
std::map<std::string, BMFontConfiguration*, std::less<>>* configurationCache = nullptr;

// The value right after the key, found at or after `from`; the cursor moves past the key.
const char* findValue(const char*& from, const char* key)
{
    // Plain substring search from the cursor onward, so keys must be asked for in the order in
    // which the line holds them; a key lying before the cursor is not found. A missing key leaves
    // the cursor where it was.
    const char* found = std::strstr(from, key);
    if (!found)
        return nullptr;
    from = found + std::strlen(key);
    return from;
}

// Decimal conversions as formatted input does them: blanks skipped, stops at the first misfit.
bool readLong(const char* value, long& out)
{
    if (!value)
        return false;
    char* end = nullptr;
    out = std::strtol(value, &end, 10);
    // When no digit was converted, strtol leaves end at the start, which tells a missing number
    // from a real 0.
    return end != value;
}

bool readInt(const char*& cursor, const char* key, int32_t& out)
{
    long value = 0;
    if (!readLong(findValue(cursor, key), value))
        return false;
    // Clamps rather than wraps: where long has 64 bits, 3000000000 becomes 2147483647. On failure
    // out keeps its old value, but the cursor has already moved if the key was there.
    out = int32_t(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
    return true;
}

bool readShort(const char*& cursor, const char* key, int16_t& out)
{
    long value = 0;
    if (!readLong(findValue(cursor, key), value))
        return false;
    // Keeps the low 16 bits instead of clamping, so 65535 becomes -1 and 70000 becomes 4464.
    out = int16_t(uint16_t(uint64_t(value)));
    return true;
}

bool readUnsigned(const char*& cursor, const char* key, uint32_t& out)
{
    const char* value = findValue(cursor, key);
    if (!value)
        return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    // Keeps the low 32 bits. strtoull accepts a minus sign and wraps, so "-1" becomes 4294967295.
    out = uint32_t(parsed);
    return end != value;
}

bool readFloat(const char*& cursor, const char* key, float& out)
{
    const char* value = findValue(cursor, key);
    if (!value)
        return false;
    char* end = nullptr;
    out = std::strtof(value, &end);
    return end != value;
}

// Builds little-endian values byte by byte, so the data needs no alignment and the host's byte
// order does not matter: bytes 34 12 in hex give 0x1234. The signed form reads FE FF as -2.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int16_t s16(const uint8_t* p) { return int16_t(u16(p)); }
// Each byte is widened to unsigned before the shift; a promoted int shifted by 24 could run into
// the sign bit.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

}

BMFontConfiguration::~BMFontConfiguration() = default;

BMFontConfiguration* BMFontConfiguration::create(std::string_view path)
{
    auto* configuration = new BMFontConfiguration();
    // A null set is the failure signal of parsing. The new object still holds its first reference
    // then, so release frees it; on success autorelease takes that reference over, and a caller
    // must retain what it keeps.
    configuration->characterSet = configuration->parseFile(path);
    if (!configuration->characterSet) {
        configuration->release();
        return nullptr;
    }
    configuration->autorelease();
    return configuration;
}

BMFontConfiguration* BMFontConfiguration::loadCached(std::string_view path)
{
    if (!configurationCache)
        configurationCache = new std::map<std::string, BMFontConfiguration*, std::less<>>();
    auto found = configurationCache->find(path);
    // The pointer is borrowed from the cache, so a caller that needs it after purgeCache must
    // retain it.
    if (found != configurationCache->end() && found->second)
        return found->second;
    BMFontConfiguration* configuration = create(path);
    // Failures are not stored, so the next call for the same path reads the file again.
    if (!configuration)
        return nullptr;
    // create returns an autoreleased object; without this reference the cache would soon point at
    // a freed one.
    configuration->retain();
    // Reached only with an entry whose pointer is null. It must go first, because emplace does not
    // replace an existing key.
    if (found != configurationCache->end())
        configurationCache->erase(found);
    configurationCache->emplace(std::string(path), configuration);
    return configuration;
}

void BMFontConfiguration::purgeCache()
{
    if (!configurationCache)
        return;
    for (auto& [path, configuration] : *configurationCache)
        if (configuration)
            configuration->release();
    delete configurationCache;
    // Reset to null so that the next loadCached builds a new map instead of using the deleted one.
    configurationCache = nullptr;
}

std::unique_ptr<BMFontConfiguration::CharacterSet> BMFontConfiguration::parseFile(std::string_view path)
{
    const std::string contents = FileUtils::getInstance()->getStringFromFile(path);
    if (contents.empty())
        return nullptr;
    // Binary files are told apart by their first three letters, and the size goes along because
    // binary data may contain zero bytes. Both parsers copy what they keep, since contents ends
    // with this method.
    if (contents.size() >= 3 && contents.compare(0, 3, "BMF") == 0)
        return parseBinaryData(reinterpret_cast<const uint8_t*>(contents.data()), contents.size(), path);
    // parseText cuts at the first zero byte, so such a file would yield an empty but valid
    // configuration; it is refused here instead.
    if (contents[0] == '\0') {
        logWarn("{}engine: Error parsing FNTfile {}\n", path);
        return nullptr;
    }
    return parseText(contents, path);
}

std::unique_ptr<BMFontConfiguration::CharacterSet> BMFontConfiguration::parseText(std::string_view text, std::string_view path)
{
    auto set = std::make_unique<CharacterSet>();
    // Cutting at the first zero byte keeps the copied lines free of embedded terminators. With no
    // zero byte, find gives npos and the whole text stays.
    text = text.substr(0, text.find('\0'));
    char line[kLineCapacity];
    size_t skippedLines = 0;
    // Only lines that a line feed ends are read.
    for (size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n')) {
        const std::string_view current = text.substr(0, feed);
        // Done before the length check, so that skipping a long line still moves on and the loop
        // ends.
        text.remove_prefix(feed + 1);
        if (current.size() >= kLineCapacity) {
            ++skippedLines;
            continue;
        }
        std::memcpy(line, current.data(), current.size());
        line[current.size()] = '\0';
        parseTextLine(line, path, *set);
    }
    if (skippedLines)
        logWarn("{}[BMFontConfiguration] {}: skipped {} lines longer than {} bytes\n", path, skippedLines,
            kLineCapacity - 1);
    warnAboutExtraPages(path);
    return set;
}

void BMFontConfiguration::parseTextLine(const char* line, std::string_view path, CharacterSet& set)
{
    // Prefixes must match from the very first character, so an indented line is ignored. "chars c"
    // is tested before "char" because the glyph count line begins with both and would otherwise be
    // read as a glyph.
    const auto startsWith = [line](const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; };
    if (startsWith("info face"))
        parseInfoLine(line);
    else if (startsWith("common lineHeight"))
        parseCommonLine(line);
    else if (startsWith("page id"))
        parsePageLine(line, path);
    else if (startsWith("chars c"))
        return;
    else if (startsWith("char"))
        parseCharLine(line, path, set);
    else if (startsWith("kerning first"))
        parseKerningLine(line);
}

void BMFontConfiguration::parseInfoLine(const char* line)
{
    int32_t size = 0;
    if (readInt(line, "size=", size))
        fontSize = size;
}

void BMFontConfiguration::parseCommonLine(const char* line)
{
    int32_t height = 0;
    if (readInt(line, "lineHeight=", height))
        commonHeight = height;
}

void BMFontConfiguration::parsePageLine(const char* line, std::string_view path)
{
    int32_t id = 0;
    const char* cursor = line;
    if (!readInt(cursor, "id=", id))
        return;
    // Other pages are only counted, for the warning after parsing; their file names are not read.
    if (id != 0) {
        ++extraPages;
        return;
    }
    const char* name = findValue(cursor, "file=\"");
    // The name ends at the next quote, so spaces inside it survive and a carriage return at the
    // line's end stays out.
    const char* close = name ? std::strchr(name, '"') : nullptr;
    if (!close) {
        logWarn("{}[BMFontConfiguration] {}: page line without a file name\n", path);
        return;
    }
    setPage(std::string_view(name, size_t(close - name)), path);
}

void BMFontConfiguration::parseCharLine(const char* line, std::string_view path, CharacterSet& set)
{
    BMGlyphDef glyph;
    const char* cursor = line;
    // The || chain runs left to right and each read moves the cursor, so the order here has to
    // follow the order of the fields in the line. The first missing field drops the whole glyph.
    if (!readUnsigned(cursor, "id=", glyph.charID) || !readFloat(cursor, "x=", glyph.rect.origin.x)
        || !readFloat(cursor, "y=", glyph.rect.origin.y) || !readFloat(cursor, "width=", glyph.rect.size.width)
        || !readFloat(cursor, "height=", glyph.rect.size.height) || !readShort(cursor, "xoffset=", glyph.xOffset)
        || !readShort(cursor, "yoffset=", glyph.yOffset) || !readShort(cursor, "xadvance=", glyph.xAdvance)) {
        logWarn("{}[BMFontConfiguration] {}: skipped an incomplete char line\n", path);
        return;
    }
    int32_t page = 0;
    // A line without a page field counts as page 0 and is kept.
    if (readInt(cursor, "page=", page) && page != 0) {
        ++droppedGlyphs;
        return;
    }
    addGlyph(glyph, set);
}

void BMFontConfiguration::parseKerningLine(const char* line)
{
    int32_t first = 0;
    int32_t second = 0;
    int32_t amount = 0;
    const char* cursor = line;
    // The dictionary is written only once all three numbers are read; a repeated pair overwrites
    // the earlier amount.
    if (readInt(cursor, "first=", first) && readInt(cursor, "second=", second) && readInt(cursor, "amount=", amount))
        kerningDictionary[kerningKey(uint32_t(first), uint32_t(second))] = amount;
}

void BMFontConfiguration::addGlyph(const BMGlyphDef& glyph, CharacterSet& set)
{
    // A repeated id replaces the earlier glyph, while the set still holds the id once.
    fontDefDictionary[glyph.charID] = glyph;
    set.insert(glyph.charID);
}

void BMFontConfiguration::setPage(std::string_view name, std::string_view path)
{
    if (name.size() > kMaxPageNameBytes) {
        logWarn("{}[BMFontConfiguration] {}: page file name longer than {} bytes skipped\n", path, kMaxPageNameBytes);
        return;
    }
    // Checked before the name is joined with the font's path. A refused name leaves atlasName as
    // it was, and the glyphs are still loaded.
    if (!FileUtils::isSafeExternalName(name)) {
        logWarn("{}[BMFontConfiguration] {}: page file {} is outside the font's folder\n", path, name);
        return;
    }
    atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, path);
}

void BMFontConfiguration::warnAboutExtraPages(std::string_view path) const
{
    if (extraPages || droppedGlyphs)
        logWarn("{}[BMFontConfiguration] {}: more than one page; only page 0 is used, {} glyphs dropped\n", path,
            droppedGlyphs);
}

std::unique_ptr<BMFontConfiguration::CharacterSet> BMFontConfiguration::parseBinaryData(const uint8_t* data,
    size_t length, std::string_view path)
{
    auto set = std::make_unique<CharacterSet>();
    // Starts behind the three letters and the byte after them. Each block then has a type byte and
    // a four-byte length.
    size_t position = 4;
    while (position + kBlockHeaderBytes <= length) {
        const uint8_t type = data[position];
        const size_t size = u32(data + position + 1);
        position += kBlockHeaderBytes;
        // Cannot underflow, since the loop condition leaves room for the header. With length 100
        // and position 20, a size of 80 fits and 81 ends the loop, keeping the blocks read so far.
        if (size > length - position) {
            logWarn("{}[BMFontConfiguration] {}: block {} runs past the end of the file\n", path, type);
            break;
        }
        const uint8_t* block = data + position;
        // Advanced before the switch, so every case, unknown types included, continues at the next
        // block.
        position += size;
        switch (type) {
        case 1:
            if (size >= 2)
                fontSize = u16(block);
            break;
        case 2:
            if (size >= 2)
                commonHeight = u16(block);
            break;
        case 3: {
            // Names are zero-terminated, one after another, and only the first is used. For
            // "a.png" and "b.png" the size is 12 and the first zero is at 5, so 6 < 12 shows that
            // more follows. The counter rises by one however many names follow, which is enough to
            // trigger the warning.
            const auto* end = static_cast<const uint8_t*>(std::memchr(block, 0, size));
            const size_t first = end ? size_t(end - block) : size;
            setPage(std::string_view(reinterpret_cast<const char*>(block), first), path);
            if (end && size_t(end - block) + 1 < size)
                ++extraPages;
            break;
        }
        case 4:
            // Integer division ignores a partial record at the end: 45 bytes give two glyphs.
            for (size_t record = 0; record < size / kCharRecordBytes; ++record) {
                const uint8_t* r = block + record * kCharRecordBytes;
                // Byte 18 holds the page, so a glyph on another page is dropped before it is
                // decoded.
                if (r[18] != 0) {
                    ++droppedGlyphs;
                    continue;
                }
                BMGlyphDef glyph;
                glyph.charID = u32(r);
                glyph.rect = Rect(u16(r + 4), u16(r + 6), u16(r + 8), u16(r + 10));
                // Offsets and advance are signed, unlike the rectangle, because a glyph may start
                // left of the pen.
                glyph.xOffset = s16(r + 12);
                glyph.yOffset = s16(r + 14);
                glyph.xAdvance = s16(r + 16);
                addGlyph(glyph, *set);
            }
            break;
        case 5:
            for (size_t record = 0; record < size / kKerningRecordBytes; ++record) {
                const uint8_t* r = block + record * kKerningRecordBytes;
                // The two ids take four bytes each and the signed amount two, so FE FF in hex
                // moves the pair 2 units closer.
                kerningDictionary[kerningKey(u32(r), u32(r + 4))] = s16(r + 8);
            }
            break;
        default:
            break;
        }
    }
    warnAboutExtraPages(path);
    return set;
}

}
