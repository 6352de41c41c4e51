"""The placeholder generator's interface art and fonts: draws the assets once, reads the generated frames and
font files back, and checks the sizes, margins and line heights that the interface's layouts assume, and that
each text colour the interface fixes stands out from the pixels of the frame it is drawn on."""
import os
import plistlib
import re
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "scripts", "make-placeholder-assets")
FONTS = ["console+hd.fnt", "console-shadow+hd.fnt", "inventory-font.fnt", "menu.fnt", "sign-font-small-1+hd.fnt"]
BODY = "console+hd.fnt"
# WCAG's minimum contrast for body text.
BODY_CONTRAST = 4.5

# Fixed numbers of the layouts that show these frames.
SLOT_SIZE = 70
HD_SCALE = 0.5
FIELD_MARGIN = 6
TOOLTIP_PADDING = 10
# The title node at its wide-window scale: the form area's cumulative scale, which the text field's border
# divides out.
TITLE_SCALE_WIDE = 0.7
FRAME_CORNER, FRAME_SCALE = (198.0, -104.0), 0.85
FORM_ORIGIN, FORM_SIZE = (-475.5, 166.0), (535.5, 374.0)
PIPE_MOUTH = (-50.0, 805.0)
MAP_BUTTON = (80.0, 35.25)


class Font:
    """A text-form bitmap font file, read as the client reads it."""

    def __init__(self, path):
        self.chars, self.kernings = {}, {}
        with open(path) as source:
            for line in source:
                values = dict(re.findall(r"(\w+)=(-?\d+)", line))
                if line.startswith("info "):
                    self.size = int(values["size"])
                elif line.startswith("common "):
                    self.line_height, self.base = int(values["lineHeight"]), int(values["base"])
                    self.page_size = int(values["scaleW"]), int(values["scaleH"])
                elif line.startswith("page "):
                    self.page = re.search(r'file="([^"]+)"', line).group(1)
                elif line.startswith("char "):
                    self.chars[int(values["id"])] = {key: int(value) for key, value in values.items()}
                elif line.startswith("kerning "):
                    self.kernings[(int(values["first"]), int(values["second"]))] = int(values["amount"])

    def width(self, text):
        """Pixels from the pen's start to the end of the last advance."""
        total = 0
        for i, char in enumerate(text):
            total += self.chars[ord(char)]["xadvance"]
            if i:
                total += self.kernings.get((ord(text[i - 1]), ord(char)), 0)
        return total

    def ink(self, text):
        """(top, bottom) of the drawn pixels below the line's top."""
        glyphs = [self.chars[ord(char)] for char in text if self.chars[ord(char)]["height"]]
        return min(g["yoffset"] for g in glyphs), max(g["yoffset"] + g["height"] for g in glyphs)


class Assets:
    def __init__(self, folder):
        self.folder = folder
        self.frames, self.sheet_of = {}, {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".plist"):
                with open(os.path.join(folder, name), "rb") as source:
                    root = plistlib.load(source)
                atlas = Image.open(os.path.join(folder, root["metadata"]["textureFileName"])).convert("RGBA")
                for frame, entry in root["frames"].items():
                    x, y, w, h = [int(v) for v in re.findall(r"-?\d+", entry["frame"])]
                    self.frames[frame] = atlas.crop((x, y, x + w, y + h))
                    self.sheet_of[frame] = name
        self.fonts = {name: Font(os.path.join(folder, name)) for name in FONTS}

    def image(self, name):
        with Image.open(os.path.join(self.folder, name)) as source:
            return source.convert("RGBA")


def luminance(rgb):
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def over(pixel, backdrop, opacity=1.0):
    """A pixel of a frame drawn at `opacity` over an opaque backdrop colour."""
    alpha = pixel[3] / 255.0 * opacity
    return tuple(round(p * alpha + b * (1 - alpha)) for p, b in zip(pixel[:3], backdrop))


