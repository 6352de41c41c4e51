"""Frames of the interface: panels, buttons, slots, icons and the title screen, each at the size the layout
that shows it expects, with the grounds under fixed text colours chosen so that those texts read."""
import math
import random
from collections import namedtuple

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

from . import fonts, palette

# Frames are drawn this many times larger and reduced by area averaging, so their edges come out smooth.
SS = 4

# The interface's colours. Panels are dark with brass rims, so the yellow, white and light grey texts of the
# windows read on them; tooltips and the teleporter's map paper are light, for their dark texts.
BRASS_DEEP = (66, 44, 20)
BRASS_DARK = (112, 80, 38)
BRASS = (196, 160, 74)
BRASS_LIGHT = (238, 208, 136)
PANEL_FILL = (34, 27, 22)
PANEL_ALPHA = 244
# The title board carries yellow captions and a red hint, which read only on a ground this dark.
BOARD = (15, 11, 9)
PAPER = (244, 236, 210)
LEATHER = (126, 102, 72)
CREAM = (242, 234, 214)
TIP_INK = (92, 80, 68)
ICON = (248, 244, 232)
ICON_SHADE = (170, 160, 144)
CLEAR = (0, 0, 0, 0)
# Colours the world shares, for pictograms of its things.
ROCK, SNOW, GRASS = (116, 114, 112), (232, 240, 248), (84, 150, 58)
SKIN, CLOTH, METAL = (232, 184, 144), (60, 90, 170), (150, 160, 172)
OUTLINE = (40, 30, 24)


def rgba(colour, alpha=255):
    return tuple(colour[:3]) + (alpha,)


def shade(colour, amount):
    """Lighter for amount > 0, darker for amount < 0 (-1 black, 1 white)."""
    if amount >= 0:
        return tuple(int(c + (255 - c) * amount) for c in colour[:3])
    return tuple(int(c * (1 + amount)) for c in colour[:3])


def mix(a, b, t):
    return tuple(int(x + (y - x) * t) for x, y in zip(a, b))


class Art:
    """An RGBA frame drawn at `ss` times its size; `done` reduces it by area averaging. Coordinates are the
    frame's own pixels and may be fractional. A translucent colour blends over what is drawn, unless `over`
    is False, when it replaces it."""

    def __init__(self, width, height, ss=SS):
        self.width, self.height, self.ss = width, height, ss
        self.image = Image.new("RGBA", (width * ss, height * ss), CLEAR)

    def box(self, x0, y0, x1, y1):
        s = self.ss
        return [round(x0 * s), round(y0 * s), round(x1 * s) - 1, round(y1 * s) - 1]

    def points(self, points):
        return [(x * self.ss, y * self.ss) for x, y in points]

    def _draw(self, colour, paint, over=True):
        if not over or len(colour) == 3 or colour[3] == 255:
            paint(ImageDraw.Draw(self.image), colour)
            return
        layer = Image.new("RGBA", self.image.size, CLEAR)
        paint(ImageDraw.Draw(layer), colour)
        self.image.alpha_composite(layer)

    def rect(self, box, colour, radius=0, over=True):
        corners, r = self.box(*box), round(radius * self.ss)
        self._draw(colour, lambda d, c: d.rounded_rectangle(corners, r, fill=c) if r else d.rectangle(corners, fill=c),
                   over)

    def ring(self, box, colour, width, radius=0):
        corners, r, w = self.box(*box), round(radius * self.ss), max(1, round(width * self.ss))
        self._draw(colour, lambda d, c: d.rounded_rectangle(corners, r, outline=c, width=w))

    def ellipse(self, box, colour, over=True):
        corners = self.box(*box)
        self._draw(colour, lambda d, c: d.ellipse(corners, fill=c), over)

    def circle(self, cx, cy, r, colour, over=True):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), colour, over)

    def polygon(self, points, colour, over=True):
        scaled = self.points(points)
        self._draw(colour, lambda d, c: d.polygon(scaled, fill=c), over)

    def line(self, points, colour, width):
        scaled, w = self.points(points), max(1, round(width * self.ss))
        self._draw(colour, lambda d, c: d.line(scaled, fill=c, width=w, joint="curve"))

    def arc(self, box, start, end, colour, width):
        corners, w = self.box(*box), max(1, round(width * self.ss))
        self._draw(colour, lambda d, c: d.arc(corners, start, end, fill=c, width=w))

    def text(self, x, y, text, size, colour, face="DejaVuSans-Bold.ttf", anchor="mm"):
        font = ImageFont.truetype(fonts.DEJAVU + face, round(size * self.ss), layout_engine=ImageFont.Layout.BASIC)
        self._draw(colour, lambda d, c: d.text((x * self.ss, y * self.ss), text, font=font, fill=c, anchor=anchor))

    def done(self):
        return self.image.resize((self.width, self.height), Image.BOX)


