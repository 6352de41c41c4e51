"""Block tiles, walls, borders, masks, liquids, decay and the world's effect images."""
from .palette import from_pixels


def paint(name, game):
    if name == "steam-4.png":
        return from_pixels(32, 32, lambda x, y: b"\xff\xff\xff\x80" if (x - 16) ** 2 + (y - 16) ** 2 < 200
                           else b"\0\0\0\0")
    # The light map's shapes: a white radial fade and a white disc, their alpha doing the work.
    if name == "gradient-radial-alpha.png":
        return from_pixels(64, 64, lambda x, y: b"\xff\xff\xff" + bytes(
            [max(0, 255 - int(8 * ((x - 31.5) ** 2 + (y - 31.5) ** 2) ** 0.5))]))
    if name == "circle-alpha.png":
        return from_pixels(64, 64, lambda x, y: b"\xff\xff\xff\xff" if (x - 31.5) ** 2 + (y - 31.5) ** 2 < 31 ** 2
                           else b"\0\0\0\0")
    return None
