"""The sky's scenery (mountains, hills, their accents and the ground under them), the cave lattices behind the
base layer and the title screen, and the map window's backdrop."""
import math
import re

from PIL import Image, ImageDraw, ImageFilter

from . import palette as p

# Each biome's scenery colours: far mountains, their lit side, hills, the hill's grass lip and the ground.
BIOME_COLOURS = {
    "temperate": dict(mountain=(150, 164, 190), cap=(236, 240, 248), hill=(92, 150, 70), lip=(120, 178, 84),
                      ground=(78, 120, 56), accent=(52, 104, 46)),
    "arctic": dict(mountain=(170, 190, 214), cap=(250, 252, 255), hill=(212, 226, 238), lip=(240, 246, 252),
                   ground=(190, 206, 222), accent=(90, 120, 110)),
    "desert": dict(mountain=(196, 160, 120), cap=(226, 200, 160), hill=(214, 180, 120), lip=(232, 204, 146),
                   ground=(196, 160, 102), accent=(110, 140, 70)),
    "hell": dict(mountain=(96, 40, 36), cap=(160, 70, 40), hill=(110, 44, 34), lip=(170, 72, 40),
                 ground=(80, 30, 26), accent=(50, 24, 20)),
    "brain": dict(mountain=(170, 120, 160), cap=(220, 180, 210), hill=(180, 110, 150), lip=(214, 150, 186),
                  ground=(150, 90, 126), accent=(120, 70, 110)),
}
SCENERY = re.compile(r"background/(\w+)-(mountain|hill)-([a-e])(-accent)?-0?(\d+)$")
# Points of one piece of scenery.
MOUNTAIN = (256, 320)
HILL = (256, 150)
LATTICE = 256


def ridge(width, height, name, peaks, low, high):
    """Heights along a skyline: a few smooth peaks between LOW and HIGH of the piece's height; both ends
    meet at the same height so neighbouring pieces join."""
    random_ = p.rng(name)
    bumps = [(random_.uniform(0, 1), random_.uniform(low, high), random_.uniform(0.12, 0.3)) for _ in range(peaks)]
    heights = []
    for x in range(width):
        t = x / (width - 1)
        top = low
        for centre, peak, spread in bumps:
            top = max(top, peak * math.exp(-((t - centre) / spread) ** 2))
        # Pull both ends down to the joining height.
        edge = min(t, 1 - t) / 0.12
        top = low + (top - low) * min(1.0, edge)
        heights.append(int(height * top))
    return heights


def mountain(name, biome, letter):
    width, height = MOUNTAIN
    colours = BIOME_COLOURS.get(biome, BIOME_COLOURS["temperate"])
    # Variant a is the range behind; the others are peaks laid over it, so they stand lower and darker.
    base = letter == "a"
    heights = ridge(width, height, name, 3, 0.35 if base else 0.0, 0.95 if base else 0.7)
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    body = colours["mountain"] if base else p.shade(colours["mountain"], -0.12)
    for x, top in enumerate(heights):
        if top <= 0:
            continue
        y0 = height - top
        # The slope facing the light is lighter.
        slope = heights[min(x + 1, width - 1)] - heights[max(x - 1, 0)]
        tone = p.shade(body, 0.1 if slope > 0 else -0.08)
        draw.line((x, y0, x, height - 1), fill=p.rgba(tone))
        cap = max(0, top - int(height * 0.62))
        if cap:
            draw.line((x, y0, x, y0 + min(cap, 26)), fill=p.rgba(colours["cap"]))
    return image


def hill(name, biome, accent):
    colours = BIOME_COLOURS.get(biome, BIOME_COLOURS["temperate"])
    if accent:
        return tree(name, colours)
    width, height = HILL
    heights = ridge(width, height, name, 2, 0.3, 0.85)
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for x, top in enumerate(heights):
        y0 = height - top
        draw.line((x, y0, x, height - 1), fill=p.rgba(colours["hill"]))
        draw.line((x, y0, x, y0 + 5), fill=p.rgba(colours["lip"]))
    return image