def tinted(pixel, tint):
    return tuple(p * t // 255 for p, t in zip(pixel[:3], tint)) + (pixel[3],)


def worst_contrast(colour, image, box, opacity=1.0, tint=(255, 255, 255)):
    """The lowest contrast of a text colour against the frame's pixels in the box, the frame tinted and, where it
    is translucent, laid over a black and a white world."""
    worst = None
    crop = image.crop(tuple(round(v) for v in box))
    for pixel in crop.getdata():
        pixel = tinted(pixel, tint)
        for backdrop in ((0, 0, 0), (255, 255, 255)):
            value = contrast(colour, over(pixel, backdrop, opacity))
            worst = value if worst is None else min(worst, value)
            if pixel[3] == 255 and opacity == 1.0:
                break
    return worst


def form_to_frame(frame, x, y):
    """A point of the title's form area (y up) as a pixel of the title frame (y down)."""
    left = FRAME_CORNER[0] - frame.width * FRAME_SCALE
    return ((FORM_ORIGIN[0] + x - left) / FRAME_SCALE,
            frame.height - (FORM_ORIGIN[1] + y - FRAME_CORNER[1]) / FRAME_SCALE)


def form_box(frame, x0, y0, x1, y1):
    left, bottom = form_to_frame(frame, x0, y0)
    right, top = form_to_frame(frame, x1, y1)
    return left, top, right, bottom


def opaque_box(image, threshold=128):
    return image.getchannel("A").point(lambda a: 255 if a >= threshold else 0).getbbox()


class PlaceholderInterfaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, SCRIPT, cls.directory.name], check=True)
        cls.assets = Assets(cls.directory.name)
        cls.body = cls.assets.fonts[BODY]

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def frame(self, name):
        return self.assets.frames[name]

    def body_line(self, scale=1.0):
        """Points of one line of body text at a label scale."""
        return self.body.line_height * HD_SCALE * scale

    # Fonts.

    def test_fonts_cover_latin_1_with_glyphs_inside_their_line(self):
        for name, font in self.assets.fonts.items():
            with self.subTest(font=name):
                width, height = font.page_size
                with Image.open(os.path.join(self.directory.name, font.page)) as page:
                    self.assertEqual(page.size, (width, height))
                    alpha = page.convert("RGBA").getchannel("A")
                for code in list(range(32, 127)) + list(range(160, 256)):
                    self.assertIn(code, font.chars, "%s lacks %r" % (name, chr(code)))
                    if code != 0xAD:
                        self.assertGreater(font.chars[code]["xadvance"], 0, "%s: %r" % (name, chr(code)))
                for char in "AgÉñÖßçå":
                    glyph = font.chars[ord(char)]
                    box = (glyph["x"], glyph["y"], glyph["x"] + glyph["width"], glyph["y"] + glyph["height"])
                    self.assertTrue(box[2] <= width and box[3] <= height, char)
                    self.assertGreater(alpha.crop(box).getextrema()[1], 200, "%s draws %r" % (name, char))
                    self.assertGreaterEqual(glyph["yoffset"], 0, char)
                    self.assertLessEqual(glyph["yoffset"] + glyph["height"], font.line_height, char)
                top, _ = font.ink("É")
                cap_top, _ = font.ink("E")
                self.assertLess(top, cap_top - 2, name + " draws the accent above the capital")

    def test_hd_fonts_are_drawn_at_twice_the_size_they_show(self):
        """A "+hd" label draws at half scale; at that scale its line is body-sized, and the map's side panel
        (0.42 and 0.5) and the teleporter's captions (0.6) stay readable."""
        for name in ("console+hd.fnt", "console-shadow+hd.fnt", "sign-font-small-1+hd.fnt"):
            font = self.assets.fonts[name]
            with self.subTest(font=name):
                shown = font.line_height * HD_SCALE
                self.assertGreaterEqual(shown, 24, name)
                self.assertLessEqual(shown, 32, name)
                self.assertGreaterEqual(font.size, 40, name + " is drawn at double size")
        self.assertGreaterEqual(self.body_line(0.42), 11, "the map's side-panel keys")
        top, bottom = self.body.ink("Ap")
        self.assertGreaterEqual((bottom - top) * HD_SCALE * 0.42, 8)

    def test_teleporter_name_and_subtitle_lines_do_not_overlap(self):
        """The zone's name (0.75) and its subtitle (0.6) are centred 16 points apart."""
        name_scale, subtitle_scale = 0.75 * HD_SCALE, 0.6 * HD_SCALE
        line = self.body.line_height
        _, name_bottom = self.body.ink("Fake Meadow")
        subtitle_top, _ = self.body.ink("41% explored")
        name_low = -13 + line / 2 * name_scale - name_bottom * name_scale
        subtitle_high = -29 - line / 2 * subtitle_scale + (line - subtitle_top) * subtitle_scale
        self.assertLess(subtitle_high, name_low + 1.5)

    def test_shadow_and_outline_fonts_keep_their_dark_parts(self):
        shadow = self.assets.fonts["console-shadow+hd.fnt"]
        menu = self.assets.fonts["menu.fnt"]
        for font, char in ((shadow, "I"), (menu, "O")):
            glyph = font.chars[ord(char)]
            with Image.open(os.path.join(self.directory.name, font.page)) as page:
                pixels = page.convert("RGBA").crop((glyph["x"], glyph["y"], glyph["x"] + glyph["width"],
                                                    glyph["y"] + glyph["height"])).getdata()
            opaque = [p for p in pixels if p[3] > 150]
            self.assertTrue(any(max(p[:3]) < 80 for p in opaque), "dark parts stay dark under any tint")
            self.assertTrue(any(min(p[:3]) > 200 for p in opaque), "light parts take the label's colour")

    # Frames and their layouts.

    def test_slots_fill_the_grids_slot_with_a_rim_and_a_see_through_ground(self):
        for name in ("inventory-slot", "inventory-slot-highlighted", "inventory-slot-faded"):
            slot = self.frame(name)
            with self.subTest(slot=name):
                self.assertEqual(slot.size, (SLOT_SIZE, SLOT_SIZE))
                self.assertEqual(self.assets.sheet_of[name], "inventory+hd2.plist")
                left, top, right, bottom = slot.getchannel("A").getbbox()
                self.assertTrue(left <= 2 and top <= 2 and right >= SLOT_SIZE - 2 and bottom >= SLOT_SIZE - 2)
                centre = slot.getpixel((SLOT_SIZE // 2, SLOT_SIZE // 2))
                self.assertTrue(0 < centre[3] < 255, "the world shows dimly through the slot")
                if name != "inventory-slot-faded":
                    self.assertEqual(slot.getpixel((4, SLOT_SIZE // 2))[3], 255, "the rim hides the world")
        self.assertGreater(self.frame("inventory-slot-highlighted").getpixel((4, SLOT_SIZE // 2))[0],
                           self.frame("inventory-slot").getpixel((4, SLOT_SIZE // 2))[0] + 20)

    def test_panel_pieces_join_into_one_rim(self):
        for style in ("v2-opaquer/brass", "v2-transparent/brass", "small/white", "input/border"):
            corner = self.frame("panels/%s-corner" % style)
            edge = self.frame("panels/%s-top" % style)
            background = self.frame("panels/%s-background" % style)
            with self.subTest(style=style):
                self.assertEqual(corner.width, corner.height)
                self.assertEqual(edge.height, corner.width, "the edge is as thick as the border")
                # The corner's left column continues the edge's profile; the edge's foot is the background.
                for y in range(edge.height):
                    self.assertLess(distance(corner.getpixel((0, y)), edge.getpixel((edge.width // 2, y))), 40,
                                    "row %d" % y)
                self.assertLess(distance(edge.getpixel((edge.width // 2, edge.height - 1)),
                                         background.getpixel((background.width // 2, background.height // 2))), 8)
                self.assertEqual(corner.getpixel((corner.width - 1, 0))[3], 0, "the corner is rounded")
        self.assertEqual(self.frame("panels/v2-transparent/brass-background").getextrema()[3], (0, 0),
                         "the inner frame laid over the windows hides nothing")
        self.assertGreater(self.frame("panels/v2-opaquer/brass-background").getpixel((0, 0))[3], 200)

    def test_borders_stay_inside_the_margins_of_what_they_frame(self):
        """The text field draws its border as thick as the corner frame in screen points, and its text starts
        6 field points in; the tooltip's lines start 10 points in."""
        field_border = self.frame("panels/input/border-corner").width / TITLE_SCALE_WIDE
        self.assertLess(field_border, FIELD_MARGIN)
        self.assertLessEqual(self.frame("panels/small/white-corner").width, TOOLTIP_PADDING - 2)
        tip = self.frame("panels/small/white-tip")
        self.assertEqual(tip.height, 2 * self.frame("panels/small/white-top").height,
                         "the tip is centred on the edge and reaches as far out as the border is thick")

    def test_buttons_have_room_for_their_captions(self):
        def caption(text, scale=1.0):
            return self.body.width(text) * HD_SCALE * scale
        cancel, ok = self.frame("title/cancel-button-back"), self.frame("title/ok-button-back")
        for text in ("Cancel", "Okay"):
            self.assertLess(caption(text), cancel.width - 40, text)
        arrow = opaque_box(self.frame("title/ok-button-border").crop((ok.width // 2, 10, ok.width, ok.height - 10)))
        for text in ("Login", "Save", "Go"):
            right = ok.width / 2 - 10 + caption(text) / 2
            self.assertLess(right, ok.width / 2 + arrow[0] - 8, text + " stays clear of the arrow")
            self.assertGreater(ok.width / 2 - 10 - caption(text) / 2, 20, text)
        self.assertLessEqual(30 + 0.75 * (cancel.width + ok.width), FORM_SIZE[0], "both fit the form side by side")
        self.assertLess(self.body_line(), 0.75 * cancel.height)
        brass = self.frame("buttons/brass")
        for text in ("Popular", "Biomes", "Deeper", "Search", "Back", "Exit"):
            self.assertLess(caption(text), brass.width - 30, text)
        self.assertLess(self.body_line(), brass.height - 20)

    def test_map_buttons_fit_their_icon_to_their_height(self):
        """The map stretches each brass button to 80 x 35.25 and its icon to the button's height over the icon's
        width less 4, keeping the icon's proportions on screen."""
        brass = self.frame("buttons/brass")
        button_x, button_y = MAP_BUTTON[0] / brass.width, MAP_BUTTON[1] / brass.height
        for name in ("hud/icon-star", "hud/icon-camera", "hud/icon-range"):
            icon = self.frame(name)
            scale_x = brass.height / (icon.width - 4)
            scale_y = scale_x * button_x / button_y
            left, top, right, bottom = opaque_box(icon)
            with self.subTest(icon=name):
                self.assertLessEqual((bottom - top) * scale_y * button_y, MAP_BUTTON[1] * 0.85)
                self.assertLessEqual((right - left) * scale_x * button_x, MAP_BUTTON[0] * 0.6)
                self.assertGreaterEqual((bottom - top) * scale_y * button_y, MAP_BUTTON[1] * 0.45)

    def test_bubbles_hold_their_icon_and_count_inside_their_shape(self):
        """Bubble buttons hang from the top edge at half scale; the icon sits at the centre lifted by 20 or 30,
        and the count label's top lies 46 below the icon, at 1.25 of the shadow font."""
        shadow = self.assets.fonts["console-shadow+hd.fnt"]
        label = shadow.line_height * HD_SCALE * 1.25
        for name in ("hud/bubble-top", "hud/bubble-top-chop", "hud/bubble-top-highlight"):
            bubble = self.frame(name)
            icon = self.frame("hud/bubble-icon-social")
            for lift in (20, 30):
                centre_y = bubble.height / 2 - lift
                with self.subTest(bubble=name, lift=lift):
                    self.assertGreaterEqual(centre_y - icon.height / 2, 8, "the icon stays below the screen's top")
                    label_top = bubble.height / 2 - lift + 46
                    for dx, dy in ((-16, 2), (16, 2), (-16, label - 2), (16, label - 2)):
                        self.assertGreater(bubble.getpixel((round(bubble.width / 2 + dx),
                                                            round(label_top + dy)))[3], 200)
            self.assertGreater(bubble.getpixel((bubble.width // 2, 0))[3], 200, "flush with the screen's top")
        whole, chopped = self.frame("hud/bubble-top"), self.frame("hud/bubble-top-chop")
        self.assertEqual(chopped.getpixel((4, 20))[3], 0, "the chopped bubble leaves out what its neighbour covers")
        self.assertGreater(whole.getpixel((4, 20))[3], 200)
        self.assertGreater(chopped.getpixel((chopped.width - 4, 20))[3], 200)

    def test_small_icons_have_the_sizes_their_layouts_scale_them_to(self):
        cases = [
            # (frame, scale shown at, smallest and largest shown size in points)
            ("map/person", 0.75, 18, 40), ("map/marker", 0.75, 18, 40), ("map/portal-blue", 0.525, 16, 40),
            ("map/portal-orange", 0.525, 16, 40), ("map/dish", 0.525, 16, 40), ("map/death", 0.6, 16, 40),
            ("map/locked", 0.5, 16, 40), ("icons/player+hd", 0.18, 12, 24), ("icons/marker", 0.7, 24, 60),
            ("icons/mountains", 0.7, 50, 110), ("icons/triangle-up", 0.4, 16, 40), ("hud/heart", 0.4, 16, 32),
            ("cursors/pointer", 0.7, 16, 32), ("cursors/dig", 0.7, 20, 40), ("cursors/place", 0.7, 20, 40),
            ("hud/map", 1.0, 60, 130), ("buttons/music", 0.6, 40, 80), ("icons/gear", 0.65, 24, 48),
        ]
        for name, scale, low, high in cases:
            frame = self.frame(name)
            with self.subTest(frame=name):
                self.assertEqual(self.assets.sheet_of[name], "guiv2.plist")
                shown = max(frame.size) * scale
                self.assertTrue(low <= shown <= high, "%s shows %.1f points" % (name, shown))
        pointer = self.frame("cursors/pointer")
        tip = (round(0.15625 * pointer.width), round((1 - 0.96875) * pointer.height))
        self.assertGreater(pointer.getpixel(tip)[3], 128, "the pointer's tip is where the cursor is anchored")
        for name, frame in self.assets.frames.items():
            if name.startswith("emoji/"):
                self.assertGreaterEqual(frame.height, self.body_line(), name + " is never drawn larger than it is")

    def test_title_artwork_fits_the_window_and_holds_the_form(self):
        frame, pipe = self.frame("title/frame"), self.frame("title/pipe")
        left, top, right, bottom = form_box(frame, 0, 0, *FORM_SIZE)
        self.assertTrue(left > 20 and top > 20 and right < frame.width - 20 and bottom < frame.height - 20)
        # Wide (1536 x 864): the title node sits 150 from the right at 0.7; the logo stands top left at 0.6.
        title_x, scale = 1536 - 150, TITLE_SCALE_WIDE
        frame_left = title_x + scale * (FRAME_CORNER[0] - FRAME_SCALE * frame.width)
        frame_top = scale * (FRAME_CORNER[1] + FRAME_SCALE * frame.height)
        self.assertLessEqual(title_x + scale * FRAME_CORNER[0], 1536)
        self.assertLessEqual(frame_top, 864)
        layers = [self.frame("title/logo-%d" % i) for i in range(1, 10)]
        logo_right = 40 + 0.6 * (max(layer.width for layer in layers) + 10 * 8)
        self.assertLess(logo_right, frame_left, "the logo stays clear of the title frame")
        self.assertLess(0.6 * max(layer.height for layer in layers), 260, "and above the news")
        letters = [layer.getchannel("A").getbbox() for layer in layers[1:7]]
        self.assertEqual([b[0] for b in letters], sorted(b[0] for b in letters), "the letters run left to right")
        # Narrow (1024): the title node at the centre + 210, at scale 1, inside the window.
        title_x = 512 + 210
        self.assertGreaterEqual(title_x + FRAME_CORNER[0] - FRAME_SCALE * frame.width, 0)
        self.assertLessEqual(title_x + FRAME_CORNER[0], 1024)
        # The pipe shares the frame's bottom-right corner and reaches up to the steam.
        mouth_x = pipe.width - (FRAME_CORNER[0] - PIPE_MOUTH[0]) / FRAME_SCALE
        mouth_y = pipe.height - (PIPE_MOUTH[1] - FRAME_CORNER[1]) / FRAME_SCALE
        self.assertGreater(pipe.getpixel((round(mouth_x), round(mouth_y) + 4))[3], 200)
        self.assertGreater(pipe.height, frame.height)

    # Contrast of the fixed text colours against the frames under them.

    def title_text_places(self, frame):
        """(what, colour, frame box) for the title form's texts, laid out as the forms lay them out."""
        body, menu = self.body, self.assets.fonts["menu.fnt"]
        line = self.body_line()
        height = FORM_SIZE[1]
        a = FIELD_MARGIN * 0.75
        caption = self.body_line(0.85)
        box = line + 2 * FIELD_MARGIN
        field = box + a + caption + a
        first_top = height - 15
        second_top = first_top - field - 10
        hint = 2 * self.body_line(0.75)
        # Errors start 10 under the lowest field: two lines under the login form's two fields and under the
        # server form's field and hint, four from the top when the play menu gives way to them.
        login_error = second_top - field - 10
        server_error = first_top - field - hint - a - 10
        places = [
            ("first caption", (255, 220, 10), (25, first_top - caption - a, FORM_SIZE[0] - 15, first_top)),
            ("second caption", (255, 220, 10), (25, second_top - caption - a, FORM_SIZE[0] - 15, second_top)),
            ("login error", (255, 200, 0), (30, login_error - 2 * line, FORM_SIZE[0] - 15, login_error)),
            ("server error", (255, 200, 0), (30, server_error - 2 * line, FORM_SIZE[0] - 15, server_error)),
            ("play menu error", (255, 200, 0), (30, height - 25 - 4 * line, FORM_SIZE[0] - 15, height - 25)),
            # The server form's hint, in red, under its one field, in two lines at 0.75.
            ("server hint", (255, 0, 0), (25, first_top - field - a - hint, FORM_SIZE[0] - 15, first_top - field - a)),
        ]
        # The help menu's link captions, 15 under its buttons.
        icon_bottom = height - 135
        places.append(("help captions", (255, 220, 10), (40, icon_bottom - 15 - line / 2, FORM_SIZE[0] - 40,
                                                        icon_bottom - 15 + line / 2)))
        # The busy gear's status line.
        gear = self.frame("icons/gear").height * 0.65
        status = height / 2 - gear + 25
        places.append(("status", (255, 220, 10), (60, status - line / 2, FORM_SIZE[0] - 60, status + line / 2)))
        # The play menu's small items, in dark brown: one column centred in the form, 10 apart, where each big
        # item takes its label's unscaled line.
        total = 2 * menu.line_height + 4 * line + 5 * 10
        bottom = height / 2 - total / 2
        for row, text in enumerate(("Forgot password?", "Change server", "Help")):
            width = body.width(text) * HD_SCALE
            y = bottom + row * (line + 10)
            places.append((text, (40, 20, 1), (FORM_SIZE[0] / 2 - width / 2, y, FORM_SIZE[0] / 2 + width / 2, y + line)))
        return [(what, colour, form_box(frame, *box)) for what, colour, box in places]

    def test_title_texts_read_on_the_title_frame(self):
        """The registration and forgot-password hints (40, 20, 1) lie where the login form's second caption and
        the server form's red hint lie, which need the dark board; they are left out."""
        frame = self.frame("title/frame")
        for what, colour, box in self.title_text_places(frame):
            with self.subTest(text=what):
                self.assertGreaterEqual(worst_contrast(colour, frame, box), BODY_CONTRAST)

    def test_window_texts_read_on_their_frames(self):
        def centre(frame, width=None, height=None, dx=0):
            w = width if width is not None else frame.width * 0.6
            h = height if height is not None else frame.height * 0.5
            return (frame.width / 2 + dx - w / 2, frame.height / 2 - h / 2, frame.width / 2 + dx + w / 2,
                    frame.height / 2 + h / 2)
        line = self.body_line()
        white = (255, 255, 255)
        paper = self.assets.image("map-background.png")
        cases = [
            # (text, colour, frame, box, opacity, tints)
            ("form button caption", (0, 0, 0), "title/cancel-button-back", None, 1.0, [(205, 205, 205)]),
            ("action button caption", (0, 0, 0), "title/ok-button-back", "ok", 1.0, [(50, 182, 50), (100, 232, 100)]),
            ("teleporter button caption", (255, 240, 50), "buttons/brass", None, 1.0,
             [white, (250, 200, 10), (150, 50, 10)]),
            ("typed text", (255, 220, 10), "panels/input/border-background", "all", 1.0, [white]),
            ("achievement heading", (255, 222, 10), "panels/v2-opaquer/brass-background", "all", 1.0, [white]),
            ("window heading", (255, 220, 10), "panels/v2-opaquer/brass-background", "all", 1.0, [white]),
            ("map key", (210, 210, 210), "panels/v2-opaquer/brass-background", "all", 1.0, [white]),
            ("item count", white, "panels/parchment", None, 1.0, [white]),
            ("hotbar count", white, "inventory-slot", None, 1.0, [white]),
            ("tooltip title", (0, 0, 0), "panels/small/white-background", "all", 1.0, [white]),
            ("tooltip type", (133, 0, 0), "panels/small/white-background", "all", 1.0, [white]),
            ("tooltip text", (50, 50, 50), "panels/small/white-background", "all", 1.0, [white]),
            ("recipe quantity", (100, 80, 20), "panels/small/white-background", "all", 1.0, [white]),
            ("ingredient title", (92, 92, 92), "panels/small/white-background", "all", 1.0, [white]),
            ("zone name", (53, 42, 10), paper, "all", 212 / 255, [white]),
            ("zone subtitle", (80, 60, 43), paper, "all", 212 / 255, [white]),
            ("locked zone name", lerp((53, 42, 10), (255, 0, 0), 0.234), paper, "all", 212 / 255, [white]),
            ("locked zone subtitle", lerp((80, 60, 43), (255, 0, 0), 0.234), paper, "all", 212 / 255, [white]),
            ("no worlds found", (0, 0, 0), paper, "all", 212 / 255, [white]),
        ]
        for text, colour, source, where, opacity, tints in cases:
            frame = source if isinstance(source, Image.Image) else self.frame(source)
            if where == "all":
                box = (0, 0, frame.width, frame.height)
            elif where == "ok":
                width = self.body.width("Login") * HD_SCALE
                box = centre(frame, width, line, dx=-10)
            else:
                box = centre(frame, None, min(line, frame.height * 0.5))
            for tint in tints:
                with self.subTest(text=text, tint=tint):
                    self.assertGreaterEqual(worst_contrast(colour, frame, box, opacity, tint), BODY_CONTRAST)

    def test_bubble_counts_read_on_their_bubbles(self):
        shadow = self.assets.fonts["console-shadow+hd.fnt"]
        label = shadow.line_height * HD_SCALE * 1.25
        for name in ("hud/bubble-top", "hud/bubble-top-chop", "hud/bubble-top-highlight",
                     "hud/bubble-top-chop-highlight"):
            bubble = self.frame(name)
            top = bubble.height / 2 - 30 + 46
            box = (bubble.width / 2 - 16, top, bubble.width / 2 + 16, top + label)
            for colour in ((255, 255, 160), (255, 255, 255)):
                with self.subTest(bubble=name, colour=colour):
                    self.assertGreaterEqual(worst_contrast(colour, bubble, box, 230 / 255), BODY_CONTRAST)


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


if __name__ == "__main__":
    unittest.main()