def shadowed(image, offset=2, blur=1.5, alpha=150):
    """The image over a soft shadow thrown away from the light."""
    dx, dy = -palette.LIGHT[0] * offset, -palette.LIGHT[1] * offset
    shadow = Image.new("RGBA", image.size, CLEAR)
    mask = image.getchannel("A").point(lambda a: a * alpha // 255)
    shadow.paste((0, 0, 0, 255), (dx, dy), mask)
    shadow = shadow.filter(ImageFilter.GaussianBlur(blur))
    shadow.alpha_composite(image)
    return shadow


def outlined(image, width=2, colour=OUTLINE):
    """A dark rim around the opaque parts of a pictogram, so it reads on any ground."""
    alpha = image.getchannel("A").point(lambda a: 255 if a > 96 else 0)
    grown = alpha.filter(ImageFilter.MaxFilter(width * 2 + 1))
    rim = Image.new("RGBA", image.size, rgba(colour))
    rim.putalpha(ImageChops.subtract(grown, alpha))
    return Image.alpha_composite(rim, image)


# Nine-slice panels. A style's "corner" frame is its top-right corner and "top" its top edge; the panel turns
# both for the other sides, so each rim band runs from the outside in the same way on every side. The panel
# draws its border as thick as the corner frame is wide (times its scales), so the edge is as tall as that.
PanelStyle = namedtuple("PanelStyle", "corner rim bands fill tip")
BRASS_BANDS = ((0.14, BRASS_DEEP), (0.44, BRASS_LIGHT), (0.84, BRASS), (1.0, BRASS_DEEP))
STYLES = {
    "v2-opaquer/brass": PanelStyle(32, 17, BRASS_BANDS, rgba(PANEL_FILL, PANEL_ALPHA), None),
    # Laid over a window's own panels, so inside its rim it shows what lies under it.
    "v2-transparent/brass": PanelStyle(32, 17, BRASS_BANDS, CLEAR, None),
    # Tooltips: light paper for their dark lines, with a tip that points at the item.
    "small/white": PanelStyle(8, 2, ((1.0, TIP_INK),), (250, 247, 238, 250), (24, 16)),
    # Text fields: a rim thinner than the field's margin, so it frames the typed text without covering it, on a
    # dark ground for the yellow text typed into it.
    "input/border": PanelStyle(4, 2, ((1.0, BRASS_LIGHT),), (42, 35, 30, 255), None),
}


def panel_corner(style):
    """The top-right corner: the rim's bands as quarter rings around the frame's bottom-left point."""
    c = style.corner
    art = Art(c, c)
    depth = 0.0
    for limit, colour in style.bands:
        radius = c - style.rim * depth
        art.ellipse((-radius, c - radius, radius, c + radius), rgba(colour), over=False)
        depth = limit
    inner = c - style.rim
    art.ellipse((-inner, c - inner, inner, c + inner), style.fill, over=False)
    return art.done()


def panel_edge(style):
    """The top edge: the rim's bands from the top (outside) down, then the fill."""
    c = style.corner
    art = Art(8, c)
    depth = 0.0
    for limit, colour in style.bands:
        art.rect((0, style.rim * depth, 8, style.rim * limit), rgba(colour), over=False)
        depth = limit
    art.rect((0, style.rim, 8, c), style.fill, over=False)
    return art.done()


def panel_tip(style):
    """The tip, pointing down below the middle: the panel turns it to point away from its side and centres it
    on the side's edge, so its upper half lies over the border and carries the rim across the opening."""
    width, height = style.tip
    half, rim = height / 2, style.rim
    ink = rgba(style.bands[-1][1])
    art = Art(width, height)
    art.rect((0, 0, width, half), style.fill, over=False)
    art.polygon([(0, half - rim), (width, half - rim), (width / 2, height)], ink, over=False)
    inset = rim * 1.6
    art.polygon([(inset, half - rim), (width - inset, half - rim), (width / 2, height - inset * 1.4)], style.fill,
                over=False)
    art.rect((0, half - rim, inset, half - rim + rim), ink, over=False)
    art.rect((width - inset, half - rim, width, half), ink, over=False)
    return art.done()


def panel_frame(name):
    """"panels/{style}-{part}" of a known style, or None."""
    for style_name, style in STYLES.items():
        prefix = "panels/%s-" % style_name
        if not name.startswith(prefix):
            continue
        part = name[len(prefix):]
        if part == "corner":
            return panel_corner(style)
        if part == "top":
            return panel_edge(style)
        if part == "background":
            return Image.new("RGBA", (16, 16), style.fill)
        if part == "tip" and style.tip:
            return panel_tip(style)
    return None


def parchment():
    """The sheet under the inventory and crafting grids, stretched by thirds: a warm leather-brown ground,
    dark enough for the white item counts, with a stitched edge inside its corners."""
    art = Art(96, 96)
    art.rect((0, 0, 96, 96), rgba(shade(LEATHER, -0.45)), radius=24)
    art.rect((3, 3, 93, 93), rgba(LEATHER), radius=21)
    art.rect((3, 3, 93, 20), rgba(shade(LEATHER, 0.08)), radius=21)
    art.rect((3, 12, 93, 84), rgba(LEATHER))
    for i in range(12, 86, 8):
        for x0, y0, x1, y1 in ((i, 9, i + 4, 10.5), (i, 85.5, i + 4, 87), (9, i, 10.5, i + 4), (85.5, i, 87, i + 4)):
            art.rect((x0, y0, x1, y1), rgba(shade(LEATHER, 0.35)))
    return art.done()


def parchment_tip():
    art = Art(32, 24)
    art.polygon([(0, 0), (32, 0), (16, 24)], rgba(shade(LEATHER, -0.45)))
    art.polygon([(3, 0), (29, 0), (16, 19)], rgba(LEATHER))
    return art.done()


def brass_plate(width=64, height=64):
    art = Art(width, height)
    art.rect((0, 0, width, height), rgba(BRASS_DEEP), radius=10)
    art.rect((2, 2, width - 2, height - 2), rgba(BRASS), radius=8)
    art.rect((2, 2, width - 2, height / 2), rgba(shade(BRASS, 0.15)), radius=8)
    art.rect((5, 5, width - 5, height - 5), rgba(BRASS_DARK), radius=5)
    for x, y in ((9, 9), (width - 9, 9), (9, height - 9), (width - 9, height - 9)):
        rivet(art, x, y, 2.5)
    return art.done()


def rivet(art, x, y, r):
    art.circle(x + 0.6, y + 0.6, r, rgba(BRASS_DEEP))
    art.circle(x, y, r, rgba(BRASS_LIGHT))
    art.circle(x + 0.4, y + 0.4, r * 0.55, rgba(BRASS))


# Buttons. A sprite button draws its caption at its centre in black unless its user colours it.

def brass_button():
    """"buttons/brass": the teleporter's group buttons (captions in yellow, at scale 1, the button tinted
    white, gold or rust) and the map's icon buttons (stretched to 80 x 35.25 with the icon fitted to the
    height). Its face is dark enough that the yellow caption reads under every tint."""
    width, height = 200, 72
    art = Art(width, height)
    art.rect((0, 0, width, height), rgba(BRASS_DEEP), radius=16)
    art.rect((2, 2, width - 2, height - 2), rgba(BRASS_LIGHT), radius=14)
    art.rect((4, 5, width - 4, height - 3), rgba(BRASS), radius=12)
    art.rect((7, 8, width - 7, height - 7), rgba(BRASS_DARK), radius=10)
    art.rect((7, height / 2, width - 7, height - 7), rgba(shade(BRASS_DARK, -0.12)), radius=10)
    art.rect((7, height / 2, width - 7, height / 2 + 10), rgba(shade(BRASS_DARK, -0.12)))
    return art.done()


def title_button_back(width, height):
    """The face of a title form button: light, for its black caption, under the colour pulse it gets."""
    art = Art(width, height)
    art.rect((3, 3, width - 3, height - 3), rgba(CREAM), radius=18)
    art.rect((3, height * 0.55, width - 3, height - 3), rgba(shade(CREAM, -0.06)), radius=18)
    art.rect((3, height * 0.55, width - 3, height * 0.55 + 12), rgba(shade(CREAM, -0.06)))
    return art.done()


def title_button_border(width, height, arrow):
    """The rim laid over the face; the action button carries an arrow at its right, where its caption,
    moved ten points left, leaves room."""
    art = Art(width, height)
    art.ring((0, 0, width, height), rgba(BRASS_DEEP), 3, radius=20)
    art.ring((2, 2, width - 2, height - 2), rgba(BRASS_LIGHT), 3, radius=19)
    art.ring((4, 4, width - 4, height - 4), rgba(BRASS), 2, radius=17)
    if arrow:
        cx, cy = width - 34, height / 2
        art.polygon([(cx - 9, cy - 14), (cx + 11, cy), (cx - 9, cy + 14)], rgba(shade(CREAM, -0.55)))
    return art.done()


def medallion(size, draw_icon):
    """A round brass-rimmed button with a light pictogram, for the title's link and music buttons; tints of the
    whole button show on the light parts."""
    art = Art(size, size)
    art.circle(size / 2 + 1, size / 2 + 1.5, size / 2 - 1, (0, 0, 0, 110))
    art.circle(size / 2, size / 2, size / 2 - 1.5, rgba(BRASS_DEEP))
    art.circle(size / 2, size / 2, size / 2 - 3, rgba(BRASS_LIGHT))
    art.circle(size / 2, size / 2, size / 2 - 6, rgba(BRASS))
    art.circle(size / 2, size / 2, size / 2 - 9, rgba(PANEL_FILL))
    draw_icon(art, size / 2, size / 2, size / 2 - 16)
    return art.done()


# Pictograms: light shapes so a tint colours them, drawn to fill a square of half-size r around (cx, cy).

def draw_note(art, cx, cy, r):
    art.ellipse((cx - r * 0.75, cy + r * 0.25, cx - r * 0.05, cy + r * 0.8), rgba(ICON))
    art.ellipse((cx + r * 0.25, cy + r * 0.05, cx + r * 0.95, cy + r * 0.6), rgba(ICON))
    art.line([(cx - r * 0.12, cy + r * 0.5), (cx - r * 0.12, cy - r * 0.7)], rgba(ICON), r * 0.16)
    art.line([(cx + r * 0.88, cy + r * 0.3), (cx + r * 0.88, cy - r * 0.9)], rgba(ICON), r * 0.16)
    art.polygon([(cx - r * 0.2, cy - r * 0.78), (cx + r * 0.96, cy - r * 0.98), (cx + r * 0.96, cy - r * 0.6),
                 (cx - r * 0.2, cy - r * 0.4)], rgba(ICON))


def draw_play(art, cx, cy, r):
    art.rect((cx - r, cy - r * 0.75, cx + r, cy + r * 0.75), rgba(ICON), radius=r * 0.25)
    art.polygon([(cx - r * 0.3, cy - r * 0.4), (cx + r * 0.45, cy), (cx - r * 0.3, cy + r * 0.4)], rgba(PANEL_FILL))


def draw_speech(art, cx, cy, r, colour=ICON):
    art.ellipse((cx - r, cy - r * 0.8, cx + r * 0.7, cy + r * 0.5), rgba(colour))
    art.polygon([(cx - r * 0.6, cy + r * 0.2), (cx - r * 0.9, cy + r * 0.9), (cx - r * 0.1, cy + r * 0.4)], rgba(colour))


def draw_forums(art, cx, cy, r):
    draw_speech(art, cx + r * 0.35, cy + r * 0.1, r * 0.72, ICON_SHADE)
    draw_speech(art, cx - r * 0.1, cy - r * 0.15, r * 0.8)


def draw_warning(art, cx, cy, r):
    art.polygon([(cx, cy - r), (cx + r, cy + r * 0.8), (cx - r, cy + r * 0.8)], rgba(ICON))
    art.rect((cx - r * 0.1, cy - r * 0.4, cx + r * 0.1, cy + r * 0.3), rgba(PANEL_FILL))
    art.circle(cx, cy + r * 0.52, r * 0.11, rgba(PANEL_FILL))


def draw_gear(art, cx, cy, r, colour=ICON, hole=None):
    teeth = 8
    points = []
    for i in range(teeth * 4):
        angle = 2 * math.pi * i / (teeth * 4)
        radius = r if (i % 4) in (1, 2) else r * 0.78
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    art.polygon(points, rgba(colour))
    art.circle(cx, cy, r * 0.32, hole or CLEAR, over=hole is not None)


def draw_star(art, cx, cy, r, colour=ICON):
    points = []
    for i in range(10):
        angle = -math.pi / 2 + math.pi * i / 5
        radius = r if i % 2 == 0 else r * 0.45
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    art.polygon(points, rgba(colour))


def draw_camera(art, cx, cy, r):
    art.rect((cx - r, cy - r * 0.55, cx + r, cy + r * 0.75), rgba(ICON), radius=r * 0.18)
    art.rect((cx - r * 0.35, cy - r * 0.8, cx + r * 0.35, cy - r * 0.4), rgba(ICON), radius=r * 0.1)
    art.circle(cx, cy + r * 0.1, r * 0.45, rgba(PANEL_FILL))
    art.circle(cx, cy + r * 0.1, r * 0.28, rgba(ICON_SHADE))


def draw_range(art, cx, cy, r):
    for radius, width in ((r, r * 0.14), (r * 0.6, r * 0.14)):
        art.arc((cx - radius, cy - radius, cx + radius, cy + radius), 0, 360, rgba(ICON), width)
    art.circle(cx, cy, r * 0.18, rgba(ICON))
    art.line([(cx, cy - r * 1.0), (cx, cy - r * 0.3)], rgba(ICON), r * 0.1)
    art.line([(cx + r * 0.3, cy), (cx + r * 1.0, cy)], rgba(ICON), r * 0.1)


def draw_bag(art, cx, cy, r):
    art.rect((cx - r * 0.8, cy - r * 0.35, cx + r * 0.8, cy + r), rgba(ICON), radius=r * 0.3)
    art.arc((cx - r * 0.45, cy - r * 0.95, cx + r * 0.45, cy - r * 0.05), 180, 360, rgba(ICON), r * 0.16)
    art.circle(cx, cy + r * 0.3, r * 0.28, rgba(ICON_SHADE))
    art.text(cx, cy + r * 0.3, "$", r * 0.45, rgba(ICON))


def draw_globe(art, cx, cy, r):
    art.circle(cx, cy, r, rgba(ICON))
    art.ellipse((cx - r * 0.4, cy - r * 0.95, cx + r * 0.4, cy + r * 0.95), rgba(ICON_SHADE))
    art.ellipse((cx - r * 0.26, cy - r * 0.95, cx + r * 0.26, cy + r * 0.95), rgba(ICON))
    for dy in (-0.45, 0.0, 0.45):
        half = r * math.sqrt(1 - dy * dy)
        art.line([(cx - half, cy + dy * r), (cx + half, cy + dy * r)], rgba(ICON_SHADE), r * 0.09)


def draw_person(art, cx, cy, r, colour=ICON):
    art.circle(cx, cy - r * 0.45, r * 0.38, rgba(colour))
    art.ellipse((cx - r * 0.7, cy, cx + r * 0.7, cy + r * 1.3), rgba(colour))


def draw_people(art, cx, cy, r):
    draw_person(art, cx + r * 0.4, cy - r * 0.05, r * 0.75, ICON_SHADE)
    draw_person(art, cx - r * 0.25, cy + r * 0.05, r * 0.8)


def draw_tools(art, cx, cy, r):
    art.line([(cx - r * 0.75, cy + r * 0.75), (cx + r * 0.5, cy - r * 0.5)], rgba(ICON_SHADE), r * 0.2)
    art.polygon([(cx + r * 0.15, cy - r * 0.95), (cx + r * 0.95, cy - r * 0.15), (cx + r * 0.65, cy + r * 0.15),
                 (cx - r * 0.15, cy - r * 0.65)], rgba(ICON))
    art.line([(cx + r * 0.75, cy + r * 0.75), (cx - r * 0.45, cy - r * 0.45)], rgba(ICON), r * 0.2)
    art.circle(cx - r * 0.55, cy - r * 0.55, r * 0.3, rgba(ICON))
    art.circle(cx - r * 0.55, cy - r * 0.55, r * 0.13, CLEAR, over=False)


def draw_chest(art, cx, cy, r):
    art.rect((cx - r, cy - r * 0.65, cx + r, cy + r * 0.8), rgba(ICON), radius=r * 0.2)
    art.rect((cx - r, cy - r * 0.1, cx + r, cy + r * 0.02), rgba(ICON_SHADE))
    art.rect((cx - r * 0.18, cy - r * 0.25, cx + r * 0.18, cy + r * 0.2), rgba(ICON_SHADE), radius=r * 0.06)


def draw_smile(art, cx, cy, r):
    art.circle(cx, cy, r, rgba(ICON))
    art.circle(cx - r * 0.35, cy - r * 0.25, r * 0.13, rgba(ICON_SHADE))
    art.circle(cx + r * 0.35, cy - r * 0.25, r * 0.13, rgba(ICON_SHADE))
    art.arc((cx - r * 0.55, cy - r * 0.4, cx + r * 0.55, cy + r * 0.6), 20, 160, rgba(ICON_SHADE), r * 0.13)


def draw_heart(art, cx, cy, r, colour=ICON):
    art.circle(cx - r * 0.48, cy - r * 0.3, r * 0.52, rgba(colour))
    art.circle(cx + r * 0.48, cy - r * 0.3, r * 0.52, rgba(colour))
    art.polygon([(cx - r * 0.98, cy - r * 0.18), (cx + r * 0.98, cy - r * 0.18), (cx, cy + r * 0.95)], rgba(colour))


def draw_mountains(art, cx, cy, r):
    art.polygon([(cx - r, cy + r * 0.7), (cx - r * 0.3, cy - r * 0.55), (cx + r * 0.1, cy + r * 0.05),
                 (cx + r * 0.45, cy - r * 0.85), (cx + r, cy + r * 0.7)], rgba(ROCK))
    art.polygon([(cx + r * 0.45, cy - r * 0.85), (cx + r * 0.26, cy - r * 0.5), (cx + r * 0.45, cy - r * 0.56),
                 (cx + r * 0.62, cy - r * 0.48)], rgba(SNOW))
    art.polygon([(cx - r * 0.3, cy - r * 0.55), (cx - r * 0.45, cy - r * 0.28), (cx - r * 0.15, cy - r * 0.3)],
                rgba(SNOW))
    art.rect((cx - r, cy + r * 0.55, cx + r, cy + r * 0.8), rgba(GRASS), radius=r * 0.1)


def pictogram(size, draw):
    """A light pictogram with a dark rim, drawn to fill its square less a margin for the rim."""
    art = Art(size, size)
    draw(art, size / 2, size / 2, size / 2 - 3)
    return outlined(art.done(), 2)


def initial(size, text, colour=ICON, ground=None):
    """A pictogram of a letter or sign, for icons without a shape of their own."""
    art = Art(size, size)
    if ground:
        art.circle(size / 2, size / 2, size / 2 - 2, rgba(ground))
    art.text(size / 2, size / 2, text, size * 0.62, rgba(colour))
    return outlined(art.done(), 2)


# The heads-up display: bubbles hang from the top edge at half scale and overlap by 15 % of their width, each
# bubble to the left drawn over its neighbour; the inventory bubble, leftmost, is whole, and the others leave
# out the part their left neighbour covers, so the translucent fills never lie twice over each other.
BUBBLE = (176, 200)
BUBBLE_OVERLAP = 0.85


def bubble(chopped, highlight):
    width, height = BUBBLE
    radius = width / 2
    rim = BRASS_LIGHT if highlight else BRASS
    fill = shade(PANEL_FILL, 0.12) if highlight else PANEL_FILL
    art = Art(width, height)
    art.rect((0, -radius, width, height), rgba(BRASS_DEEP), radius=radius, over=False)
    art.rect((2, -radius, width - 2, height - 2), rgba(rim), radius=radius - 2, over=False)
    art.rect((7, -radius, width - 7, height - 7), rgba(fill, 224), radius=radius - 7, over=False)
    if highlight:
        art.ring((9, -radius, width - 9, height - 9), rgba(BRASS_LIGHT, 110), 3, radius=radius - 9)
    if chopped:
        shift = -width * BUBBLE_OVERLAP
        art.rect((shift, -radius, shift + width - 1, height - 1), CLEAR, radius=radius, over=False)
    return art.done()


def bubble_corner():
    """The corner bubble: a quarter disc around the bottom-left corner (the chat button there), drawn flipped
    for the top-left corner, where it carries the portrait."""
    size = 240
    art = Art(size, size)
    art.circle(0, size, size, rgba(BRASS_DEEP), over=False)
    art.circle(0, size, size - 2, rgba(BRASS), over=False)
    art.circle(0, size, size - 7, rgba(PANEL_FILL, 224), over=False)
    return art.done()


def bubble_icon(draw):
    return pictogram(80, draw)


def map_button():
    """"hud/map", bottom right at full scale: a folded map."""
    width, height = 104, 96
    art = Art(width, height)
    panels = [(8, 18, 36, 84), (36, 10, 68, 76), (68, 18, 96, 84)]
    shades = [PAPER, shade(PAPER, -0.12), PAPER]
    for (x0, y0, x1, y1), colour in zip(panels, shades):
        art.polygon([(x0, y0), (x1, y0 + (8 if x0 == 36 else -8)), (x1, y1 + (8 if x0 == 36 else -8)), (x0, y1)],
                    rgba(colour))
    art.line([(18, 60), (32, 44), (48, 50), (60, 34), (84, 40)], rgba((180, 60, 40)), 3)
    art.circle(84, 40, 5, rgba((180, 60, 40)))
    return shadowed(outlined(art.done(), 2))


def spike():
    """The aim spike: a chevron pointing right, past its anchor."""
    art = Art(48, 24)
    art.polygon([(2, 2), (46, 12), (2, 22), (12, 12)], rgba(ICON, 235))
    return outlined(art.done(), 2)


def heart():
    """"hud/heart": white, so the health bar's tint colours it; the bar draws a dark copy behind it."""
    art = Art(56, 50)
    draw_heart(art, 28, 25, 24)
    art.circle(16, 14, 5, (255, 255, 255, 255))
    return art.done()


# Item slots: 70 points, the grid's slot size, placed at their centres unscaled; an opaque rim, and a translucent
# dark ground under the item and its white count.
SLOT = 70


def slot(rim, alpha, ground_alpha, glow=False):
    art = Art(SLOT, SLOT)
    art.rect((1, 1, SLOT - 1, SLOT - 1), rgba(BRASS_DEEP, alpha), radius=12, over=False)
    art.rect((3, 3, SLOT - 3, SLOT - 3), rgba(rim, alpha), radius=10, over=False)
    art.rect((6, 6, SLOT - 6, SLOT - 6), rgba(PANEL_FILL, ground_alpha), radius=8, over=False)
    if glow:
        art.ring((6, 6, SLOT - 6, SLOT - 6), rgba(BRASS_LIGHT, 150), 3, radius=8)
    return art.done()


def tab(selected):
    """Inventory category tabs: the dot is a dark square with a brass rim; the selected mark, tinted orange by
    the bar, lays a bright frame and glow over it (and serves as the placeholder category icon)."""
    art = Art(64, 64)
    if selected:
        art.ring((2, 2, 62, 62), (255, 255, 255, 255), 5, radius=12)
        art.rect((7, 7, 57, 57), (255, 255, 255, 80), radius=8)
        return art.done()
    art.rect((1, 1, 63, 63), rgba(BRASS_DEEP), radius=13)
    art.rect((3, 3, 61, 61), rgba(BRASS), radius=11)
    art.rect((6, 6, 58, 58), rgba(shade(PANEL_FILL, 0.25)), radius=8)
    return art.done()


def dot(selected):
    art = Art(32, 32)
    if selected:
        art.circle(16, 16, 8, (255, 255, 255, 255))
        return art.done()
    art.circle(16, 16, 12, rgba(BRASS_DEEP, 230))
    art.circle(16, 16, 10, rgba(ICON_SHADE, 230))
    return art.done()


def badge():
    """The achievement badge: a rosette whose middle band holds "+N xp" in the menu font at 0.6."""
    width, height = 220, 190
    art = Art(width, height)
    cx, cy = width / 2, 86
    for dx in (-1, 1):
        art.polygon([(cx + dx * 20, cy + 40), (cx + dx * 58, cy + 100), (cx + dx * 36, cy + 98),
                     (cx + dx * 30, cy + 118), (cx + dx * 4, cy + 52)], rgba((150, 40, 30)))
    points = []
    for i in range(32):
        angle = 2 * math.pi * i / 32
        radius = 84 if i % 2 == 0 else 76
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    art.polygon(points, rgba(BRASS_DEEP))
    art.circle(cx, cy, 72, rgba(BRASS_LIGHT))
    art.circle(cx, cy, 66, rgba(BRASS))
    art.circle(cx, cy, 58, rgba(BRASS_DARK))
    art.polygon([(cx - 16, cy - 50), (cx + 16, cy - 50), (cx + 10, cy - 30), (cx - 10, cy - 30)], rgba(BRASS_LIGHT))
    art.rect((cx - 4, cy - 32, cx + 4, cy - 24), rgba(BRASS_LIGHT))
    art.rect((cx - 12, cy - 26, cx + 12, cy - 22), rgba(BRASS_LIGHT))
    return shadowed(art.done(), 3, 3)


def cursor_pointer():
    """The pointer: its tip at 5/32 across and 1/32 down, where the input manager anchors it."""
    art = Art(32, 32)
    shape = [(5, 1), (5, 25), (10.5, 20), (14.5, 29), (18.5, 27.5), (14.5, 18.5), (22, 18.5)]
    art.polygon(shape, (30, 24, 20, 255))
    inner = [(6.8, 5.2), (6.8, 21), (11, 17), (15.2, 26), (16.2, 25.5), (12.2, 16.5), (17.5, 16.5)]
    art.polygon(inner, rgba(ICON))
    return art.done()


def cursor_cross(kind):
    """Cursors anchored at their centre: crosshairs, with a pick for digging and a block outline for placing."""
    art = Art(40, 40)
    dark, light = (30, 24, 20, 255), rgba(ICON)
    for colour, width in ((dark, 5), (light, 2.5)):
        for segment in (((20, 2), (20, 14)), ((20, 26), (20, 38)), ((2, 20), (14, 20)), ((26, 20), (38, 20))):
            art.line(segment, colour, width)
    if kind == "dig":
        art.arc((8, 8, 32, 32), 200, 340, dark, 5)
        art.arc((8, 8, 32, 32), 200, 340, light, 2.5)
    elif kind == "place":
        art.ring((9, 9, 31, 31), dark, 4)
        art.ring((10, 10, 30, 30), light, 2)
    return art.done()


def gear():
    """The busy spinner and progress dial: small enough that the status line under it stays on the board."""
    return pictogram(56, draw_gear)


def triangle_up():
    art = Art(64, 56)
    art.polygon([(32, 2), (62, 54), (2, 54)], rgba(ICON))
    return art.done()


def zone_marker(marked):
    """Teleporter icon flags: a pennant on a pole, filled for marked zones and hollow for free ones."""
    art = Art(56, 64)
    art.line([(14, 6), (14, 62)], (40, 30, 24, 255), 5)
    art.line([(14, 6), (14, 62)], rgba(BRASS_LIGHT), 2.5)
    flag = [(16, 8), (52, 20), (16, 34)]
    art.polygon(flag, (40, 30, 24, 255))
    art.polygon([(18, 12), (46, 20), (18, 29)], rgba((214, 60, 40) if marked else ICON))
    if not marked:
        art.polygon([(22, 16), (36, 20), (22, 24)], (40, 30, 24, 255))
    return art.done()


def map_pin(colour):
    art = Art(36, 44)
    art.circle(18, 15, 14, (40, 30, 24, 255))
    art.polygon([(6, 20), (30, 20), (18, 43)], (40, 30, 24, 255))
    art.circle(18, 15, 11.5, rgba(colour))
    art.polygon([(8.5, 20), (27.5, 20), (18, 39)], rgba(colour))
    art.circle(18, 15, 5, rgba(shade(colour, 0.6)))
    return art.done()


def map_person():
    art = Art(36, 48)
    art.circle(18, 10, 8.5, (40, 30, 24, 255))
    art.rect((6, 18, 30, 46), (40, 30, 24, 255), radius=10)
    art.circle(18, 10, 6.5, rgba(SKIN))
    art.rect((8, 20, 28, 44), rgba(CLOTH), radius=8)
    return art.done()


def portal(colour):
    art = Art(48, 56)
    art.ellipse((4, 4, 44, 54), (30, 24, 20, 255))
    art.ellipse((7, 7, 41, 51), rgba(colour))
    art.ellipse((13, 13, 35, 45), rgba(shade(colour, 0.55)))
    art.ellipse((17, 17, 31, 41), rgba(shade(colour, 0.85)))
    return art.done()


def dish():
    art = Art(48, 48)
    dark = (40, 30, 24, 255)
    art.line([(24, 30), (24, 46)], dark, 6)
    art.rect((12, 42, 36, 47), dark, radius=2)
    art.ellipse((4, 4, 44, 34), dark)
    art.ellipse((7, 7, 41, 31), rgba(METAL))
    art.line([(24, 19), (34, 9)], dark, 3)
    art.circle(35, 8, 4, rgba((220, 70, 50)))
    return art.done()


def death():
    art = Art(40, 40)
    dark = (40, 30, 24, 255)
    art.line([(8, 8), (32, 32)], dark, 11)
    art.line([(32, 8), (8, 32)], dark, 11)
    art.line([(8, 8), (32, 32)], rgba((230, 60, 40)), 6)
    art.line([(32, 8), (8, 32)], rgba((230, 60, 40)), 6)
    return art.done()


def padlock():
    art = Art(48, 56)
    dark = (40, 30, 24, 255)
    art.arc((10, 3, 38, 33), 180, 360, dark, 9)
    art.arc((10, 3, 38, 33), 180, 360, rgba(ICON), 4.5)
    art.rect((10, 16, 14, 26), dark)
    art.rect((34, 16, 38, 26), dark)
    art.rect((4, 22, 44, 54), dark, radius=6)
    art.rect((7, 25, 41, 51), rgba(ICON), radius=4)
    art.circle(24, 36, 4.5, dark)
    art.rect((22, 36, 26, 45), dark)
    return art.done()


def player_icon():
    """"icons/player+hd": drawn large, since the teleporter shows it at 0.18."""
    art = Art(100, 100)
    draw_person(art, 50, 46, 44)
    return outlined(art.done(), 5)


def mountains_icon():
    """The zone icon of the teleporter, at 0.7 with its name under it and players to its right."""
    art = Art(120, 100)
    draw_mountains(art, 60, 52, 56)
    return outlined(art.done(), 3)


# Emoji are drawn into text at most at the line's height and tinted with the label's colour, so they are
# larger than that and light where they should take the colour.
EMOJI = 48


def emoji(name):
    kind = name.split("/", 1)[1]
    art = Art(EMOJI, EMOJI)
    c, r = EMOJI / 2, EMOJI / 2 - 3
    if kind == "heart":
        draw_heart(art, c, c, r, (236, 70, 60))
    elif kind == "gem-red":
        art.polygon([(c - r * 0.8, c - r * 0.3), (c - r * 0.4, c - r * 0.8), (c + r * 0.4, c - r * 0.8),
                     (c + r * 0.8, c - r * 0.3), (c, c + r * 0.9)], rgba((210, 40, 50)))
        art.polygon([(c - r * 0.4, c - r * 0.8), (c, c - r * 0.3), (c + r * 0.4, c - r * 0.8)], rgba((255, 120, 120)))
    elif kind == "crown":
        art.polygon([(c - r, c + r * 0.6), (c - r, c - r * 0.5), (c - r * 0.5, c), (c, c - r * 0.8),
                     (c + r * 0.5, c), (c + r, c - r * 0.5), (c + r, c + r * 0.6)], rgba((250, 200, 40)))
    elif kind == "check":
        art.line([(c - r * 0.8, c), (c - r * 0.2, c + r * 0.6), (c + r * 0.85, c - r * 0.7)], rgba((90, 200, 80)), r * 0.35)
    elif kind in ("up", "down"):
        sign = -1 if kind == "up" else 1
        art.polygon([(c, c + sign * r), (c + r * 0.8, c), (c + r * 0.3, c), (c + r * 0.3, c - sign * r),
                     (c - r * 0.3, c - sign * r), (c - r * 0.3, c), (c - r * 0.8, c)], rgba(ICON))
    elif kind == "gauge":
        art.circle(c, c, r, rgba(ICON))
        art.circle(c, c, r * 0.74, rgba(ICON_SHADE))
        art.line([(c, c), (c + r * 0.5, c - r * 0.5)], rgba(ICON), r * 0.2)
        art.circle(c, c, r * 0.2, rgba(ICON))
    elif kind == "bullet":
        art.circle(c, c, r * 0.35, rgba(ICON))
    elif kind == "plus":
        art.rect((c - r * 0.18, c - r * 0.8, c + r * 0.18, c + r * 0.8), rgba(ICON))
        art.rect((c - r * 0.8, c - r * 0.18, c + r * 0.8, c + r * 0.18), rgba(ICON))
    elif kind in ("person", "person-starred"):
        draw_person(art, c, c - r * 0.1, r * 0.9)
        if kind == "person-starred":
            draw_star(art, c + r * 0.6, c - r * 0.6, r * 0.42, (250, 200, 40))
    elif kind == "cold":
        for angle in (0, 60, 120):
            a = math.radians(angle)
            art.line([(c - r * math.cos(a), c - r * math.sin(a)), (c + r * math.cos(a), c + r * math.sin(a))],
                     rgba((170, 220, 255)), r * 0.16)
    elif kind == "hunger":
        art.circle(c, c + r * 0.15, r * 0.75, rgba((230, 120, 60)))
        art.line([(c, c - r * 0.55), (c + r * 0.25, c - r * 0.95)], rgba((110, 170, 60)), r * 0.16)
    elif kind == "thirst":
        art.polygon([(c, c - r), (c + r * 0.65, c + r * 0.2), (c - r * 0.65, c + r * 0.2)], rgba((90, 160, 240)))
        art.circle(c, c + r * 0.3, r * 0.66, rgba((90, 160, 240)))
    elif kind == "keyboard":
        art.rect((c - r, c - r * 0.55, c + r, c + r * 0.55), rgba(ICON), radius=r * 0.15)
        for row in range(2):
            for column in range(4):
                x = c - r * 0.75 + column * r * 0.45
                y = c - r * 0.32 + row * r * 0.38
                art.rect((x, y, x + r * 0.3, y + r * 0.25), rgba(ICON_SHADE))
    elif kind == "touch":
        art.circle(c, c - r * 0.45, r * 0.25, rgba(ICON))
        art.rect((c - r * 0.25, c - r * 0.45, c + r * 0.25, c + r * 0.5), rgba(ICON))
        art.rect((c - r * 0.6, c + r * 0.05, c + r * 0.6, c + r * 0.95), rgba(ICON), radius=r * 0.3)
    elif kind.startswith("fraction-"):
        art.circle(c, c, r, rgba(ICON_SHADE))
        share = {"fraction-quarter": 90, "fraction-half": 180, "fraction-three-quarters": 270}.get(kind, 180)
        art._draw(rgba(ICON), lambda d, colour: d.pieslice(art.box(c - r, c - r, c + r, c + r), -90, -90 + share,
                                                             fill=colour))
    elif kind == "question-mark":
        art.text(c, c, "?", r * 1.7, rgba(ICON))
    else:
        art.text(c, c, kind[:1].upper(), r * 1.5, rgba(ICON))
    return outlined(art.done(), 2)


# The title screen. The title node puts "title/frame" with its bottom-right corner at (198, -104), scaled
# 0.85, and the forms' area of 535.5 x 374 at (-475.5, 166) in its own space, so the form area lies at a
# fixed place of the frame: the frame holds a dark board there, and a light plate where the play menu's
# small dark items sit.
TITLE_FRAME = (840, 960)
FRAME_CORNER = (198.0, -104.0)
FRAME_SCALE = 0.85
FORM_ORIGIN = (-475.5, 166.0)
FORM_SIZE = (535.5, 374.0)
PIPE_MOUTH = (-50.0, 805.0)


def form_to_frame(x, y):
    """A point of the form area (y up) as a pixel of the frame image (y down from its top)."""
    width, height = TITLE_FRAME
    left = FRAME_CORNER[0] - width * FRAME_SCALE
    px = (FORM_ORIGIN[0] + x - left) / FRAME_SCALE
    py = (FORM_ORIGIN[1] + y - FRAME_CORNER[1]) / FRAME_SCALE
    return px, height - py


def form_box(x0, y0, x1, y1):
    """A form-area rectangle (y up) as a frame-image box (left, top, right, bottom)."""
    left, bottom = form_to_frame(x0, y0)
    right, top = form_to_frame(x1, y1)
    return left, top, right, bottom


def play_menu_plate():
    """The light plate of the form area, centred: under the play menu's small dark items and the form buttons
    beside them. The menu stacks its items centred, 10 apart; each big item takes its label's unscaled line, so the
    column is as tall with a stored user as without."""
    menu = fonts.line_height("menu.fnt")
    line = fonts.line_height("console+hd.fnt") * 0.5
    widest = 0.5 * text_width("console+hd.fnt", "Forgot password?")
    total = 2 * menu + 4 * line + 5 * 10
    bottom = FORM_SIZE[1] / 2 - total / 2
    top = bottom + 3 * line + 2 * 10
    centre = FORM_SIZE[0] / 2
    buttons_right = 30 + 0.75 * (TITLE_BUTTONS["cancel"][0] + TITLE_BUTTONS["ok"][0])
    buttons_top = 40 + 0.75 * max(TITLE_BUTTONS["cancel"][1], TITLE_BUTTONS["ok"][1])
    margin = 8
    left = min(30, centre - widest / 2, 2 * centre - buttons_right) - margin
    return left, min(40, bottom) - margin, 2 * centre - left, max(buttons_top, top) + margin


def text_width(name, text):
    font = fonts.load(name)
    return sum(round(font.getlength(char)) for char in text)


def title_frame():
    """The title artwork: a bronze casing with a brass rim, a dark board under the form area and a light plate
    under the play menu's small items, a gauge and vents in the margins, and the socket the pipe rises from."""
    width, height = TITLE_FRAME
    art = Art(width, height, ss=2)
    casing = (70, 50, 34)
    art.rect((0, 0, width, height), rgba(BRASS_DEEP), radius=44)
    art.rect((3, 3, width - 3, height - 3), rgba(BRASS_LIGHT), radius=41)
    art.rect((8, 9, width - 8, height - 7), rgba(BRASS), radius=37)
    art.rect((16, 16, width - 16, height - 16), rgba(casing), radius=30)
    art.rect((16, 16, width - 16, 60), rgba(shade(casing, 0.1)), radius=30)
    art.rect((16, 40, width - 16, 70), rgba(casing))
    for x in range(60, width - 40, 120):
        for y in (32, height - 32):
            rivet(art, x, y, 5)
    left, top, right, bottom = form_box(0, 0, *FORM_SIZE)
    margin = 20
    art.rect((left - margin - 4, top - margin - 4, right + margin + 4, bottom + margin + 4), rgba(BRASS_DEEP),
             radius=22)
    art.rect((left - margin - 1, top - margin - 1, right + margin + 1, bottom + margin + 1), rgba(BRASS_LIGHT),
             radius=20)
    art.rect((left - margin + 3, top - margin + 3, right + margin - 1, bottom + margin - 1), rgba(BRASS), radius=17)
    art.rect((left - margin + 6, top - margin + 6, right + margin - 6, bottom + margin - 6), rgba(BOARD), radius=13)
    plate = form_box(*play_menu_plate())
    art.rect((plate[0] + 2, plate[1] + 3, plate[2] + 3, plate[3] + 4), (0, 0, 0, 255), radius=14)
    art.rect(plate, rgba(BRASS), radius=14)
    art.rect((plate[0] + 3, plate[1] + 3, plate[2] - 3, plate[3] - 3), rgba(PAPER), radius=11)
    gauge_x, gauge_y = (right + margin + width - 16) / 2, top + 40
    art.circle(gauge_x + 2, gauge_y + 3, 48, (0, 0, 0, 255))
    art.circle(gauge_x, gauge_y, 48, rgba(BRASS_DEEP))
    art.circle(gauge_x, gauge_y, 45, rgba(BRASS_LIGHT))
    art.circle(gauge_x, gauge_y, 39, rgba(CREAM))
    for i in range(9):
        angle = math.radians(150 + i * 30)
        art.line([(gauge_x + 30 * math.cos(angle), gauge_y + 30 * math.sin(angle)),
                  (gauge_x + 36 * math.cos(angle), gauge_y + 36 * math.sin(angle))], rgba(BRASS_DEEP), 3)
    art.line([(gauge_x, gauge_y), (gauge_x + 26 * math.cos(math.radians(300)),
                                   gauge_y + 26 * math.sin(math.radians(300)))], rgba((170, 40, 30)), 4)
    art.circle(gauge_x, gauge_y, 6, rgba(BRASS_DEEP))
    for y in range(int(bottom + margin + 40), height - 60, 28):
        art.rect((left, y, right, y + 12), rgba(shade(casing, -0.45)), radius=6)
        art.rect((left, y + 9, right, y + 12), rgba(shade(casing, 0.2)), radius=2)
    pipe_x = pipe_column()
    art.rect((pipe_x - 40, 0, pipe_x + 40, 22), rgba(BRASS_DEEP), radius=6)
    art.rect((pipe_x - 37, 2, pipe_x + 37, 19), rgba(BRASS), radius=5)
    art.rect((pipe_x - 37, 2, pipe_x + 37, 8), rgba(BRASS_LIGHT), radius=3)
    return art.done()


def pipe_column():
    """The x pixel of the frame image under the steam emitter."""
    width, _ = TITLE_FRAME
    left = FRAME_CORNER[0] - width * FRAME_SCALE
    return (PIPE_MOUTH[0] - left) / FRAME_SCALE


def title_pipe():
    """The pipe behind the frame, rising from its top to the steam emitter. It shares the frame's bottom-right
    anchor, so the image only reaches as far left as the pipe."""
    frame_width, frame_height = TITLE_FRAME
    mouth = (PIPE_MOUTH[1] - FRAME_CORNER[1]) / FRAME_SCALE
    height = int(mouth) + 24
    width = int(frame_width - pipe_column()) + 40
    x = width - (frame_width - pipe_column())
    art = Art(width, height, ss=2)
    top = height - mouth
    art.rect((x - 22, top, x + 22, height - frame_height + 60), rgba(BRASS_DEEP), radius=6)
    art.rect((x - 19, top, x + 19, height - frame_height + 60), rgba(BRASS))
    art.rect((x - 19, top, x - 7, height - frame_height + 60), rgba(BRASS_LIGHT))
    art.rect((x + 8, top, x + 19, height - frame_height + 60), rgba(BRASS_DARK))
    art.rect((x - 30, top - 6, x + 30, top + 14), rgba(BRASS_DEEP), radius=5)
    art.rect((x - 27, top - 4, x + 27, top + 11), rgba(BRASS), radius=4)
    art.rect((x - 18, top - 6, x + 18, top + 2), (20, 14, 10, 255), radius=3)
    for y in (top + 60, top + 120):
        art.rect((x - 26, y, x + 26, y + 12), rgba(BRASS_DEEP), radius=4)
        art.rect((x - 24, y + 2, x + 24, y + 9), rgba(BRASS_LIGHT), radius=3)
    return art.done()


# The logo: nine frames drawn over one another at the logo's origin (its top-left corner), which fade in one
# after another while frame i moves 10 i pixels to the right. A cog comes first, six frames spell the game's
# name, an underline and its rivets follow; each is drawn where its move ends less the move. Each frame keeps
# the logo's top-left corner and is cut at the right and bottom of what it holds.
LOGO = (720, 216)
LOGO_WORD = "kelvor"
LOGO_SPREAD = 10


def logo_layers(final=False):
    """The nine frames, or with `final` the same pieces where their moves end."""
    width, height = LOGO
    font = ImageFont.truetype(fonts.DEJAVU + "DejaVuSerif-Bold.ttf", 150, layout_engine=ImageFont.Layout.BASIC)
    baseline = 138

    def moved(index):
        return 0 if final else -LOGO_SPREAD * index

    layers = []
    cog = Art(width, height)
    draw_gear(cog, 50, baseline - 44, 40, BRASS, hole=rgba(BRASS_DEEP))
    cog.circle(50, baseline - 44, 8, rgba(BRASS_LIGHT))
    layers.append(shadowed(cog.done(), 3, 2))
    x = 104
    for index, letter in enumerate(LOGO_WORD, start=1):
        layer = Image.new("RGBA", (width, height), CLEAR)
        mask = Image.new("L", (width, height), 0)
        ImageDraw.Draw(mask).text((x + moved(index), baseline), letter, font=font, fill=255, anchor="ls")
        layer.paste(rgba(BRASS_DEEP), (0, 0), mask.filter(ImageFilter.MaxFilter(11)))
        fill = Image.new("RGBA", (width, height), CLEAR)
        for y in range(height):
            t = min(1.0, max(0.0, (y - 40) / 100))
            fill.paste(rgba(mix(BRASS_LIGHT, BRASS, t)), (0, y, width, y + 1))
        layer.paste(fill, (0, 0), mask)
        layers.append(shadowed(layer, 4, 3, 170))
        x += round(font.getlength(letter)) + LOGO_SPREAD
    word_end = x - LOGO_SPREAD
    shift = moved(len(layers))
    underline = Art(width, height)
    underline.rect((104 + shift, baseline + 16, word_end + shift, baseline + 30), rgba(BRASS_DEEP), radius=7)
    underline.rect((106 + shift, baseline + 18, word_end - 2 + shift, baseline + 27), rgba(BRASS), radius=5)
    underline.rect((106 + shift, baseline + 18, word_end - 2 + shift, baseline + 21), rgba(BRASS_LIGHT), radius=2)
    layers.append(shadowed(underline.done(), 3, 2))
    shift = moved(len(layers))
    rivets = Art(width, height)
    for rx in range(130, word_end - 10, 60):
        rivet(rivets, rx + shift, baseline + 23, 3)
    layers.append(rivets.done())
    return [cropped_to_content(layer) for layer in layers]


def cropped_to_content(image):
    box = image.getbbox()
    if not box:
        return image.crop((0, 0, 1, 1))
    return image.crop((0, 0, box[2], box[3]))


def logo_whole():
    whole = Image.new("RGBA", LOGO, CLEAR)
    for layer in logo_layers(final=True):
        whole.alpha_composite(layer)
    return whole


# The map paper the teleporter lays over the world at 212 of 255 and the map over its picture at 128: light,
# for the teleporter's dark zone names, with faint fibres and a grid; it tiles.

def map_paper():
    size = 64
    random_ = random.Random(palette.seed("map-background.png"))
    image = Image.new("RGBA", (size, size), rgba(PAPER))
    pixels = image.load()
    for y in range(size):
        for x in range(size):
            grain = random_.uniform(-0.025, 0.025)
            line = -0.035 if x % 32 == 0 or y % 32 == 0 else 0.0
            pixels[x, y] = rgba(shade(PAPER, grain + line))
    return image


NAMED = {
    "buttons/brass": brass_button,
    "buttons/music": lambda: medallion(96, draw_note),
    "icons/tutorials": lambda: medallion(96, draw_play),
    "icons/forums": lambda: medallion(96, draw_forums),
    "icons/problem": lambda: medallion(96, draw_warning),
    "icons/gear": gear,
    "icons/triangle-up": triangle_up,
    "icons/marker": lambda: zone_marker(True),
    "icons/marker-free": lambda: zone_marker(False),
    "icons/mountains": mountains_icon,
    "icons/player+hd": player_icon,
    "hud/bubble-top": lambda: bubble(False, False),
    "hud/bubble-top-highlight": lambda: bubble(False, True),
    "hud/bubble-top-chop": lambda: bubble(True, False),
    "hud/bubble-top-chop-highlight": lambda: bubble(True, True),
    "hud/bubble-corner": bubble_corner,
    "hud/bubble-icon-shop": lambda: bubble_icon(draw_bag),
    "hud/bubble-icon-world": lambda: bubble_icon(draw_globe),
    "hud/bubble-icon-social": lambda: bubble_icon(draw_people),
    "hud/bubble-icon-crafting": lambda: bubble_icon(draw_tools),
    "hud/bubble-icon-inventory": lambda: bubble_icon(draw_chest),
    "hud/bubble-icon-chat": lambda: bubble_icon(draw_speech),
    "hud/bubble-icon-emote": lambda: bubble_icon(draw_smile),
    "hud/heart": heart,
    "hud/map": map_button,
    "hud/spike": spike,
    # The map's buttons fit their icon to their height; the pictogram leaves a margin inside the frame.
    "hud/icon-star": lambda: pictogram(64, lambda art, cx, cy, r: draw_star(art, cx, cy, r * 0.72)),
    "hud/icon-camera": lambda: pictogram(64, lambda art, cx, cy, r: draw_camera(art, cx, cy, r * 0.7)),
    "hud/icon-range": lambda: pictogram(64, lambda art, cx, cy, r: draw_range(art, cx, cy, r * 0.7)),
    "banners/badge-trophy": badge,
    "cursors/pointer": cursor_pointer,
    "cursors/default": cursor_pointer,
    "cursors/dig": lambda: cursor_cross("dig"),
    "cursors/place": lambda: cursor_cross("place"),
    "map/person": map_person,
    "map/marker": lambda: map_pin((220, 80, 60)),
    "map/portal-blue": lambda: portal((60, 120, 230)),
    "map/portal-orange": lambda: portal((240, 140, 40)),
    "map/dish": dish,
    "map/death": death,
    "map/locked": padlock,
    "tabs/dot": lambda: dot(False),
    "tabs/dot-selected": lambda: dot(True),
    "inventory/tabs/square/regular": lambda: tab(True),
    "inventory/tabs/square/regular-faded": lambda: tab(False),
    "inventory/unknown": lambda: initial(68, "?", ground=shade(PANEL_FILL, 0.3)),
    "inventory-slot": lambda: slot(BRASS, 255, 180),
    "inventory-slot-highlighted": lambda: slot(BRASS_LIGHT, 255, 190, glow=True),
    "inventory-slot-faded": lambda: slot(ICON_SHADE, 110, 70),
    "panels/parchment": parchment,
    "panels/parchment-tip": parchment_tip,
    "panels/brass-1": brass_plate,
    "white": lambda: Image.new("RGBA", (8, 8), (255, 255, 255, 255)),
    "white-33-percent": lambda: Image.new("RGBA", (8, 8), (255, 255, 255, 84)),
    "white-80-percent": lambda: Image.new("RGBA", (8, 8), (255, 255, 255, 204)),
    "small/white": lambda: Image.new("RGBA", (16, 16), STYLES["small/white"].fill),
    "input/border": lambda: Image.new("RGBA", (16, 16), STYLES["input/border"].fill),
    "v2-opaquer/brass": lambda: brass_plate(32, 32),
    "v2-transparent/brass": lambda: brass_plate(32, 32),
    "title/frame": title_frame,
    "title/pipe": title_pipe,
    "title/logo": logo_whole,
    "title/cancel-button-back": lambda: title_button_back(*TITLE_BUTTONS["cancel"]),
    "title/cancel-button-border": lambda: title_button_border(*TITLE_BUTTONS["cancel"], False),
    "title/ok-button-back": lambda: title_button_back(*TITLE_BUTTONS["ok"]),
    "title/ok-button-border": lambda: title_button_border(*TITLE_BUTTONS["ok"], True),
    "map-background.png": map_paper,
}
# The title form's buttons stand side by side at 0.75 from 30 points into the form area.
TITLE_BUTTONS = {"cancel": (232, 88), "ok": (272, 88)}


def paint(name, game):
    if name in NAMED:
        return NAMED[name]()
    if name.startswith("panels/"):
        return panel_frame(name)
    if name.startswith("emoji/"):
        return emoji(name)
    if name.startswith("title/logo-"):
        index = name[len("title/logo-"):]
        if index.isdigit() and 1 <= int(index) <= 9:
            return logo_layer(int(index))
    return None


LOGO_CACHE = []


def logo_layer(index):
    if not LOGO_CACHE:
        LOGO_CACHE.extend(logo_layers())
    return LOGO_CACHE[index - 1]
