"""Sprite sheets: frames packed into one PNG atlas, and the property list that names their rectangles."""
import os
import plistlib

from PIL import Image

# Transparent points between packed frames; the edge pixels of each frame are copied into it, so a tile drawn
# scaled with linear filtering takes no colour from its atlas neighbours.
PADDING = 2
# The atlas grows in rows no wider than this, unless one frame is wider.
MAX_ROW = 2048


def save_png(image, path):
    """The same image always gives the same bytes: no time stamps or text chunks."""
    image.save(path, "PNG", optimize=False, compress_level=9)


def pack(images):
    """Frame name -> (x, y) in an atlas of rows, tallest frames first; returns the places and the atlas size."""
    order = sorted(images, key=lambda name: (-images[name].height, -images[name].width, name))
    total = sum((image.width + 2 * PADDING) * (image.height + 2 * PADDING) for image in images.values())
    widest = max(image.width for image in images.values()) + 2 * PADDING
    row_width = max(widest, min(MAX_ROW, int((total ** 0.5) * 1.2)))
    places, x, y, row_height, width = {}, 0, 0, 0, 0
    for name in order:
        w, h = images[name].width + 2 * PADDING, images[name].height + 2 * PADDING
        if x + w > row_width:
            x, y, row_height = 0, y + row_height, 0
        places[name] = (x + PADDING, y + PADDING)
        x += w
        row_height = max(row_height, h)
        width = max(width, x)
    return places, (width, y + row_height)


def extrude(atlas, image, x, y):
    """Pastes the frame and copies its outermost rows and columns into the padding around it."""
    atlas.paste(image, (x, y))
    w, h = image.size
    for step in range(1, PADDING + 1):
        atlas.paste(image.crop((0, 0, w, 1)), (x, y - step))
        atlas.paste(image.crop((0, h - 1, w, h)), (x, y + h - 1 + step))
        atlas.paste(image.crop((0, 0, 1, h)), (x - step, y))
        atlas.paste(image.crop((w - 1, 0, w, h)), (x + w - 1 + step, y))


def write_sheet(folder, sheet, images):
    """Writes SHEET (a .plist) and its .png atlas from a dict frame name -> RGBA image."""
    image_name = sheet.replace(".plist", ".png")
    places, size = pack(images)
    atlas = Image.new("RGBA", size, (0, 0, 0, 0))
    for name, (x, y) in places.items():
        extrude(atlas, images[name].convert("RGBA"), x, y)
    save_png(atlas, os.path.join(folder, image_name))
    entries = {}
    for name in images:
        x, y = places[name]
        w, h = images[name].size
        entries[name] = {"frame": "{{%d,%d},{%d,%d}}" % (x, y, w, h), "offset": "{0,0}",
                         "rotated": False, "sourceColorRect": "{{0,0},{%d,%d}}" % (w, h),
                         "sourceSize": "{%d,%d}" % (w, h)}
    root = {"frames": entries, "metadata": {"format": 2, "textureFileName": image_name,
                                            "realTextureFileName": image_name, "size": "{%d,%d}" % size}}
    with open(os.path.join(folder, sheet), "wb") as out:
        plistlib.dump(root, out, fmt=plistlib.FMT_XML)
