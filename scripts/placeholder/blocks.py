"""Block tiles, walls, borders, masks, liquids, decay, the world's placed items and its effect images."""
import math

from PIL import Image, ImageDraw, ImageFilter

from . import palette as p
from .palette import BLOCK

# Words of a frame name -> the material its texture shows; the first match wins.
MATERIALS = [
    ("snow", "snow"), ("copper", "ore"), ("ore", "ore"), ("gold", "ore"), ("iron", "ore"), ("sand", "sand"),
    ("clay", "clay"), ("rock", "rock"), ("stone", "stone"), ("brick", "brick"), ("plate", "metal"),
    ("metal", "metal"), ("earth", "earth"), ("dirt", "earth"), ("ground", "earth"),
]
TEXTURES = {"earth": (p.EARTH, 0.07), "snow": (p.SNOW, 0.04), "sand": (p.SAND, 0.08), "clay": (p.CLAY, 0.1),
            "rock": (p.ROCK, 0.16), "stone": (p.STONE, 0.12), "ore": (p.ROCK, 0.16), "metal": (p.METAL, 0.06)}
ORE_COLOURS = {"copper": p.COPPER, "gold": (236, 200, 60), "iron": (200, 170, 150)}
SIDES = ("up", "right", "down", "left")


def material_of(name):
    for word, material in MATERIALS:
        if word in name:
            return material
    return None


def transparent(width=BLOCK, height=BLOCK):
    return Image.new("RGBA", (width, height), (0, 0, 0, 0))


