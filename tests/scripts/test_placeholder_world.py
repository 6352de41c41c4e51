"""The placeholder generator's world art: draws every sheet once and checks the sizes, margins and shapes
that the world's layers assume of their frames."""
import json
import os
import plistlib
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageStat

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "make-placeholder-assets")
FIXTURE = os.path.join(ROOT, "tests", "fixtures", "game", "game.json")
BLOCK = 80


def generate(folder):
    subprocess.run([sys.executable, SCRIPT, folder], check=True)


class Assets:
    """The frames of every generated sheet, cut out of their atlases."""

    def __init__(self, folder):
        self.folder = folder
        self.frames = {}
        self.sheet_of = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".plist"):
                self._read(name)

    def _read(self, sheet):
        with open(os.path.join(self.folder, sheet), "rb") as source:
            root = plistlib.load(source)
        with Image.open(os.path.join(self.folder, root["metadata"]["textureFileName"])) as source:
            atlas = source.convert("RGBA")
        for name, entry in root["frames"].items():
            x, y, w, h = [int(v) for v in entry["frame"].replace("{", "").replace("}", "").split(",")]
            self.frames[name] = atlas.crop((x, y, x + w, y + h))
            self.sheet_of[name] = sheet

    def frame(self, name):
        return self.frames[name]


def alpha_at(image, x, y):
    return image.getpixel((x, y))[3]


def mean_rgb(image, box):
    return ImageStat.Stat(image.crop(box).convert("RGB")).mean


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def world_view(image, rotation, flip_x, flip_y):
    """The frame as the world shows it: flipped, then turned clockwise."""
    if flip_x:
        image = image.transpose(Image.FLIP_LEFT_RIGHT)
    if flip_y:
        image = image.transpose(Image.FLIP_TOP_BOTTOM)
    return image.rotate(-rotation, expand=True)


class PlaceholderWorldTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        generate(cls.directory.name)
        cls.assets = Assets(cls.directory.name)
        with open(FIXTURE) as source:
            cls.game = json.load(source)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def test_frames_lie_apart_inside_their_atlases(self):
        for sheet in {s for s in self.assets.sheet_of.values()}:
            with open(os.path.join(self.directory.name, sheet), "rb") as source:
                root = plistlib.load(source)
            with Image.open(os.path.join(self.directory.name, root["metadata"]["textureFileName"])) as atlas:
                width, height = atlas.size
            boxes = []
            for name, entry in root["frames"].items():
                x, y, w, h = [int(v) for v in entry["frame"].replace("{", "").replace("}", "").split(",")]
                self.assertTrue(0 <= x and 0 <= y and x + w <= width and y + h <= height, name)
                self.assertEqual(entry["sourceSize"], "{%d,%d}" % (w, h), name)
                for other, (ox, oy, ow, oh) in boxes:
                    self.assertFalse(x < ox + ow and ox < x + w and y < oy + oh and oy < y + h, (name, other))
                boxes.append((name, (x, y, w, h)))

    def test_block_tiles_fill_whole_cells_of_the_items_size(self):
        items = self.game["items"]
        for name, item in items.items():
            sprite = item.get("sprite", name)
            if item.get("layer") not in ("front", "back") or not isinstance(sprite, str) or sprite not in \
                    self.assets.frames:
                continue
            size = item.get("size", [1, 1])
            frame = self.assets.frame(sprite)
            if sprite == name:
                self.assertEqual(frame.size, (size[0] * BLOCK, size[1] * BLOCK), name)
            else:
                self.assertEqual(frame.width % BLOCK, 0, name)
        for name in ("ground/rock", "ground/copper", "building/stone-wall", "back/brick", "base/earth",
                     "ground/earth-1", "ground/earth-solo", "ground/earth"):
            frame = self.assets.frame(name)
            self.assertEqual(frame.size, (BLOCK, BLOCK), name)
            self.assertEqual(frame.getchannel("A").getextrema(), (255, 255), name + " leaves no gap between cells")

    def test_connector_pieces_edge_only_their_open_sides(self):
        """Seen in the world, a piece is flat where its block joins a neighbour and edged where it does not, so
        joined blocks read as one surface."""
        table = self.game["connectors"]
        checked = 0
        for mask in range(16):
            entries = [e for e in table.get(str(mask), []) if isinstance(e, list) and e]
            if not entries:
                continue
            suffix, rotation = entries[-1][0], entries[-1][1] if len(entries[-1]) > 1 else 0
            flips = (len(entries[-1]) > 2 and entries[-1][2] is True, len(entries[-1]) > 3 and entries[-1][3] is True)
            name = "ground/earth" + ("" if suffix is None else "-%s" % suffix)
            if name not in self.assets.frames:
                name += "-1"
            tile = world_view(self.assets.frame(name), rotation, *flips)
            middle = mean_rgb(tile, (30, 30, 50, 50))
            # Strips just inside each side: up, right, down, left.
            strips = [(8, 1, 72, 5), (75, 8, 79, 72), (8, 75, 72, 79), (1, 8, 5, 72)]
            for side, box in enumerate(strips):
                difference = distance(mean_rgb(tile, box), middle)
                if mask & (1 << side):
                    self.assertLess(difference, 14, "%s (mask %d) is edged on joined side %d" % (name, mask, side))
                else:
                    self.assertGreater(difference, 14, "%s (mask %d) is flat on open side %d" % (name, mask, side))
            checked += 1
        self.assertGreater(checked, 0)

    def test_border_pieces_shade_the_open_sides(self):
        """A border list is drawn for the sides a block's neighbours leave open; its edge piece, turned by the
        list's rotation, must darken one of them. The corner piece at angle 0 fills the upper right corner,
        where the corner tables put the notch for angle 0."""
        table = self.game["borders"]
        hits, lists = 0, 0
        for key in range(1, 16):
            for piece in [e for e in table.get(str(key), []) if isinstance(e, list) and e and e[0] == "edge"]:
                tile = world_view(self.assets.frame("borders/earth-deep-edge"), piece[1] if len(piece) > 1 else 0,
                                  len(piece) > 2 and piece[2] is True, len(piece) > 3 and piece[3] is True)
                strips = [(10, 0, 70, 6), (74, 10, 80, 70), (10, 74, 70, 80), (0, 10, 6, 70)]
                alphas = [ImageStat.Stat(tile.getchannel("A").crop(box)).mean[0] for box in strips]
                lists += 1
                hits += bool(key & (1 << alphas.index(max(alphas))))
        self.assertGreater(lists, 0)
        self.assertGreaterEqual(hits, lists * 3 // 4,
                                "the edge lands on an open side in %d of %d lists" % (hits, lists))
        corner = self.assets.frame("borders/earth-deep-corner")
        self.assertGreater(alpha_at(corner, 78, 1), 150)
        for x, y in ((1, 1), (1, 78), (78, 78)):
            self.assertEqual(alpha_at(corner, x, y), 0)

    def test_masks_let_through_what_the_layers_expect(self):
        opaque = self.assets.frame("masks/opaque")
        self.assertEqual(opaque.size, (BLOCK, BLOCK))
        self.assertEqual(opaque.getchannel("A").getextrema(), (255, 255))
        side = self.assets.frame("masks/earth-deep-side")
        self.assertGreater(alpha_at(side, 2, 40), 200, "the side mask starts at its block")
        self.assertLess(alpha_at(side, 77, 40), 40, "and fades out away from it")
        for n in range(1, 13):
            lip = self.assets.frame("masks/border-external-%d" % n)
            self.assertEqual(lip.size, (BLOCK, BLOCK))
            self.assertGreater(alpha_at(lip, 40, 1), 200, "the lip starts at the block it extends")
            self.assertEqual(alpha_at(lip, 40, 78), 0, "and ends inside the neighbour cell")

    def test_liquids_are_translucent_and_cover_their_cell(self):
        for item in [n for n, i in self.game["items"].items() if i.get("layer") == "liquid"]:
            for name in [item] + ["%s-%d" % (item, step) for step in (1, 2, 3)]:
                frame = self.assets.frame(name)
                self.assertEqual(frame.size, (BLOCK, BLOCK), name)
                low, high = frame.getchannel("A").getextrema()
                self.assertGreater(low, 100, name + " covers its whole cell, as a level cuts it from the bottom")
                self.assertLess(high, 255, name + " lets the world behind show through")

    def test_backdrops_have_structure_to_scroll(self):
        for name in ("cavern-lattice-v2.png", "cavern-lattice-v2-half.png"):
            with Image.open(os.path.join(self.directory.name, name)) as source:
                lattice = source.convert("RGBA")
            self.assertGreater(ImageStat.Stat(lattice.getchannel("A")).stddev[0], 40, name + " is not one flat tint")
        for name in ("particles/steam-2", "particles/steam-3"):
            puff = self.assets.frame(name)
            centre = puff.getpixel((puff.width // 2, puff.height // 2))
            self.assertEqual(centre[:3], (255, 255, 255), name + " is white, so the sky tints it")
            self.assertGreater(centre[3], 200)
            self.assertEqual(alpha_at(puff, 0, 0), 0, name + " is soft, with no square corner")

    def test_scenery_pieces_rest_on_their_bottom_edge(self):
        """Mountains and hills are laid side by side on one baseline: each stands on its bottom row and both
        ends meet at that row's height, so neighbours join."""
        for name, frame in self.assets.frames.items():
            if not name.startswith("background/") or "-mountain-a-" not in name and "-hill-" not in name \
                    or "accent" in name or "tile" in name or "top" in name:
                continue
            self.assertEqual(alpha_at(frame, frame.width // 2, frame.height - 1), 255, name)
            left = [alpha_at(frame, 0, y) for y in range(frame.height)].count(255)
            right = [alpha_at(frame, frame.width - 1, y) for y in range(frame.height)].count(255)
            self.assertLess(abs(left - right), 4, name)

    def test_every_rig_attachment_has_its_region(self):
        with open(os.path.join(self.directory.name, "characters-animated+hd2.atlas")) as source:
            lines = source.read().split("\n")
        regions = {lines[i - 1] for i, line in enumerate(lines) if line.startswith("  bounds:")}
        with open(os.path.join(self.directory.name, "player.json")) as source:
            rig = json.load(source)
        paths = {a.get("path", n) for slot in rig["skins"][0]["attachments"].values() for n, a in slot.items()}
        self.assertTrue(paths)
        self.assertEqual(paths - regions, set())
        head = rig["skins"][0]["attachments"]["character-head"]["avatar/head"]
        # The head bone points up from the neck: the head sits on it, upright.
        self.assertGreater(head["x"], head["width"] / 3)
        self.assertEqual(head["rotation"], -90)

    def test_the_same_inputs_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as again:
            generate(again)
            for name in sorted(os.listdir(self.directory.name)):
                with open(os.path.join(self.directory.name, name), "rb") as a, \
                        open(os.path.join(again, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)


if __name__ == "__main__":
    unittest.main()
