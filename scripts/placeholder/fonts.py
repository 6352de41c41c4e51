"""The bitmap fonts the interface names, rendered from DejaVu: printable ASCII and Latin-1, so accented names
show. A "+hd" font is drawn at twice its base size, since the labels that use it draw it at half scale."""
import os
from collections import namedtuple

from PIL import Image, ImageDraw, ImageFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/"

# face: the DejaVu file; size: pixels of the em at the size the text shows; effect: what is drawn around each
# glyph. Labels tint a glyph by multiplying it, so what should take the label's colour is white and what should
# stay dark (shadow, outline) is dark.
Style = namedtuple("Style", "face size effect")
STYLES = {
    # Body text of every window, form and tooltip.
    "console+hd.fnt": Style("DejaVuSans-Bold.ttf", 24, "plain"),
    # Texts over the world: the status block, notifications, names over heads.
    "console-shadow+hd.fnt": Style("DejaVuSans-Bold.ttf", 24, "shadow"),
    # Item counts; their labels scale the digit "0" to a quarter of the icon, so only the shape matters.
    "inventory-font.fnt": Style("DejaVuSans-Bold.ttf", 32, "plain"),
    # Titles and menu items, over any backdrop: a warm fill inside a dark outline.
    "menu.fnt": Style("DejaVuSerif-Bold.ttf", 72, "outline"),
    # Sign texts, fitted to the sign's width.
    "sign-font-small-1+hd.fnt": Style("DejaVuSansCondensed-Bold.ttf", 24, "plain"),
}
FONTS = list(STYLES)

CODES = list(range(32, 127)) + list(range(160, 256))
PAGE_WIDTH = 1024
# Transparent pixels around each glyph in the page, so linear filtering takes nothing from a neighbour.
GAP = 2
SHADOW_OFFSET = 2
OUTLINE = 3
MENU_TOP, MENU_BOTTOM = (255, 247, 224), (236, 196, 112)
OUTLINE_COLOUR = (54, 32, 14, 255)
SHADOW_COLOUR = (0, 0, 0, 190)
# Pairs whose kerning is smaller than this many pixels are left out.
KERNING_MIN = 2


def pixel_size(name):
    """The em of the font as written: twice the shown size for a "+hd" font."""
    style = STYLES[name]
    return style.size * 2 if "+hd" in name else style.size


def effect_margin(name):
    """Pixels an effect adds around the glyph: (left, top, right, bottom)."""
    effect = STYLES[name].effect
    if effect == "shadow":
        return 0, 0, SHADOW_OFFSET, SHADOW_OFFSET
    if effect == "outline":
        return OUTLINE, OUTLINE, OUTLINE, OUTLINE
    return 0, 0, 0, 0


def load(name):
    # Raqm gives the fractional advances and the kerning that the basic layout rounds away.
    return ImageFont.truetype(DEJAVU + STYLES[name].face, pixel_size(name), layout_engine=ImageFont.Layout.RAQM)


def line_height(name):
    """The line height written into the font: the face's ascent and descent and what the effect adds."""
    ascent, descent = load(name).getmetrics()
    left, top, right, bottom = effect_margin(name)
    return ascent + descent + top + bottom


def draw_glyph(name, font, char):
    """The glyph's bitmap and the offset of its top-left corner from the pen at the baseline, or None for an
    empty glyph."""
    x0, y0, x1, y1 = font.getbbox(char, anchor="ls")
    if x1 <= x0 or y1 <= y0:
        return None
    left, top, right, bottom = effect_margin(name)
    width, height = x1 - x0 + left + right, y1 - y0 + top + bottom
    origin = (left - x0, top - y0)
    effect = STYLES[name].effect
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    if effect == "shadow":
        shadow = Image.new("L", (width, height), 0)
        ImageDraw.Draw(shadow).text((origin[0] + SHADOW_OFFSET, origin[1] + SHADOW_OFFSET), char, font=font,
                                    fill=255, anchor="ls")
        image.paste(SHADOW_COLOUR[:3] + (255,), (0, 0, width, height), scaled_mask(shadow, SHADOW_COLOUR[3]))
        ImageDraw.Draw(image).text(origin, char, font=font, fill=(255, 255, 255, 255), anchor="ls")
    elif effect == "outline":
        ImageDraw.Draw(image).text(origin, char, font=font, fill=OUTLINE_COLOUR, anchor="ls",
                                   stroke_width=OUTLINE, stroke_fill=OUTLINE_COLOUR)
        mask = Image.new("L", (width, height), 0)
        ImageDraw.Draw(mask).text(origin, char, font=font, fill=255, anchor="ls")
        image.paste(gradient(width, height, top, y1 - y0), (0, 0), mask)
    else:
        ImageDraw.Draw(image).text(origin, char, font=font, fill=(255, 255, 255, 255), anchor="ls")
    return image, (x0 - left, y0 - top)


