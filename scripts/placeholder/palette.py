"""The one palette and light direction every painter draws with, and the drawing helpers they share."""
import colorsys
import random
import zlib

from PIL import Image, ImageChops, ImageDraw, ImageFilter

# Light falls from the upper left: lit edges face up and left, shaded edges down and right.
LIGHT = (-1, -1)

# Points of one block of the world.
BLOCK = 80

# The world's colours, by material.
EARTH = (124, 86, 54)
CLAY = (160, 98, 70)
SAND = (216, 190, 128)
SNOW = (232, 240, 248)
ROCK = (116, 114, 112)
STONE = (136, 132, 124)
GRASS = (84, 150, 58)
LEAF = (62, 128, 52)
WOOD = (152, 104, 60)
BARK = (104, 70, 42)
BRICK = (164, 74, 54)
MORTAR = (196, 184, 160)
METAL = (150, 160, 172)
BRASS = (196, 160, 74)
GLASS = (176, 214, 232)
WATER = (52, 116, 204)
LAVA = (236, 96, 24)
ACID = (120, 214, 56)
COPPER = (206, 118, 62)
CLOTH = (60, 90, 170)
INK = (34, 28, 24)
WHITE = (255, 255, 255)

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


def rng(name):
    return random.Random(seed(name))


def hue_colour(name):
    r, g, b = colorsys.hsv_to_rgb((seed(name) % 997) / 997.0, 0.6, 0.95)
    return (int(r * 255), int(g * 255), int(b * 255), 255)


def shade(colour, amount):
    """Lighter for amount > 0, darker for amount < 0 (-1 black, 1 white); alpha is kept."""
    rgb = colour[:3]
    if amount >= 0:
        rgb = tuple(int(c + (255 - c) * amount) for c in rgb)
    else:
        rgb = tuple(int(c * (1 + amount)) for c in rgb)
    return rgb + tuple(colour[3:])


def rgba(colour, alpha=255):
    return tuple(colour[:3]) + (alpha,)


def hex_colour(text, default):
    try:
        return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))
    except (TypeError, ValueError, IndexError):
        return default


def speckle(size, colour, spread, name, grain=4):
    """A flat colour broken by square grains of lighter and darker tone, the same for the same name."""
    width, height = size
    random_ = rng(name)
    small = Image.new("RGBA", ((width + grain - 1) // grain, (height + grain - 1) // grain))
    small.putdata([rgba(shade(colour, random_.uniform(-spread, spread)))
                   for _ in range(small.width * small.height)])
    return small.resize((small.width * grain, small.height * grain), Image.NEAREST).crop((0, 0, width, height))


def bevel(image, sides=(True, True, True, True), depth=6, light=0.28, dark=0.35):
    """Lights the faces toward the light and shades those away from it, on the sides asked
    (up, right, down, left); the others stay flat so neighbours join."""
    width, height = image.size
    overlay = Image.new("RGBA", image.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(overlay)
    up, right, down, left = sides
    for step in range(depth):
        fade = 1 - step / depth
        lit = (255, 255, 255, int(255 * light * fade))
        shadow = (0, 0, 0, int(255 * dark * fade))
        if up:
            draw.line((0, step, width - 1, step), fill=lit)
        if left:
            draw.line((step, 0, step, height - 1), fill=lit)
        if down:
            draw.line((0, height - 1 - step, width - 1, height - 1 - step), fill=shadow)
        if right:
            draw.line((width - 1 - step, 0, width - 1 - step, height - 1), fill=shadow)
    return Image.alpha_composite(image, overlay)


def outline(image, colour=INK, width=2):
    """A dark rim around the opaque parts of a sprite, so a shape reads against any ground."""
    alpha = image.getchannel("A").point(lambda a: 255 if a > 96 else 0)
    grown = alpha.filter(ImageFilter.MaxFilter(width * 2 + 1))
    rim = Image.new("RGBA", image.size, rgba(colour))
    rim.putalpha(ImageChops.subtract(grown, alpha))
    return Image.alpha_composite(rim, image)


def soft_disc(size, colour, softness=0.5):
    """A round puff whose alpha falls off toward its rim."""
    image = Image.new("RGBA", (size, size), rgba(colour, 0))
    alpha = Image.new("L", (size, size), 0)
    inset = int(size * softness / 4)
    ImageDraw.Draw(alpha).ellipse((inset, inset, size - 1 - inset, size - 1 - inset), fill=255)
    image.putalpha(alpha.filter(ImageFilter.GaussianBlur(max(1, size * softness / 8))))
    return image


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
