/*
 * Finds the stretch area of a nine-patch frame by reading alpha along two edges of its region. The
 * caller sets image, region and rotation, then parseCenterRect checks the pixel layout, holds the
 * region to the image, scans one edge per axis with scanRun and scales the result to points.
 * alphaAt reads raw bytes and relies on those layout checks having passed first.
 */
#include "renderer/NinePatchImageParser.h"

#include <algorithm>
#include <cmath>

#include "base/Director.h"
#include "base/Log.h"
#include "renderer/Image.h"

namespace ax {

namespace {

constexpr std::string_view kNinePatchSuffix = ".9.png";

// A sheet's number as a pixel position or extent no larger than high.
int clampedPixels(float value, int high)
{
    // The fraction is cut off, so 12.7 becomes 12. The value must not be NaN, whose cast to int is
    // undefined, and high must not be negative.
    return int(std::clamp(value, 0.0f, float(high)));
}

bool isFinite(const Rect& rect)
{
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

}

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& region, bool rotated)
{
    setSpriteFrameInfo(image, region, rotated);
}

void NinePatchImageParser::setSpriteFrameInfo(Image* newImage, const Rect& region, bool rotated)
{
    image = newImage;
    imageFrame = region;
    imageRotated = rotated;
}

bool NinePatchImageParser::isNinePatchImage(std::string_view name)
{
    // A bare ".9.png" with no name in front is refused, and the match is case-sensitive.
    return name.size() > kNinePatchSuffix.size() && name.ends_with(kNinePatchSuffix);
}

Rect NinePatchImageParser::parseCenterRect() const
{
    // Counted in 64 bits because 32768 x 32768 x 4 no longer fits an int.
    const int64_t pixelBytes = image ? int64_t(image->getWidth()) * image->getHeight() * 4 : 0;
    if (!image || image->getPixelFormat() != backend::PixelFormat::RGBA8 ||
        image->getDataLen() - image->getHeaderOffset() < pixelBytes)
        return Rect();
    if (!isFinite(imageFrame)) {
        logWarn("{}[NinePatchImageParser] the region is not a finite rectangle\n");
        return Rect();
    }
    // The region is walked pixel by pixel, so it is held to the image.
    const int x0 = clampedPixels(imageFrame.origin.x, image->getWidth());
    const int y0 = clampedPixels(imageFrame.origin.y, image->getHeight());
    // A turned frame covers its height along the image's x axis, so the sizes trade places here
    // and back again below.
    const int spanX = clampedPixels(imageRotated ? imageFrame.size.height : imageFrame.size.width,
                                    image->getWidth() - x0);
    const int spanY = clampedPixels(imageRotated ? imageFrame.size.width : imageFrame.size.height,
                                    image->getHeight() - y0);
    const int width = imageRotated ? spanY : spanX;
    const int height = imageRotated ? spanX : spanY;
    Rect centre;
    if (imageRotated) {
        // The stored region is height wide and width high: its top row runs along the image's top
        // row, its last column down the image's column x0 + height - 1.
        const Run horizontal = scanRun(x0, y0, 1, 0, height);
        const Run vertical = scanRun(x0 + height - 1, y0, 0, 1, width);
        // The last column read downwards is the frame's top row from left to right. The stored top
        // row is its left column read from the bottom, hence the mirroring: with height 20, a run
        // from 5 to 12 gives y 8 and height 7.
        centre = Rect(float(vertical.start), float(height - horizontal.end), float(vertical.end - vertical.start),
                      float(horizontal.end - horizontal.start));
    } else {
        const Run horizontal = scanRun(x0, y0, 1, 0, width);
        const Run vertical = scanRun(x0, y0, 0, 1, height);
        centre = Rect(float(horizontal.start), float(vertical.start), float(horizontal.end - horizontal.start),
                      float(vertical.end - vertical.start));
    }
    const float scale = Director::getInstance()->getContentScaleFactor();
    return Rect(centre.origin.x / scale, centre.origin.y / scale, centre.size.width / scale, centre.size.height / scale);
}

// With alpha 255 at pixels 3 to 6 of 10 and 0 elsewhere, start becomes 3 and end 7, one past the
// run. A fully transparent edge gives 0, 0.
NinePatchImageParser::Run NinePatchImageParser::scanRun(int x, int y, int dx, int dy, int extent) const
{
    Run run{0, 0};
    // Seeding with the first pixel's alpha lets a run that begins at the edge keep start 0.
    int last = alphaAt(x, y);
    // Position extent lies one past the region and counts as transparent.
    for (int d = 0; d <= extent; ++d) {
        const int alpha = d < extent ? alphaAt(x + d * dx, y + d * dy) : 0;
        if (alpha != last) {
            if (alpha == 0) {
                run.end = d;
                break;
            }
            run.start = d;
        }
        last = alpha;
    }
    return run;
}

int NinePatchImageParser::alphaAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= image->getWidth() || y >= image->getHeight())
        return 0;
    const uint8_t* pixels = image->getData() + image->getHeaderOffset();
    return pixels[(int64_t(y) * image->getWidth() + x) * 4 + 3];
}

}