def texture(material, name, size=(BLOCK, BLOCK)):
    colour, spread = TEXTURES.get(material, (p.EARTH, 0.12))
    image = p.speckle(size, colour, spread, name)
    draw = ImageDraw.Draw(image)
    random_ = p.rng(name + "/detail")
    if material in ("earth", "clay"):
        for _ in range(2):
            x, y = random_.randrange(4, size[0] - 8), random_.randrange(4, size[1] - 8)
            draw.ellipse((x, y, x + 6, y + 4), fill=p.rgba(p.shade(p.STONE, -0.1)))
            draw.line((x + 1, y, x + 5, y), fill=p.rgba(p.shade(p.STONE, 0.3)))
    elif material in ("rock", "stone", "ore"):
        for _ in range(3):
            x, y = random_.randrange(0, size[0]), random_.randrange(0, size[1])
            points = [(x, y)]
            for _ in range(3):
                x, y = x + random_.randint(-12, 12), y + random_.randint(4, 12)
                points.append((x, y))
            draw.line(points, fill=p.rgba(p.shade(p.ROCK, -0.4)), width=2)
        if material == "ore":
            fleck = next((c for word, c in ORE_COLOURS.items() if word in name), p.COPPER)
            for _ in range(9):
                x, y = random_.randrange(4, size[0] - 10), random_.randrange(4, size[1] - 10)
                w = random_.randint(4, 9)
                draw.polygon([(x, y + w // 2), (x + w // 2, y), (x + w, y + w // 2), (x + w // 2, y + w)],
                             fill=p.rgba(fleck))
                draw.point((x + w // 2, y + 2), fill=p.rgba(p.shade(fleck, 0.5)))
    elif material == "sand":
        for _ in range(14):
            x, y = random_.randrange(0, size[0]), random_.randrange(0, size[1])
            draw.point((x, y), fill=p.rgba(p.shade(p.SAND, -0.3)))
    elif material == "metal":
        for x, y in ((8, 8), (size[0] - 10, 8), (8, size[1] - 10), (size[0] - 10, size[1] - 10)):
            draw.ellipse((x, y, x + 3, y + 3), fill=p.rgba(p.shade(p.METAL, -0.35)))
    return image


def bricks(name, colour=p.BRICK, size=(BLOCK, BLOCK)):
    width, height = size
    image = Image.new("RGBA", size, p.rgba(p.MORTAR))
    draw = ImageDraw.Draw(image)
    random_ = p.rng(name)
    course = 20
    for row in range(height // course):
        shift = (row % 2) * 20
        for column in range(-1, width // 40 + 1):
            x = column * 40 + shift
            tone = p.shade(colour, random_.uniform(-0.12, 0.1))
            draw.rectangle((x + 1, row * course + 1, x + 38, row * course + course - 2), fill=p.rgba(tone))
            draw.line((x + 1, row * course + 1, x + 38, row * course + 1), fill=p.rgba(p.shade(tone, 0.25)))
    return image


def grass_top(image):
    """A grass fringe over the top of an earth face, lit from above."""
    draw = ImageDraw.Draw(image)
    random_ = p.rng("grass-top")
    width = image.width
    draw.rectangle((0, 0, width - 1, 9), fill=p.rgba(p.GRASS))
    draw.line((0, 0, width - 1, 0), fill=p.rgba(p.shade(p.GRASS, 0.35)))
    for x in range(0, width, 4):
        depth = 10 + random_.randint(0, 6)
        draw.line((x, 9, x, depth), fill=p.rgba(p.shade(p.GRASS, -0.15)), width=3)
    return image


def solid(material, name, sides, top_grass=False):
    """A block face of MATERIAL whose exposed SIDES (up, right, down, left) carry its edge."""
    image = bricks(name) if material == "brick" else texture(material, name)
    image = p.bevel(image, sides, depth=7)
    if top_grass and sides[0]:
        image = grass_top(image)
    return image


def turn_side(side, rotation, flip_x, flip_y):
    """Where a side of a frame lands in the world after the sprite's flips and its clockwise turn."""
    if flip_x and side in (1, 3):
        side = 4 - side
    if flip_y and side in (0, 2):
        side = 2 - side
    return (side + rotation // 90) % 4


def continuity_pieces(game, base, map_name, prefix):
    """Frame name -> (rotation, flip x, flip y, mask) for every piece a block of mask 0-15 draws last."""
    pieces = {}
    table = game.get(map_name, {})
    for mask in range(16):
        entries = [e for e in table.get(str(mask), []) if isinstance(e, list) and e]
        if not entries:
            continue
        piece = entries[-1]
        suffix = "" if piece[0] is None else "-%s" % piece[0]
        rotation = piece[1] if len(piece) > 1 and isinstance(piece[1], int) else 0
        flips = (len(piece) > 2 and piece[2] is True, len(piece) > 3 and piece[3] is True)
        for name in (prefix + base + suffix, prefix + base + suffix + "-1"):
            pieces.setdefault(name, (rotation % 360, flips[0], flips[1], mask))
    return pieces


def connector(name, game):
    """A piece of an item's sprite continuity: the block face with an edge on each unconnected side,
    drawn in the world's orientation and turned back into the frame's."""
    for item_name, item in game.get("items", {}).items():
        base = item.get("sprite_continuity")
        if not isinstance(base, str) or not name.startswith(base):
            continue
        pieces = continuity_pieces(game, base, item.get("sprite_continuity_config", "connectors"), "")
        if name not in pieces:
            continue
        rotation, flip_x, flip_y, mask = pieces[name]
        exposed = tuple(not mask & (1 << side) for side in range(4))
        material = material_of(base) or "earth"
        world = solid(material, base, exposed, top_grass=material == "earth")
        # The sprite is flipped, then turned clockwise: undo the turn, then the flip.
        frame = world.rotate(rotation, expand=True)
        if flip_x:
            frame = frame.transpose(Image.FLIP_LEFT_RIGHT)
        if flip_y:
            frame = frame.transpose(Image.FLIP_TOP_BOTTOM)
        return frame
    return None


def item_of(name, game):
    """The item whose own name or sprite is this frame."""
    items = game.get("items", {})
    if name in items:
        return items[name]
    for item in items.values():
        if item.get("sprite") == name:
            return item
    return {}


def item_size(name, game):
    size = item_of(name, game).get("size")
    if isinstance(size, list) and len(size) == 2 and all(isinstance(v, int) and 0 < v <= 4 for v in size):
        return size[0] * BLOCK, size[1] * BLOCK
    return BLOCK, BLOCK


def back_wall(name):
    """Back walls: the material's face, darker and flatter, so the front reads in front of it."""
    material = material_of(name) or "stone"
    image = bricks(name, p.shade(p.BRICK, -0.1)) if material == "brick" else texture(material, name)
    shadow = Image.new("RGBA", image.size, (0, 0, 0, 110))
    return Image.alpha_composite(image, shadow)


def cave_background(name):
    """The base layer behind caves: dark, flat and softly grained."""
    material = material_of(name) or "earth"
    colour = {"sand": p.SAND, "clay": p.CLAY, "stone": p.STONE}.get(material, p.EARTH)
    image = p.speckle((BLOCK, BLOCK), p.shade(colour, -0.55), 0.08, name, grain=8)
    return image


def edge_side(game, suffix):
    """The side of a border frame that carries its edge: the one that, turned by each list's rotation, lands
    on an open side of that list's block in the most lists of the "borders" map."""
    table = game.get("borders", {})
    scores = [0, 0, 0, 0]
    for key in range(16):
        for piece in [e for e in table.get(str(key), []) if isinstance(e, list) and e]:
            if piece[0] != suffix:
                continue
            rotation = piece[1] if len(piece) > 1 and isinstance(piece[1], int) else 0
            flips = (len(piece) > 2 and piece[2] is True, len(piece) > 3 and piece[3] is True)
            for side in range(4):
                scores[side] += bool(key & (1 << turn_side(side, rotation, *flips)))
    return scores.index(max(scores))


def edge_strip(colour, reach, alpha, side=0):
    """A border piece: COLOUR fading from one side of the frame (0 up, 1 right, 2 down, 3 left) into the
    block over REACH points."""
    image = transparent()
    draw = ImageDraw.Draw(image)
    for y in range(reach):
        draw.line((0, y, BLOCK - 1, y), fill=p.rgba(colour, int(alpha * (1 - y / reach) ** 1.5)))
    # Drawn along the top, then turned clockwise onto its side.
    return image.rotate(-90 * side)


def corner_piece(colour, reach, alpha):
    """A border corner: COLOUR fading from the frame's top-right corner, where the corner tables put it at
    angle 0."""
    image = transparent()
    for y in range(reach):
        for x in range(reach):
            distance = math.hypot(x, y) / reach
            if distance < 1:
                image.putpixel((BLOCK - 1 - x, y), p.rgba(colour, int(alpha * (1 - distance) ** 1.5)))
    return image


def border(name, game):
    colour = (0, 0, 0) if "shadow" in name else p.shade(p.EARTH, -0.75)
    if "corner" in name:
        return corner_piece(colour, 36, 230)
    if "edge" in name:
        return edge_strip(colour, 30, 230, edge_side(game, "edge"))
    # The shadow cast under an overhang: darkest at the top.
    return edge_strip(colour, BLOCK, 200)


def mask(name):
    """Masks work by their alpha: opaque lets the sprite through."""
    image = transparent()
    draw = ImageDraw.Draw(image)
    if name == "masks/opaque":
        return Image.new("RGBA", (BLOCK, BLOCK), (255, 255, 255, 255))
    if name == "masks/blob":
        return p.soft_disc(BLOCK, p.WHITE, 0.3)
    if name.startswith("masks/earth-deep-side"):
        # Fades the deep shadow out sideways, away from the block it comes from.
        for x in range(BLOCK):
            draw.line((x, 0, x, BLOCK - 1), fill=(255, 255, 255, int(255 * (1 - x / BLOCK))))
        return image
    if name.startswith("masks/border-external"):
        # The frame reaches into the cell below by a ragged lip; other sides turn the mask.
        random_ = p.rng(name)
        points = [(0, 0), (BLOCK - 1, 0)]
        depth = random_.randint(14, 22)
        for x in range(BLOCK - 1, -1, -8):
            points.append((x, depth + random_.randint(-6, 6)))
        draw.polygon(points, fill=(255, 255, 255, 255))
        return image.filter(ImageFilter.GaussianBlur(1.2))
    # Decay masks: the block with bites taken out of it, more with each stage.
    image = Image.new("RGBA", (BLOCK, BLOCK), (255, 255, 255, 255))
    draw = ImageDraw.Draw(image)
    random_ = p.rng(name)
    stage = int(name[-1]) if name[-1].isdigit() else 1
    for _ in range(2 + stage * 2):
        x, y, r = random_.randrange(0, BLOCK), random_.randrange(0, BLOCK), random_.randint(8, 18)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=(255, 255, 255, 0))
    return image


def cracks(name, stage, colour=(20, 14, 10)):
    """Dark cracks spreading from the middle, more with each stage."""
    image = transparent()
    draw = ImageDraw.Draw(image)
    random_ = p.rng(name)
    for branch in range(2 + stage * 2):
        angle = branch * 2 * math.pi / (2 + stage * 2) + random_.uniform(-0.4, 0.4)
        x, y = BLOCK / 2, BLOCK / 2
        points = [(x, y)]
        for _ in range(2 + stage):
            length = random_.uniform(8, 14)
            angle += random_.uniform(-0.6, 0.6)
            x, y = x + math.cos(angle) * length, y + math.sin(angle) * length
            points.append((x, y))
        draw.line(points, fill=p.rgba(colour, 220), width=2)
    return image


def liquid(name):
    """A translucent body of liquid, lighter at its surface; its frames ripple the surface."""
    colour = p.LAVA if "lava" in name else p.ACID if "acid" in name else p.WATER
    step = int(name[-1]) if name[-1].isdigit() else 0
    alpha = 235 if "lava" in name else 170
    image = transparent()
    draw = ImageDraw.Draw(image)
    for y in range(BLOCK):
        draw.line((0, y, BLOCK - 1, y), fill=p.rgba(p.shade(colour, -0.3 * y / BLOCK), alpha))
    for x in range(0, BLOCK, 2):
        wave = 3 + 2 * math.sin((x + step * 9) / 8)
        draw.line((x, 0, x, wave), fill=p.rgba(p.shade(colour, 0.45), alpha))
    if "lava" in name:
        random_ = p.rng(name)
        for _ in range(6):
            x, y = random_.randrange(4, BLOCK - 8), random_.randrange(12, BLOCK - 8)
            draw.ellipse((x, y, x + 6, y + 4), fill=p.rgba((255, 210, 90), 240))
    return image


def grass_tuft(name):
    image = transparent()
    draw = ImageDraw.Draw(image)
    random_ = p.rng(name)
    for blade in range(16):
        x = 4 + blade * 4.6 + random_.uniform(-1, 1)
        height = random_.randint(18, 40)
        lean = random_.uniform(-7, 7)
        tone = p.shade(p.GRASS, random_.uniform(-0.25, 0.2))
        draw.line((x, BLOCK - 1, x + lean, BLOCK - 1 - height), fill=p.rgba(tone), width=3)
    return image


def tree(name, size):
    """A tree standing on the bottom of its cells: a trunk and a canopy of leaf clumps lit from above left."""
    width, height = size
    image = transparent(width, height)
    draw = ImageDraw.Draw(image)
    trunk = max(10, width // 8)
    draw.rectangle((width // 2 - trunk // 2, height // 2, width // 2 + trunk // 2, height - 1), fill=p.rgba(p.BARK))
    random_ = p.rng(name)
    radius = width // 3
    for _ in range(7):
        x = width // 2 + random_.randint(-width // 4, width // 4)
        y = height // 3 + random_.randint(-height // 8, height // 8)
        draw.ellipse((x - radius, y - radius, x + radius, y + radius), fill=p.rgba(p.LEAF))
    for _ in range(4):
        x = width // 2 + random_.randint(-width // 4, 0)
        y = height // 3 + random_.randint(-height // 6, 0)
        draw.ellipse((x - radius // 2, y - radius // 2, x + radius // 2, y + radius // 2),
                     fill=p.rgba(p.shade(p.LEAF, 0.25)))
    return image


def planks(size, name):
    width, height = size
    image = p.speckle(size, p.WOOD, 0.06, name)
    draw = ImageDraw.Draw(image)
    for y in range(0, height, 16):
        draw.line((0, y, width - 1, y), fill=p.rgba(p.shade(p.WOOD, -0.4)), width=2)
        draw.line((0, y + 2, width - 1, y + 2), fill=p.rgba(p.shade(p.WOOD, 0.2)))
    return image


def panel(size, colour, name, inset=4):
    """A machine or cabinet body: a lit, rimmed box."""
    image = transparent(*size)
    body = p.bevel(p.speckle((size[0] - 2 * inset, size[1] - 2 * inset), colour, 0.04, name), depth=5)
    image.paste(body, (inset, inset))
    return image


def sign(name, game):
    """A wooden sign board on a post; flags and markers on a pole."""
    image = transparent()
    draw = ImageDraw.Draw(image)
    if "flag" in name:
        draw.rectangle((18, 8, 22, 79), fill=p.rgba(p.BARK))
        draw.polygon([(22, 10), (66, 20), (22, 34)], fill=p.rgba((200, 52, 46)))
        return p.outline(image, width=1)
    if "marker" in name or "waypoint" in name:
        colour = (80, 160, 230) if "portal" in name else (230, 190, 60)
        draw.rectangle((37, 30, 43, 79), fill=p.rgba(p.BARK))
        draw.ellipse((24, 6, 56, 38), fill=p.rgba(colour))
        draw.ellipse((32, 14, 48, 30), fill=p.rgba(p.shade(colour, 0.5)))
        return p.outline(image, width=1)
    draw.rectangle((36, 50, 44, 79), fill=p.rgba(p.BARK))
    board = (6, 8, 73, 54) if "large" not in name else (2, 4, 77, 58)
    draw.rectangle(board, fill=p.rgba(p.WOOD))
    draw.rectangle(board, outline=p.rgba(p.shade(p.WOOD, -0.5)), width=3)
    draw.line((board[0] + 3, board[1] + 3, board[2] - 3, board[1] + 3), fill=p.rgba(p.shade(p.WOOD, 0.3)))
    return image


def crest(name):
    """A shield; the corner pieces are white so the players' colours tint them."""
    image = transparent()
    draw = ImageDraw.Draw(image)
    colour = p.shade(p.WOOD, -0.3) if "back" in name else (236, 236, 236)
    draw.polygon([(10, 8), (70, 8), (70, 40), (40, 76), (10, 40)], fill=p.rgba(colour), outline=p.rgba(p.INK))
    return image


def plug(name):
    """Where a base pipe or maw meets the surface: a dark mouth in a rim."""
    image = transparent()
    draw = ImageDraw.Draw(image)
    rim = p.BRASS if "pipe" in name else p.shade(p.ROCK, -0.2)
    draw.ellipse((8, 20, 72, 68), fill=p.rgba(rim))
    draw.ellipse((18, 28, 62, 60), fill=p.rgba(p.INK))
    return image


def door(size, name):
    width, height = size
    image = transparent(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle((8, 2, width - 9, height - 1), fill=p.rgba(p.shade(p.WOOD, -0.1)))
    for x in range(14, width - 12, 14):
        draw.line((x, 6, x, height - 4), fill=p.rgba(p.shade(p.WOOD, -0.45)), width=2)
    draw.rectangle((8, 2, width - 9, height - 1), outline=p.rgba(p.BARK), width=4)
    draw.ellipse((width - 24, height // 2, width - 16, height // 2 + 8), fill=p.rgba(p.BRASS))
    return image


def lever(name):
    image = transparent()
    draw = ImageDraw.Draw(image)
    draw.line((40, 62, 58, 24), fill=p.rgba(p.shade(p.METAL, -0.2)), width=6)
    draw.ellipse((52, 16, 66, 30), fill=p.rgba((200, 50, 40)))
    draw.rectangle((20, 60, 60, 79), fill=p.rgba(p.shade(p.METAL, -0.3)))
    draw.rectangle((20, 60, 60, 64), fill=p.rgba(p.shade(p.METAL, 0.2)))
    return p.outline(image, width=1)


def teleporter(name, colour=(64, 200, 255)):
    image = transparent()
    draw = ImageDraw.Draw(image)
    glow = p.soft_disc(64, colour, 0.6)
    image.alpha_composite(glow, (8, 4))
    draw.ellipse((22, 10, 58, 60), outline=p.rgba(p.shade(colour, 0.4)), width=4)
    draw.rectangle((10, 64, 70, 79), fill=p.rgba(p.shade(p.METAL, -0.25)))
    draw.rectangle((10, 64, 70, 67), fill=p.rgba(p.shade(p.METAL, 0.25)))
    return image


def pipe(name):
    image = transparent()
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 28, 79, 51), fill=p.rgba(p.BRASS))
    draw.line((0, 31, 79, 31), fill=p.rgba(p.shade(p.BRASS, 0.4)), width=3)
    draw.line((0, 49, 79, 49), fill=p.rgba(p.shade(p.BRASS, -0.4)), width=3)
    if "joint" in name:
        draw.rectangle((28, 0, 51, 79), fill=p.rgba(p.BRASS))
        draw.rectangle((24, 24, 55, 55), fill=p.rgba(p.shade(p.BRASS, -0.2)))
    if "valve" in name:
        draw.ellipse((26, 8, 54, 36), outline=p.rgba((190, 50, 40)), width=5)
        draw.line((40, 22, 40, 40), fill=p.rgba(p.shade(p.METAL, -0.3)), width=4)
    return image


def gear(size, colour, name, teeth=10):
    image = transparent(size, size)
    draw = ImageDraw.Draw(image)
    centre, outer, inner = size / 2, size / 2 - 2, size / 2 - 9
    points = []
    for i in range(teeth * 2):
        angle = i * math.pi / teeth
        radius = outer if i % 2 == 0 else inner
        points.append((centre + math.cos(angle) * radius, centre + math.sin(angle) * radius))
    draw.polygon(points, fill=p.rgba(colour))
    draw.ellipse((centre - 7, centre - 7, centre + 7, centre + 7), fill=p.rgba(p.shade(colour, -0.5)))
    return image


def machine(name, size):
    """Stills, presses and other works: a brass body with a dial, gauge glass and rivets."""
    width, height = size
    image = panel(size, p.shade(p.BRASS, -0.15), name)
    draw = ImageDraw.Draw(image)
    draw.ellipse((width // 2 - 18, 16, width // 2 + 18, 52), fill=p.rgba((236, 228, 200)),
                 outline=p.rgba(p.INK), width=3)
    draw.line((width // 2, 34, width // 2 + 10, 24), fill=p.rgba(p.INK), width=3)
    draw.rectangle((14, height - 40, width - 15, height - 22), fill=p.rgba(p.shade(p.GLASS, -0.2)),
                   outline=p.rgba(p.INK), width=2)
    for x in range(12, width - 8, 24):
        draw.ellipse((x, height - 14, x + 5, height - 9), fill=p.rgba(p.shade(p.BRASS, 0.4)))
    return image


def furniture(name, size):
    width, height = size
    image = transparent(width, height)
    draw = ImageDraw.Draw(image)
    if "chair" in name:
        draw.rectangle((18, 8, 26, 79), fill=p.rgba(p.WOOD))
        draw.rectangle((18, 44, 62, 52), fill=p.rgba(p.WOOD))
        draw.rectangle((54, 52, 62, 79), fill=p.rgba(p.WOOD))
        return p.outline(image, p.BARK, 1)
    if "painting" in name:
        draw.rectangle((6, 6, width - 7, height - 7), fill=p.rgba(p.BRASS))
        draw.rectangle((18, 18, width - 19, height - 19), fill=p.rgba((120, 170, 210)))
        draw.polygon([(18, height - 19), (width // 2, height // 2), (width - 19, height - 19)], fill=p.rgba(p.LEAF))
        draw.ellipse((width - 60, 30, width - 36, 54), fill=p.rgba((250, 220, 120)))
        return image
    if "clock" in name:
        draw.rectangle((20, 40, width - 21, height - 1), fill=p.rgba(p.shade(p.WOOD, -0.2)))
        draw.ellipse((10, 4, width - 11, width - 16), fill=p.rgba((236, 228, 200)), outline=p.rgba(p.BRASS), width=6)
        return image
    if "tower" in name:
        draw.rectangle((16, 4, 63, 79), fill=p.rgba(p.STONE))
        draw.rectangle((30, 20, 48, 40), fill=p.rgba(p.INK))
        return p.bevel(image, depth=4)
    image = panel(size, p.WOOD, name)
    return image


def workbench(size, name):
    width, height = size
    image = transparent(width, height)
    draw = ImageDraw.Draw(image)
    draw.rectangle((4, 30, width - 5, 44), fill=p.rgba(p.WOOD))
    draw.line((4, 30, width - 5, 30), fill=p.rgba(p.shade(p.WOOD, 0.3)), width=2)
    for x in (10, width - 22):
        draw.rectangle((x, 44, x + 12, height - 1), fill=p.rgba(p.shade(p.WOOD, -0.25)))
    draw.line((30, 28, 44, 12), fill=p.rgba(p.BARK), width=4)
    draw.rectangle((40, 6, 56, 14), fill=p.rgba(p.METAL))
    draw.rectangle((width - 60, 18, width - 36, 29), fill=p.rgba(p.shade(p.METAL, -0.2)))
    return p.outline(image, p.INK, 1)


def lamp(name):
    image = transparent()
    image.alpha_composite(p.soft_disc(60, (255, 200, 120), 0.7), (10, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle((37, 40, 43, 79), fill=p.rgba(p.shade(p.METAL, -0.4)))
    draw.ellipse((28, 14, 52, 40), fill=p.rgba((255, 220, 150)), outline=p.rgba(p.BRASS), width=3)
    return image


def container(name, size):
    width, height = size
    if "barrel" in name:
        image = transparent(width, height)
        draw = ImageDraw.Draw(image)
        draw.rounded_rectangle((12, 6, width - 13, height - 3), 14, fill=p.rgba(p.WOOD))
        for y in (18, height - 20):
            draw.line((12, y, width - 13, y), fill=p.rgba(p.shade(p.METAL, -0.3)), width=4)
        draw.ellipse((width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10),
                     fill=p.rgba(p.GLASS), outline=p.rgba(p.BRASS), width=3)
        return image
    image = panel(size, p.shade(p.METAL, -0.1), name)
    draw = ImageDraw.Draw(image)
    draw.line((width // 2, 8, width // 2, height - 9), fill=p.rgba(p.shade(p.METAL, -0.45)), width=2)
    draw.rectangle((width // 2 + 4, height // 2 - 3, width // 2 + 10, height // 2 + 3), fill=p.rgba(p.BRASS))
    return image


def ladder(name):
    image = transparent()
    draw = ImageDraw.Draw(image)
    for x in (14, 60):
        draw.rectangle((x, 0, x + 6, 79), fill=p.rgba(p.WOOD))
    for y in range(8, 80, 20):
        draw.rectangle((14, y, 66, y + 5), fill=p.rgba(p.shade(p.WOOD, 0.1)))
    return p.outline(image, p.BARK, 1)


def window(name):
    image = Image.new("RGBA", (BLOCK, BLOCK), p.rgba(p.GLASS, 110))
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 0, 79, 79), outline=p.rgba(p.WOOD), width=6)
    draw.line((40, 0, 40, 79), fill=p.rgba(p.WOOD), width=4)
    draw.line((0, 40, 79, 40), fill=p.rgba(p.WOOD), width=4)
    draw.line((12, 30, 30, 12), fill=(255, 255, 255, 160), width=3)
    return image


def ramp(name):
    image = transparent()
    face = texture("stone", name)
    shape = Image.new("L", (BLOCK, BLOCK), 0)
    ImageDraw.Draw(shape).polygon([(0, 79), (79, 0), (79, 79)], fill=255)
    image.paste(face, (0, 0), shape)
    return image


def crate(name):
    image = p.bevel(planks((BLOCK, BLOCK), name), depth=4)
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 0, 79, 79), outline=p.rgba(p.BARK), width=6)
    draw.line((6, 6, 73, 73), fill=p.rgba(p.BARK), width=6)
    return image


def placed_item(name, game):
    """The picture of an item placed in the world, by its kind."""
    size = item_size(name, game)
    if name.startswith("vegetation/") and ("tree" in name or size != (BLOCK, BLOCK)):
        return tree(name, size)
    if name.startswith("vegetation/"):
        return grass_tuft(name)
    if name.startswith("signs/crests/"):
        return crest(name)
    if name.startswith("signs/mechanical-letter-border"):
        image = transparent()
        ImageDraw.Draw(image).rectangle((2, 2, 77, 77), outline=p.rgba(p.BRASS), width=5)
        return image
    if name.startswith("signs/"):
        return sign(name, game)
    if name.endswith("-plug"):
        return plug(name)
    words = [
        ("door", lambda: door((size[0], max(size[1], 2 * BLOCK)), name)),
        ("ladder", lambda: ladder(name)), ("window", lambda: window(name)), ("ramp", lambda: ramp(name)),
        ("crate", lambda: crate(name)), ("workbench", lambda: workbench(size, name)),
        ("building/brick", lambda: p.bevel(bricks(name), depth=5)),
        ("lever", lambda: lever(name)), ("teleporter", lambda: teleporter(name)),
        ("portal-blue", lambda: teleporter(name, (70, 130, 255))),
        ("portal-orange", lambda: teleporter(name, (255, 150, 50))),
        ("protector", lambda: teleporter(name, (120, 230, 160))),
        ("suppressor", lambda: teleporter(name, (230, 100, 200))),
        ("pipe", lambda: pipe(name)), ("lamp", lambda: lamp(name)),
        ("gear", lambda: gear(BLOCK, p.BRASS, name)), ("wheel", lambda: gear(BLOCK, p.WOOD, name, 8)),
        ("coil", lambda: gear(BLOCK, p.COPPER, name, 12)), ("spinner", lambda: gear(BLOCK, p.METAL, name, 6)),
        ("piston", lambda: panel((BLOCK, BLOCK), p.METAL, name, 20)),
        ("containers/", lambda: container(name, size)),
        ("furniture/", lambda: furniture(name, size)),
        ("mechanical/", lambda: machine(name, size)),
    ]
    for word, draw in words:
        if word in name:
            return draw()
    return None


def effect(name):
    if name.startswith("crack-"):
        return cracks(name, int(name[-1]))
    if name.startswith("particles/steam") or name.startswith("debris/"):
        # Clouds are heaps of these puffs, so a puff is small and its rim fades quickly.
        return p.soft_disc(44, p.WHITE, 0.45)
    if name.startswith("particles/diamond"):
        image = transparent(24, 24)
        ImageDraw.Draw(image).polygon([(12, 0), (24, 12), (12, 24), (0, 12)], fill=(200, 240, 255, 255))
        return image
    if name.startswith("explosions/"):
        return p.soft_disc(BLOCK, (255, 170, 60), 0.5)
    return None


def loose(name):
    if name == "steam-4.png":
        return p.soft_disc(32, p.WHITE, 0.6)
    # The light map's shapes: a white radial fade and a white disc, their alpha doing the work.
    if name == "gradient-radial-alpha.png":
        return p.from_pixels(64, 64, lambda x, y: b"\xff\xff\xff" + bytes(
            [max(0, 255 - int(8 * ((x - 31.5) ** 2 + (y - 31.5) ** 2) ** 0.5))]))
    if name == "circle-alpha.png":
        return p.from_pixels(64, 64, lambda x, y: b"\xff\xff\xff\xff" if (x - 31.5) ** 2 + (y - 31.5) ** 2 < 31 ** 2
                             else b"\0\0\0\0")
    return None


def inventory_icon(name, game):
    """An item's inventory picture: its world picture, or its material's face, fitted to the slot."""
    item = name[len("inventory/"):]
    sprite = item_of(item, game).get("sprite")
    if item.startswith("base/") or item.startswith("back/"):
        # Walls and backgrounds are carried as the material itself, lit like a block.
        material = material_of(item) or ("brick" if "brick" in item else "earth")
        picture = solid(material, item, (True, True, True, True))
    else:
        picture = block(item, game) or placed_item(item, game)
    if picture is None and isinstance(sprite, str) and sprite != item:
        picture = block(sprite, game) or placed_item(sprite, game)
    if picture is None:
        return None
    picture = picture.copy()
    picture.thumbnail((40, 40), Image.LANCZOS)
    image = transparent(40, 40)
    image.alpha_composite(picture, ((40 - picture.width) // 2, (40 - picture.height) // 2))
    return image


def block(name, game):
    if name.startswith("back/"):
        return back_wall(name)
    if name.startswith("base/") and "plug" not in name:
        return cave_background(name)
    if name.startswith("biomes/") and name.endswith("/ground"):
        return solid(material_of(name) or "earth", name, (True, True, True, True))
    piece = connector(name, game)
    if piece is not None:
        return piece
    if name.startswith("ground/") or name.startswith("building/stone") or name.startswith("building/plate"):
        material = material_of(name.split("/", 1)[1]) or material_of(name) or "earth"
        if name.startswith("building/"):
            return solid("stone" if "stone" in name else "metal", name, (True, True, True, True))
        whole = item_of(name, game).get("whole")
        sides = (True, True, True, True) if whole else (False, False, False, False)
        return p.bevel(texture(material, name), sides, depth=3, light=0.12, dark=0.2) if whole \
            else solid(material, name, sides)
    return None


def paint(name, game):
    if name.startswith("masks/"):
        return mask(name)
    if name.startswith("borders/"):
        return border(name, game)
    if name.startswith("mask_borders/"):
        return cracks(name, 2, p.shade(p.EARTH, -0.6))
    if name.startswith("decay/"):
        stage = int(name[-1]) if name[-1].isdigit() else 1
        return cracks(name, stage)
    if name.startswith("liquid/"):
        return liquid(name)
    if name.startswith("inventory/"):
        return inventory_icon(name, game)
    if name.endswith(".png"):
        return loose(name)
    return effect(name) or block(name, game) or placed_item(name, game)