def tree(name, colours):
    """A hill's accent: a tree or a rock standing on the hill's foot."""
    image = Image.new("RGBA", (64, 110), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    random_ = p.rng(name)
    if random_.random() < 0.3:
        draw.ellipse((8, 80, 56, 116), fill=p.rgba(p.shade(colours["mountain"], -0.3)))
        return image
    draw.rectangle((29, 60, 35, 109), fill=p.rgba(p.shade(colours["accent"], -0.4)))
    for y, r in ((24, 18), (42, 22), (60, 20)):
        draw.ellipse((32 - r, y - r, 32 + r, y + r), fill=p.rgba(colours["accent"]))
    draw.ellipse((18, 10, 34, 26), fill=p.rgba(p.shade(colours["accent"], 0.2)))
    return image


def hill_tile(biome):
    colours = BIOME_COLOURS.get(biome, BIOME_COLOURS["temperate"])
    image = Image.new("RGBA", (128, 128), p.rgba(colours["ground"]))
    draw = ImageDraw.Draw(image)
    for y in range(128):
        draw.line((0, y, 127, y), fill=p.rgba(p.shade(colours["ground"], -0.25 * y / 128)))
    return image


def lattice(half):
    """A tiling cave lattice: a jittered grid of rock knots, each joined to its right and lower neighbours
    (and now and then across), lit from the upper left and half see-through, so the cave's gradient shows
    behind it. The backdrop colours it, so it is drawn in greys; every shape is drawn again one tile over on
    each side, so the edges meet."""
    size = LATTICE
    count = 8 if half else 4
    step = size // count
    random_ = p.rng("lattice-half" if half else "lattice")
    knots = {(i, j): (i * step + step / 2 + random_.uniform(-0.3, 0.3) * step,
                      j * step + step / 2 + random_.uniform(-0.3, 0.3) * step,
                      random_.uniform(0.12, 0.2) * step) for i in range(count) for j in range(count)}
    struts = []
    for (i, j), (x, y, _) in knots.items():
        ends = [(i + 1, j), (i, j + 1)] + ([(i + 1, j + 1)] if random_.random() < 0.3 else [])
        for a, b in ends:
            nx, ny, _ = knots[(a % count, b % count)]
            struts.append((x, y, nx + (a // count) * size, ny + (b // count) * size))
    shape = Image.new("L", (size, size), 0)
    light = Image.new("L", (size, size), 0)
    draw, lit = ImageDraw.Draw(shape), ImageDraw.Draw(light)
    width = max(4, step // 7)
    for dx in (-size, 0, size):
        for dy in (-size, 0, size):
            for x1, y1, x2, y2 in struts:
                draw.line((x1 + dx, y1 + dy, x2 + dx, y2 + dy), fill=255, width=width)
                lit.line((x1 + dx - 1, y1 + dy - 2, x2 + dx - 1, y2 + dy - 2), fill=255, width=max(2, width // 3))
            for x, y, r in knots.values():
                draw.ellipse((x + dx - r, y + dy - r, x + dx + r, y + dy + r), fill=255)
                lit.ellipse((x + dx - r * 0.7, y + dy - r * 0.7, x + dx + r * 0.1, y + dy + r * 0.1), fill=255)
    image = Image.composite(Image.new("RGBA", (size, size), (210, 210, 210, 0)),
                            Image.new("RGBA", (size, size), (140, 140, 140, 0)), light)
    image.putalpha(shape.filter(ImageFilter.GaussianBlur(1.5)).point(lambda a: a * 140 // 255))
    return image


def map_backdrop():
    image = p.speckle((64, 64), (48, 40, 32), 0.08, "map-background", grain=8)
    return image


def paint(name, game):
    if name == "cavern-lattice-v2.png":
        return lattice(half=False)
    if name == "cavern-lattice-v2-half.png":
        return lattice(half=True)
    if name == "map-background.png":
        return map_backdrop()
    if name.startswith("background/") and name.endswith("-hill-tile"):
        return hill_tile(name[len("background/"):-len("-hill-tile")])
    if name.startswith("background/brain-mountain-") and name.endswith("-top"):
        return mountain(name, "brain", "b").transpose(Image.FLIP_TOP_BOTTOM)
    match = SCENERY.match(name)
    if not match:
        return None
    biome, kind, letter, accent, _ = match.groups()
    if kind == "mountain":
        return mountain(name, biome, letter)
    return hill(name, biome, bool(accent))
