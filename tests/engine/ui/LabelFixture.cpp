/*
 * Generates the small bitmap fonts and PNG images that label tests load from a temporary
 * directory. One function writes the text of a font description, and another saves such a
 * description with the page image it names, so the two must agree on the file name.
 */
#include "LabelFixture.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace ax::test {

std::string gridFontDescription(std::string_view extraChars)
{
    std::string text = "info face=\"Grid\" size=10\n"
                       "common lineHeight=10 base=8 scaleW=64 scaleH=32 pages=1\n"
                       "page id=0 file=\"grid.png\"\n";
    text += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5 page=0 chnl=15\n";
    // Letters share one rectangle of the page, so a solid image serves them all.
    for (char c = 'a'; c <= 'z'; ++c)
        text += fmt::format("char id={} x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n",
            int(c));
    for (char c = 'A'; c <= 'Z'; ++c)
        text += fmt::format("char id={} x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n",
            int(c));
    // Appended as is, so extra entries must be whole lines.
    text += extraChars;
    return text;
}

void writePng(const std::string& path, int32_t width, int32_t height, const std::vector<FilledRect>& rects)
{
    std::vector<uint8_t> pixels(size_t(width * height * 4), 0);
    for (const FilledRect& rect : rects) {
        // Nothing is clipped: rectangles must lie inside the image. At width 32, pixel (16, 1)
        // starts at byte (32 + 16) * 4 = 192.
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
            for (int32_t x = rect.x; x < rect.x + rect.width; ++x)
                std::copy(rect.rgba.begin(), rect.rgba.end(), pixels.begin() + (y * width + x) * 4);
        }
    }
    stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
}

std::string writeBitmapFont(const TempDirectory& dir, std::string_view name, std::string_view description,
    int32_t pageWidth, int32_t pageHeight, uint32_t rgba)
{
    dir.writeFile(name, description);
    // Bytes go out in memory order, so on a little-endian machine 0xff0000ff is opaque red.
    std::vector<uint32_t> pixels(size_t(pageWidth * pageHeight), rgba);
    const std::string description8(description);
    const size_t fileKey = description8.find("file=\"");
    // The 6 skips file=" itself. The description must name a page, and the first one named is
    // written.
    const size_t fileEnd = description8.find('"', fileKey + 6);
    const std::string page = description8.substr(fileKey + 6, fileEnd - fileKey - 6);
    stbi_write_png((dir / page).c_str(), pageWidth, pageHeight, 4, pixels.data(), pageWidth * 4);
    return dir / name;
}

}
