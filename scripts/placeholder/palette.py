"""The one palette and light direction every painter draws with, and the drawing helpers they share."""
import colorsys
import zlib

from PIL import Image, ImageDraw

# Light falls from the upper left: lit edges face up and left, shaded edges down and right.
LIGHT = (-1, -1)

# Points of a fallback frame.
CELL = 40
# Fallbacks that are see-through in the real art: the inner frame laid over the window's panels.
CLEAR_FRAMES = {"panels/v2-transparent/brass-background"}
# Fallbacks drawn as framed boards of their own size: the title artwork holds the title screen's forms.
BOARDS = {"title/frame": (840, 960)}
BOARD_FILL, BOARD_EDGE, BOARD_BORDER = (0xde, 0xc4, 0x96, 255), (0x5a, 0x3a, 0x1e, 255), 14


def seed(name):
    """A stable number for a frame name, so its drawing is the same on every run."""
    return zlib.crc32(name.encode())


def hue_colour(name):
    r, g, b = colorsys.hsv_to_rgb((seed(name) % 997) / 997.0, 0.6, 0.95)
    return (int(r * 255), int(g * 255), int(b * 255), 255)


def fallback(name):
    """A frame no painter claims: a filled disc in a colour of its own on a transparent square."""
    if name in BOARDS:
        image = Image.new("RGBA", BOARDS[name], BOARD_EDGE)
        width, height = BOARDS[name]
        ImageDraw.Draw(image).rectangle((BOARD_BORDER, BOARD_BORDER, width - 1 - BOARD_BORDER,
                                         height - 1 - BOARD_BORDER), fill=BOARD_FILL)
        return image
    image = Image.new("RGBA", (CELL, CELL), (0, 0, 0, 0))
    if name in CLEAR_FRAMES:
        return image
    ImageDraw.Draw(image).ellipse((2, 2, CELL - 3, CELL - 3), fill=hue_colour(name))
    return image


def from_pixels(width, height, pixel):
    """An RGBA image whose pixel (x, y) is pixel(x, y) -> 4 bytes."""
    data = b"".join(pixel(x, y) for y in range(height) for x in range(width))
    return Image.frombytes("RGBA", (width, height), data)
