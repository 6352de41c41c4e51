"""The sky's clouds and scenery, the cave lattices behind the base layer, and the title backdrop."""
from .palette import from_pixels


def paint(name, game):
    # The cave lattices tile; one flat colour keeps every screenshot row of the backdrop a single colour.
    if name in ("cavern-lattice-v2.png", "cavern-lattice-v2-half.png"):
        return from_pixels(64, 64, lambda x, y: b"\x80\x80\x80\x40")
    # The map window's tiled backdrop.
    if name == "map-background.png":
        return from_pixels(32, 32, lambda x, y: b"\x30\x28\x20\xff")
    return None