def scaled_mask(mask, alpha):
    return mask.point(lambda value: value * alpha // 255)


def gradient(width, height, top, glyph_height):
    """The menu font's fill: light at the top of the glyph, warmer toward its foot."""
    image = Image.new("RGBA", (width, height))
    for y in range(height):
        t = min(1.0, max(0.0, (y - top) / max(1, glyph_height)))
        colour = tuple(int(a + (b - a) * t) for a, b in zip(MENU_TOP, MENU_BOTTOM)) + (255,)
        image.paste(colour, (0, y, width, y + 1))
    return image


def pack(glyphs):
    """Code -> (x, y) on one page of shelves, tallest glyphs first; returns the places and the page height, a
    multiple of 4."""
    order = sorted(glyphs, key=lambda code: (-glyphs[code][0].height, code))
    places, x, y, shelf = {}, GAP, GAP, 0
    for code in order:
        image = glyphs[code][0]
        if x + image.width + GAP > PAGE_WIDTH:
            x, y, shelf = GAP, y + shelf + GAP, 0
        places[code] = (x, y)
        x += image.width + GAP
        shelf = max(shelf, image.height)
    height = y + shelf + GAP
    return places, height + (-height) % 4


def kernings(font):
    """Kerning pairs of printable ASCII that the face moves by at least KERNING_MIN pixels."""
    advance = {code: font.getlength(chr(code)) for code in range(33, 127)}
    pairs = []
    for first in range(33, 127):
        for second in range(33, 127):
            amount = round(font.getlength(chr(first) + chr(second)) - advance[first] - advance[second])
            if abs(amount) >= KERNING_MIN:
                pairs.append((first, second, amount))
    return pairs


def write_font(folder, name):
    """Writes NAME (a text-form ".fnt") and its one page image into FOLDER."""
    font = load(name)
    ascent, _ = font.getmetrics()
    top_margin = effect_margin(name)[1]
    base = ascent + top_margin
    glyphs, empty = {}, []
    for code in CODES:
        drawn = draw_glyph(name, font, chr(code))
        if drawn:
            glyphs[code] = drawn
        else:
            empty.append(code)
    places, page_height = pack(glyphs)
    page = Image.new("RGBA", (PAGE_WIDTH, page_height), (0, 0, 0, 0))
    for code, (image, _) in glyphs.items():
        page.paste(image, places[code])
    page_name = name.replace(".fnt", ".png")
    page.save(os.path.join(folder, page_name), "PNG", optimize=False, compress_level=9)

    lines = ['info face="%s" size=%d bold=1 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
             'padding=0,0,0,0 spacing=%d,%d' % (name.split(".")[0], pixel_size(name), GAP, GAP),
             "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0"
             % (line_height(name), base, PAGE_WIDTH, page_height),
             'page id=0 file="%s"' % page_name, "chars count=%d" % len(CODES)]
    for code in CODES:
        advance = round(font.getlength(chr(code)))
        if code in glyphs:
            image, (dx, dy) = glyphs[code]
            x, y = places[code]
            lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15"
                         % (code, x, y, image.width, image.height, dx, base + dy, advance))
        else:
            lines.append("char id=%d x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=%d page=0 chnl=15"
                         % (code, advance))
    pairs = kernings(font)
    lines.append("kernings count=%d" % len(pairs))
    lines += ["kerning first=%d second=%d amount=%d" % pair for pair in pairs]
    with open(os.path.join(folder, name), "w") as out:
        out.write("\n".join(lines) + "\n")
