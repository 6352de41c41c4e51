"""The bitmap fonts the interface names."""
import os
import subprocess

FONTS = ["console+hd.fnt", "console-shadow+hd.fnt", "inventory-font.fnt", "menu.fnt", "sign-font-small-1+hd.fnt"]

GLYPH_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"


def write_font(folder, name):
    """A text bitmap font: printable ASCII drawn in a monospaced face, one 24 x 32 cell per glyph on one
    512 x 256 page, so placeholder texts are readable."""
    size, advance = 28, 18
    page = name.replace(".fnt", ".png")
    glyphs = list(range(32, 127))
    columns = 512 // 24
    command = ["convert", "-size", "512x256", "xc:none", "-font", GLYPH_FACE, "-pointsize", "24",
               "-fill", "white"]
    for i, code in enumerate(glyphs):
        if code == 32:
            continue
        # ImageMagick reads % and \ in annotations as escapes.
        text = chr(code).replace("\\", "\\\\").replace("%", "%%")
        command += ["-annotate", "+%d+%d" % ((i % columns) * 24 + 3, (i // columns) * 32 + 26), text]
    # Without its date chunks the page is the same on every run.
    command += ["-define", "png:exclude-chunks=date,time", "+set", "date:create", "+set", "date:modify"]
    subprocess.run(command + ["PNG32:" + os.path.join(folder, page)], check=True)
    lines = ['info face="%s" size=%d bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
             'padding=0,0,0,0 spacing=1,1' % (name.split(".")[0], size),
             "common lineHeight=32 base=28 scaleW=512 scaleH=256 pages=1 packed=0",
             'page id=0 file="%s"' % page, "chars count=%d" % len(glyphs)]
    for i, code in enumerate(glyphs):
        lines.append("char id=%d x=%d y=%d width=22 height=32 xoffset=0 yoffset=0 xadvance=%d page=0 chnl=15"
                     % (code, (i % columns) * 24, (i // columns) * 32, advance))
    with open(os.path.join(folder, name), "w") as out:
        out.write("\n".join(lines) + "\n")
