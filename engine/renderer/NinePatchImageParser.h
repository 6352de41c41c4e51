#pragma once

// Finds the stretchable centre of a nine-patch image (".9.png"): opaque runs in its one-pixel border,
// along the top row for the horizontal extent and down the left column for the vertical one. The
// region may be a frame of a sheet, stored turned 90 degrees clockwise.

#include <string_view>

#include "base/math/Rect.h"

namespace ax {

class Image;

class NinePatchImageParser {
public:
    NinePatchImageParser() = default;
    // The image stays the caller's; the region is in pixels (unrotated width and height).
    NinePatchImageParser(Image* image, const Rect& region, bool rotated);
    virtual ~NinePatchImageParser() = default;

    void setSpriteFrameInfo(Image* image, const Rect& region, bool rotated);

    static bool isNinePatchImage(std::string_view name);

    // In points, origin at the top-left of the unrotated region; a zero rect for images without
    // 4-byte pixels.
    Rect parseCenterRect() const;

private:
    struct Run {
        int start;
        int end;
    };

    // A run of opaque pixels from (x, y) on, stepping by (dx, dy) for extent pixels. A run still
    // open at the end ends there; pixels outside the image count as transparent.
    Run scanRun(int x, int y, int dx, int dy, int extent) const;
    int alphaAt(int x, int y) const;

    Image* image = nullptr;
    Rect imageFrame;
    bool imageRotated = false;
};

}
