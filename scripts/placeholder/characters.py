"""The skeletons (the crows, the crab and the human rig) with their atlases, and the entities' frames."""
import json
import math
import os

from PIL import Image, ImageDraw

from . import palette as p
from .sheets import pack, save_png

# Skeletons on the entities' atlas (the title screen's crows, the fixture's crab): name -> (skins, animations).
SKELETONS = {"crow": (["auto"], ["glide", "flap"]), "crab": (["auto"], ["idle", "scuttle"])}
SKELETON_ATLAS = "entities-animated+hd2"
HUMAN_ATLAS = "characters-animated+hd2"
HUMAN_PAGE = "characters-animated-skeleton+hd2.png"
# The human rig in skeleton units (0.16 points each): bone -> (parent, x, y, rotation).
HUMAN_BONES = {"root": (None, 0, 0, 0), "hip": ("root", 0, 300, 0), "torso": ("hip", 0, 0, 90),
               "head": ("torso", 260, 0, 0), "arm-upper-f": ("torso", 220, -40, 180),
               "arm-lower-f": ("arm-upper-f", 110, 0, 0), "hand-f": ("arm-lower-f", 110, 0, 0),
               "tool": ("hand-f", 40, 0, 0), "arm-upper-b": ("torso", 220, 40, 180),
               "arm-lower-b": ("arm-upper-b", 110, 0, 0), "hand-b": ("arm-lower-b", 110, 0, 0),
               "leg-upper-f": ("hip", -40, 0, -90), "leg-lower-f": ("leg-upper-f", 150, 0, 0),
               "foot-f": ("leg-lower-f", 150, 0, 90), "leg-upper-b": ("hip", 40, 0, -90),
               "leg-lower-b": ("leg-upper-b", 150, 0, 0), "foot-b": ("leg-lower-b", 150, 0, 90)}
# Pixels of an atlas region per skeleton unit.
PIXELS_PER_UNIT = 0.3
# Parts the rig tints are drawn light, so the slot colour (skin, hair, clothes) gives them their colour; never
# quite white, so white outlines drawn over a person still stand out.
TINTED = (212, 206, 198)
# Skin is drawn pale rather than white, so a person whose skin colour never came still looks like one.
PALE_SKIN = (252, 228, 208)
FEATHER = (38, 36, 44)


def blank(width, height):
    return Image.new("RGBA", (max(1, int(width)), max(1, int(height))), (0, 0, 0, 0))


def write_atlas(folder, atlas, page, regions):
    """A skeleton atlas of one page holding each region image, packed."""
    places, size = pack(regions)
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    lines = [page, "size: %d, %d" % size, "format: RGBA8888", "filter: Linear, Linear"]
    for name in sorted(regions):
        x, y = places[name]
        image.paste(regions[name], (x, y))
        lines += [name, "  bounds: %d, %d, %d, %d" % (x, y, regions[name].width, regions[name].height)]
    save_png(image, os.path.join(folder, page))
    with open(os.path.join(folder, atlas + ".atlas"), "w") as out:
        out.write("\n".join(lines) + "\n")


def crow_body():
    image = blank(128, 128)
    draw = ImageDraw.Draw(image)
    draw.ellipse((24, 44, 100, 84), fill=p.rgba(FEATHER))
    draw.ellipse((84, 34, 114, 62), fill=p.rgba(FEATHER))
    draw.polygon([(112, 44), (127, 50), (112, 54)], fill=p.rgba((210, 170, 60)))
    draw.polygon([(28, 56), (0, 46), (4, 72), (30, 74)], fill=p.rgba(FEATHER))
    draw.ellipse((100, 42, 105, 47), fill=(240, 240, 240, 255))
    return image


def crow_wing():
    image = blank(128, 64)
    draw = ImageDraw.Draw(image)
    draw.polygon([(0, 24), (40, 8), (127, 18), (110, 34), (80, 40), (40, 44)], fill=p.rgba(p.shade(FEATHER, 0.15)))
    for x in (60, 80, 100):
        draw.line((x, 20, x - 10, 40), fill=p.rgba(p.shade(FEATHER, -0.4)), width=2)
    return image


def crab_body():
    image = blank(128, 128)
    draw = ImageDraw.Draw(image)
    shell = (200, 70, 50)
    for i in range(3):
        draw.line((34 + i * 10, 80, 20 + i * 6, 110), fill=p.rgba(p.shade(shell, -0.3)), width=5)
        draw.line((94 - i * 10, 80, 108 - i * 6, 110), fill=p.rgba(p.shade(shell, -0.3)), width=5)
    draw.ellipse((18, 44, 110, 96), fill=p.rgba(shell))
    draw.ellipse((30, 50, 70, 66), fill=p.rgba(p.shade(shell, 0.3)))
    for x in (46, 74):
        draw.line((x, 50, x, 30), fill=p.rgba(p.shade(shell, -0.3)), width=3)
        draw.ellipse((x - 6, 20, x + 6, 32), fill=(250, 250, 250, 255))
        draw.ellipse((x - 2, 24, x + 2, 28), fill=p.rgba(p.INK))
    return image


def crab_claw():
    image = blank(128, 64)
    draw = ImageDraw.Draw(image)
    shell = (210, 80, 56)
    draw.line((0, 32, 70, 32), fill=p.rgba(p.shade(shell, -0.2)), width=10)
    draw.pieslice((60, 4, 124, 60), 200, 520, fill=p.rgba(shell))
    return image


CREATURES = {"crow": (crow_body, crow_wing), "crab": (crab_body, crab_claw)}


def write_skeletons(folder):
    """Per skeleton, a body and one bone whose wing (or claw) region flaps in every animation."""
    regions = {}
    for name, (body, wing) in CREATURES.items():
        regions["%s/body" % name] = body()
        regions["%s/wing" % name] = wing()
    write_atlas(folder, SKELETON_ATLAS, SKELETON_ATLAS + ".png", regions)
    for name, (skins, animations) in SKELETONS.items():
        attachments = {"body": {"%s/body" % name: {"width": 400, "height": 400}},
                       "wing": {"%s/wing" % name: {"x": 150, "width": 400, "height": 200}}}
        flap = {"bones": {"wing": {"rotate": [{"value": -30}, {"time": 0.25, "value": 30},
                                              {"time": 0.5, "value": -30}]}}}
        skeleton = {
            "skeleton": {"hash": name, "spine": "4.2.19", "width": 400, "height": 400},
            "bones": [{"name": "root"}, {"name": "wing", "parent": "root"}],
            "slots": [{"name": "body", "bone": "root", "attachment": "%s/body" % name},
                      {"name": "wing", "bone": "wing", "attachment": "%s/wing" % name}],
            "skins": [{"name": "default", "attachments": attachments}]
            + [{"name": skin, "attachments": {}} for skin in skins],
            "animations": {animation: flap for animation in animations},
        }
        with open(os.path.join(folder, name + ".json"), "w") as out:
            json.dump(skeleton, out, sort_keys=True)


# Where each part of the person sits, in skeleton units along the world's axes from its bone's origin, with
# the person facing right: part -> (centre x, centre y, width, height).
LAYOUT = {
    "head": (8, 112, 210, 220), "eye": (58, 122, 50, 54), "eye-inner": (66, 122, 20, 24),
    "mouth": (60, 52, 44, 14), "hair": (-14, 176, 236, 130), "facial-hair": (40, 48, 150, 90),
    "headgear": (0, 232, 250, 110), "facialgear": (44, 122, 130, 56), "eye-glow": (58, 122, 70, 36),
    "torso": (0, 138, 170, 290), "suit": (0, 140, 190, 300), "exo-torso": (0, 138, 184, 292),
    "torso-glow": (30, 170, 60, 60), "skirt-l": (-48, -50, 80, 120), "skirt-m": (0, -50, 150, 120),
    "skirt-r": (48, -50, 80, 120), "arm-upper": (0, -58, 64, 130), "arm-lower": (0, -58, 56, 130),
    "hand": (0, -22, 58, 58), "leg-upper": (0, -78, 86, 170), "leg-lower": (0, -78, 76, 170),
    "foot-upper": (6, 18, 80, 64), "foot-lower": (22, -8, 110, 36),
}


def part_of(slot):
    """The layout part of a slot: its name without the rig's prefixes and the back limbs' digit."""
    name = slot.replace("character-", "").rstrip("12")
    if name.startswith("exo-") and name[4:] in ("arm-upper", "arm-lower", "hand", "leg-upper", "leg-lower",
                                                "foot-upper", "foot-lower"):
        name = name[4:]
    return {"exo-eye-glow": "eye-glow", "exo-torso-glow": "torso-glow", "suit-extra": "suit"}.get(name, name)


def world_rotation(bone):
    total = 0
    while bone:
        parent, _, _, rotation = HUMAN_BONES[bone]
        total += rotation
        bone = parent
    return total % 360


def limb(width, height, colour, name, cuff=True):
    """An upright rounded limb or sleeve, lit from the left."""
    image = blank(width, height)
    draw = ImageDraw.Draw(image)
    radius = min(width, height) // 2 - 1
    draw.rounded_rectangle((1, 0, width - 2, height - 1), radius, fill=p.rgba(colour))
    draw.rounded_rectangle((3, 2, width // 3, height - 4), radius // 2, fill=p.rgba(p.shade(colour, 0.15)))
    draw.rounded_rectangle((width - width // 4, 2, width - 3, height - 4), radius // 2,
                           fill=p.rgba(p.shade(colour, -0.25)))
    if cuff:
        draw.rectangle((1, height - 7, width - 2, height - 3), fill=p.rgba(p.shade(colour, -0.3)))
    # A rim keeps a limb apart from the body it crosses.
    draw.rounded_rectangle((1, 0, width - 2, height - 1), radius, outline=p.rgba(p.shade(colour, -0.45)), width=2)
    return image


def picture(part, attachment, width, height, back):
    """The region of one attachment of the rig, WIDTH x HEIGHT pixels, upright and facing right."""
    tone = PALE_SKIN if part in ("head", "hand") else TINTED
    tone = tone if not back else p.shade(tone, -0.18)
    metal = p.METAL if not back else p.shade(p.METAL, -0.2)
    image = blank(width, height)
    draw = ImageDraw.Draw(image)
    if attachment.startswith("exo/") or part == "exo-torso":
        image = limb(width, height, metal, attachment, cuff=False)
        draw = ImageDraw.Draw(image)
        draw.line((width // 2, 4, width // 2, height - 5), fill=p.rgba(p.shade(metal, -0.4)), width=2)
        if "glow" in attachment:
            return p.soft_disc(max(width, height), (90, 230, 255), 0.6).resize((width, height))
        return image
    if "glow" in attachment or part in ("eye-glow", "torso-glow", "tool-end", "tool-glow"):
        return p.soft_disc(max(width, height), (120, 230, 255), 0.6).resize((width, height))
    if part == "head":
        draw.ellipse((2, 2, width - 3, height - 3), fill=p.rgba(tone))
        draw.ellipse((width * 0.55, height * 0.12, width - 8, height * 0.5), fill=p.rgba(p.shade(tone, 0.1)))
        draw.ellipse((width - 14, height * 0.42, width - 2, height * 0.6), fill=p.rgba(p.shade(tone, -0.1)))
        draw.ellipse((4, height * 0.35, 4 + width * 0.16, height * 0.62), fill=p.rgba(p.shade(tone, -0.2)))
        return image
    if part == "eye":
        if "blink" in attachment or "pained" in attachment:
            draw.line((2, height // 2, width - 3, height // 2 + (3 if "pained" in attachment else 0)),
                      fill=p.rgba(p.shade(TINTED, -0.6)), width=max(2, height // 8))
            return image
        draw.ellipse((1, 1, width - 2, height - 2), fill=(255, 255, 255, 255), outline=p.rgba(p.shade(TINTED, -0.5)),
                     width=2)
        if "angry" in attachment:
            draw.line((0, 2, width - 1, height // 3), fill=p.rgba(p.shade(TINTED, -0.6)), width=3)
        if "happy" in attachment:
            draw.rectangle((0, height * 0.6, width, height), fill=(0, 0, 0, 0))
        return image
    if part == "eye-inner":
        draw.ellipse((0, 0, width - 1, height - 1), fill=p.rgba((40, 50, 70)))
        draw.ellipse((width * 0.5, height * 0.15, width * 0.85, height * 0.45), fill=(255, 255, 255, 255))
        return image
    if part == "mouth":
        draw.arc((0, -height, width - 1, height - 1), 20, 160, fill=p.rgba((120, 50, 50)), width=3)
        return image
    if part == "hair":
        # Hair over the crown and down the back of the head, open at the face.
        draw.ellipse((0, 0, width - 1, height * 1.6), fill=p.rgba(tone))
        draw.rectangle((width * 0.62, height * 0.55, width, height), fill=(0, 0, 0, 0))
        draw.rectangle((0, height * 0.85, width * 0.25, height), fill=p.rgba(tone))
        for x in range(int(width * 0.2), int(width * 0.7), 10):
            draw.arc((x, 6, x + 24, 40), 180, 300, fill=p.rgba(p.shade(tone, -0.25)), width=2)
        return image
    if part == "facial-hair":
        draw.chord((0, -height, width - 1, height - 1), 0, 180, fill=p.rgba(tone))
        draw.rectangle((width * 0.35, 0, width * 0.8, height * 0.35), fill=(0, 0, 0, 0))
        return image
    if part == "headgear":
        draw.rectangle((width * 0.18, 0, width * 0.82, height * 0.78), fill=p.rgba(tone))
        draw.rectangle((0, height * 0.7, width - 1, height - 1), fill=p.rgba(p.shade(tone, -0.15)))
        draw.rectangle((width * 0.18, height * 0.5, width * 0.82, height * 0.62), fill=p.rgba((150, 40, 40)))
        return image
    if part == "facialgear":
        for x in (0, width // 2):
            draw.ellipse((x + 2, 2, x + width // 2 - 2, height - 3), fill=p.rgba((120, 200, 230)),
                         outline=p.rgba(p.BRASS), width=4)
        return image
    if part in ("torso", "suit"):
        draw.rounded_rectangle((2, 0, width - 3, height - 1), width // 5, fill=p.rgba(tone),
                               outline=p.rgba(p.shade(tone, -0.45)), width=2)
        draw.rectangle((width * 0.2, 0, width * 0.8, height * 0.06), fill=p.rgba(p.shade(tone, -0.25)))
        draw.rectangle((2, height * 0.8, width - 3, height * 0.86), fill=p.rgba(p.shade(tone, -0.35)))
        draw.rounded_rectangle((6, 8, width * 0.3, height * 0.78), 6, fill=p.rgba(p.shade(tone, 0.15)))
        if "coat" in attachment or part == "suit":
            draw.line((width * 0.66, 6, width * 0.66, height - 2), fill=p.rgba(p.shade(tone, -0.4)), width=3)
            for y in (0.3, 0.5, 0.7):
                draw.ellipse((width * 0.72, height * y, width * 0.72 + 7, height * y + 7),
                             fill=p.rgba(p.shade(tone, -0.5)))
        if part == "suit":
            draw.ellipse((width * 0.3, -height * 0.25, width * 0.95, height * 0.2), outline=p.rgba(p.BRASS), width=5)
        return image
    if part in ("arm-upper", "arm-lower", "leg-upper", "leg-lower"):
        return limb(width, height, tone, attachment, cuff=part.endswith("lower"))
    if part == "hand":
        draw.ellipse((1, 1, width - 2, height - 2), fill=p.rgba(tone))
        draw.ellipse((width * 0.55, height * 0.1, width - 4, height * 0.55), fill=p.rgba(p.shade(tone, 0.1)))
        return image
    if part == "foot-upper":
        draw.rounded_rectangle((4, 0, width - 8, height - 1), 6, fill=p.rgba(tone))
        return image
    if part == "foot-lower":
        draw.rounded_rectangle((0, 0, width - 1, height - 1), height // 2, fill=p.rgba(tone))
        draw.rectangle((0, height * 0.7, width - 1, height - 1), fill=p.rgba(p.shade(tone, -0.5)))
        return image
    if part.startswith("skirt"):
        draw.polygon([(width * 0.2, 0), (width * 0.8, 0), (width - 1, height - 1), (0, height - 1)], fill=p.rgba(tone))
        if "tutu" in attachment:
            for x in range(0, width, 8):
                draw.line((x, height * 0.4, x + 4, height - 1), fill=p.rgba(p.shade(tone, -0.2)), width=2)
        return image
    return image


def tool_picture(attachment, width, height):
    """A held tool, its handle along the hand's bone from the grip outward."""
    image = blank(width, height)
    draw = ImageDraw.Draw(image)
    mid = height // 2
    handle, steel = p.rgba(p.WOOD), p.rgba(p.METAL)
    if "pistol" in attachment:
        draw.rectangle((0, mid - 6, width * 0.35, mid + 6), fill=p.rgba(p.BARK))
        draw.rectangle((width * 0.2, mid - 10, width - 1, mid + 2), fill=steel)
        return image
    if "sword" in attachment:
        draw.rectangle((0, mid - 4, width * 0.22, mid + 4), fill=p.rgba(p.BARK))
        draw.rectangle((width * 0.2, mid - 12, width * 0.25, mid + 12), fill=p.rgba(p.BRASS))
        draw.polygon([(width * 0.25, mid - 6), (width - 8, mid - 5), (width - 1, mid), (width - 8, mid + 5),
                      (width * 0.25, mid + 6)], fill=p.rgba((210, 230, 250)))
        return image
    draw.rectangle((0, mid - 4, width * 0.85, mid + 4), fill=handle)
    head_x = width * 0.8
    if "pickaxe" in attachment:
        draw.arc((head_x - 30, 0, head_x + 30, height - 1), 300, 60, fill=steel, width=8)
        draw.arc((head_x - 30, 0, head_x + 30, height - 1), 300, 60, fill=steel, width=8)
        draw.chord((head_x - 12, 0, head_x + 12, height - 1), 270, 90, fill=steel)
    elif "shovel" in attachment:
        draw.ellipse((head_x - 6, 2, width - 1, height - 3), fill=steel)
    else:
        draw.rectangle((head_x - 6, 2, head_x + 14, height - 3), fill=steel)
    return image


def write_human_skeleton(folder):
    """The human rig "player.json" over "characters-animated+hd2.atlas": every bone, slot and animation the
    rig addresses; each attachment a region of its own, drawn upright and placed on its bone so the bones
    put a person together."""
    bones = []
    for name, (parent, x, y, rotation) in HUMAN_BONES.items():
        bone = {"name": name, "x": x, "y": y, "rotation": rotation, "length": 100}
        if parent:
            bone["parent"] = parent
        bones.append(bone)
    slots, attachments, regions = [], {}, {}
    for name, bone, _, width, height, setup, names in human_slots():
        slot = {"name": name, "bone": bone}
        if setup:
            slot["attachment"] = setup
        slots.append(slot)
        attachments[name] = {}
        back = name.endswith("1") or name.endswith("2")
        for attachment in names:
            region = attachment + ("#back" if back else "")
            if name.startswith("tool"):
                size = (int(width * PIXELS_PER_UNIT), int(height * PIXELS_PER_UNIT))
                if region not in regions:
                    regions[region] = tool_picture(attachment, *size) if name == "tool" else \
                        picture("tool-glow", attachment, *size, back)
                attachments[name][attachment] = {"path": region, "x": width / 2, "width": width, "height": height}
                continue
            dx, dy, w, h = LAYOUT[part_of(name)]
            if region not in regions:
                regions[region] = picture(part_of(name), attachment, int(w * PIXELS_PER_UNIT),
                                          int(h * PIXELS_PER_UNIT), back)
            # The bone turns its attachments; turning them back keeps the pictures upright in the rest pose.
            angle = math.radians(world_rotation(bone))
            x = dx * math.cos(angle) + dy * math.sin(angle)
            y = -dx * math.sin(angle) + dy * math.cos(angle)
            attachments[name][attachment] = {"path": region, "x": round(x, 2), "y": round(y, 2),
                                             "rotation": -world_rotation(bone), "width": w, "height": h}
    write_atlas(folder, HUMAN_ATLAS, HUMAN_PAGE, regions)
    animations = {}
    for name, (swings, seconds) in HUMAN_ANIMATIONS.items():
        timeline = {}
        for bone, angle in swings:
            timeline[bone] = {"rotate": [{"value": 0}, {"time": seconds / 4, "value": angle},
                                         {"time": seconds * 3 / 4, "value": -angle}, {"time": seconds, "value": 0}]}
        animations[name] = {"bones": timeline}
    skeleton = {"skeleton": {"hash": "player", "spine": "4.2.19", "width": 400, "height": 800},
                "bones": bones, "slots": slots,
                "skins": [{"name": "default", "attachments": attachments}], "animations": animations}
    with open(os.path.join(folder, "player.json"), "w") as out:
        json.dump(skeleton, out, sort_keys=True)


def bird(name):
    """The fixture's framed bird, its wings up or down by frame number."""
    image = blank(80, 60)
    draw = ImageDraw.Draw(image)
    step = int(name[-1]) if name[-1].isdigit() else 0
    draw.ellipse((20, 26, 60, 44), fill=p.rgba(FEATHER))
    draw.ellipse((52, 20, 68, 36), fill=p.rgba(FEATHER))
    draw.polygon([(67, 26), (78, 29), (67, 32)], fill=p.rgba((210, 170, 60)))
    tip = 4 if step % 2 == 0 else 56
    draw.polygon([(30, 32), (50, 32), (36, tip)], fill=p.rgba(p.shade(FEATHER, 0.15)))
    return image


def icon(item, definition):
    """A small pictogram of a carried item (clothes, tools, food, gems, liquids), 40 x 40 points, in the
    item's own colour where it has one."""
    image = blank(40, 40)
    draw = ImageDraw.Draw(image)
    colour = p.hex_colour(definition.get("color"), None)
    ink = p.rgba(p.INK)
    if item.startswith("tools/"):
        picture_ = tool_picture(item, 40, 16).rotate(45, expand=True, resample=Image.BICUBIC)
        image.alpha_composite(picture_.resize((40, 40)))
        return image
    if item.startswith("clothing/") or item.startswith("suits/"):
        tone = p.rgba(colour or (p.shade(p.CLOTH, 0.2) if "suit" in item else (170, 150, 120)))
        draw.polygon([(12, 4), (28, 4), (38, 14), (32, 18), (30, 14), (30, 38), (10, 38), (10, 14), (8, 18), (2, 14)],
                     fill=tone, outline=ink)
        return image
    if item.startswith("bottoms/"):
        tone = p.rgba(colour or (230, 180, 210))
        if definition.get("type") in ("dress", "tutu"):
            draw.polygon([(14, 4), (26, 4), (36, 36), (4, 36)], fill=tone, outline=ink)
        else:
            draw.polygon([(8, 4), (32, 4), (34, 38), (23, 38), (20, 16), (17, 38), (6, 38)], fill=tone, outline=ink)
        return image
    if item.startswith("footwear/"):
        tone = p.rgba(colour or (96, 60, 30))
        draw.polygon([(10, 4), (22, 4), (22, 24), (36, 28), (36, 36), (10, 36)], fill=tone, outline=ink)
        return image
    if item.startswith("headgear/") or "helmet" in item:
        tone = p.rgba(colour or (p.BRASS if "helmet" in item else (60, 60, 60)))
        draw.rectangle((10, 6, 30, 28), fill=tone, outline=ink)
        draw.rectangle((3, 26, 37, 33), fill=tone, outline=ink)
        if "helmet" in item:
            draw.ellipse((15, 10, 25, 20), fill=(255, 240, 160, 255))
        return image
    if item.startswith("facialgear/"):
        for x in (3, 21):
            draw.ellipse((x, 12, x + 16, 28), fill=p.rgba((120, 200, 230)), outline=p.rgba(p.BRASS), width=3)
        return image
    if item.startswith("hair/"):
        tone = p.rgba((120, 80, 40))
        if "beard" in item:
            draw.chord((4, -10, 36, 36), 0, 180, fill=tone, outline=ink)
        else:
            draw.chord((4, 6, 36, 46), 180, 360, fill=tone, outline=ink)
        return image
    if item.startswith("exo/") or item.startswith("equipment/"):
        draw.rounded_rectangle((8, 4, 32, 36), 6, fill=p.rgba(p.METAL), outline=ink)
        draw.line((20, 6, 20, 34), fill=p.rgba(p.shade(p.METAL, -0.4)), width=2)
        if definition.get("glow"):
            draw.ellipse((14, 12, 26, 24), fill=(120, 230, 255, 255))
        return image
    if item.startswith("consumables/"):
        if "bandage" in item:
            draw.rounded_rectangle((4, 10, 36, 30), 6, fill=(245, 240, 230, 255), outline=ink)
            draw.rectangle((18, 12, 22, 28), fill=(200, 50, 50, 255))
            draw.rectangle((12, 18, 28, 22), fill=(200, 50, 50, 255))
        elif "canister" in item:
            draw.rounded_rectangle((10, 4, 30, 36), 5, fill=p.rgba(p.METAL), outline=ink)
            draw.rectangle((10, 14, 30, 20), fill=p.rgba(p.BRASS))
        else:
            draw.polygon([(6, 30), (14, 8), (34, 10), (26, 32)], fill=p.rgba((130, 60, 40)), outline=ink)
        return image
    if item.startswith("gems/") or item == "crowns":
        tone = p.rgba((120, 220, 255) if "diamond" in item else (240, 200, 60))
        if item == "crowns":
            draw.polygon([(4, 32), (4, 10), (12, 20), (20, 6), (28, 20), (36, 10), (36, 32)], fill=tone, outline=ink)
        else:
            draw.polygon([(20, 4), (36, 16), (20, 36), (4, 16)], fill=tone, outline=ink)
            draw.line((4, 16, 36, 16), fill=ink)
        return image
    if item.startswith("liquid/"):
        tone = p.rgba(p.LAVA if "lava" in item else p.ACID if "acid" in item else p.WATER)
        draw.polygon([(20, 2), (32, 22), (8, 22)], fill=tone)
        draw.ellipse((8, 12, 32, 36), fill=tone, outline=None)
        draw.ellipse((13, 20, 19, 26), fill=(255, 255, 255, 200))
        return image
    if item.startswith("accessories/"):
        draw.ellipse((3, 3, 36, 36), fill=p.rgba(p.BRASS), outline=ink, width=2)
        letter = item.split("/")[1][:1].upper()
        draw.text((20, 20), letter, fill=ink, anchor="mm", font=label_font())
        return image
    return None


def label_font():
    from PIL import ImageFont
    return ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 20)


# Frames of the rig's own pieces, drawn as the rig draws them: frame -> layout part.
RIG_FRAMES = {"avatar/head": "head", "avatar/hand": "hand", "avatar/eye-male": "eye", "avatar/inner-eye": "eye-inner"}


def paint(name, game):
    if name.startswith("entities/bird"):
        return bird(name)
    stem = name[:-2] if name[-2:] == "-1" else name
    if stem in RIG_FRAMES:
        part = RIG_FRAMES[stem]
        _, _, width, height = LAYOUT[part]
        return picture(part, stem, int(width * PIXELS_PER_UNIT), int(height * PIXELS_PER_UNIT), False)
    if name.startswith("bottoms/"):
        return icon(name, game.get("items", {}).get(name, {}))
    if name.startswith("tools/"):
        return icon(name, {}).resize((80, 80), Image.LANCZOS)
    item = name[len("inventory/"):] if name.startswith("inventory/") else name
    definition = game.get("items", {}).get(item)
    if isinstance(definition, dict) and (name.startswith("inventory/") or definition.get("layer") is None):
        return icon(item, definition)
    return None


def human_slots():
    """Slot -> (bone, region, width, height, setup attachment, attachment names), in draw order. The
    attachment names are those the rig, its faces and the fixture game's wearable items and tools select."""
    hands = ["avatar/hand", "clothing/gloved-coat-glove", "exo/plate-hand", "exo/dull-hand"]
    arms = lambda part: ["clothing/shirt-" + part, "clothing/gloved-coat-" + part]
    exo = lambda part, sprites=("exo/plate", "exo/dull"): [s + "-" + part for s in sprites]
    legs = lambda part: ["exo/legs-" + part]
    faces = ["", "-blink", "-pained", "-surprised", "-happy", "-angry"]
    slots = [
        ("character-leg-upper1", "leg-upper-b", "cloth", 90, 150, None, ["bottoms/pants-upper", "bottoms/trousers-upper"]),
        ("character-leg-lower1", "leg-lower-b", "cloth", 80, 150, None, ["bottoms/pants-lower", "bottoms/trousers-lower"]),
        ("character-foot-upper1", "foot-b", "hair", 80, 60, None, ["footwear/boots-upper"]),
        ("character-foot-lower1", "foot-b", "hair", 80, 40, None, ["footwear/boots-lower"]),
        ("character-exo-leg-upper2", "leg-upper-b", "metal", 90, 150, None, legs("leg-upper")),
        ("character-exo-leg-lower2", "leg-lower-b", "metal", 80, 150, None, legs("leg-lower")),
        ("character-exo-foot-upper2", "foot-b", "metal", 80, 60, None, legs("foot-upper")),
        ("character-exo-foot-lower2", "foot-b", "metal", 80, 40, None, legs("foot-lower")),
        ("character-arm-upper1", "arm-upper-b", "cloth", 110, 60, None, arms("arm-upper")),
        ("character-arm-lower1", "arm-lower-b", "cloth", 110, 50, None, arms("arm-lower")),
        ("character-hand1", "hand-b", "skin", 50, 50, "avatar/hand", hands),
        ("character-exo-arm-upper2", "arm-upper-b", "metal", 110, 60, None, exo("arm-upper")),
        ("character-exo-arm-lower2", "arm-lower-b", "metal", 110, 50, None, exo("arm-lower")),
        ("character-exo-hand2", "hand-b", "metal", 50, 50, None, []),
        ("character-leg-upper", "leg-upper-f", "cloth", 90, 150, None, ["bottoms/pants-upper", "bottoms/trousers-upper"]),
        ("character-leg-lower", "leg-lower-f", "cloth", 80, 150, None, ["bottoms/pants-lower", "bottoms/trousers-lower"]),
        ("character-foot-upper", "foot-f", "hair", 80, 60, None, ["footwear/boots-upper"]),
        ("character-foot-lower", "foot-f", "hair", 80, 40, None, ["footwear/boots-lower"]),
        ("character-exo-leg-upper", "leg-upper-f", "metal", 90, 150, None, legs("leg-upper")),
        ("character-exo-leg-lower", "leg-lower-f", "metal", 80, 150, None, legs("leg-lower")),
        ("character-exo-foot-upper", "foot-f", "metal", 80, 60, None, legs("foot-upper")),
        ("character-exo-foot-lower", "foot-f", "metal", 80, 40, None, legs("foot-lower")),
        ("character-torso", "torso", "cloth", 260, 220, "clothing/shirt", ["clothing/shirt", "clothing/gloved-coat"]),
        ("character-skirt-l", "hip", "cloth", 80, 120, None, ["bottoms/dress-l"]),
        ("character-skirt-m", "hip", "cloth", 120, 120, None, ["bottoms/dress-m", "bottoms/tutu"]),
        ("character-skirt-r", "hip", "cloth", 80, 120, None, ["bottoms/dress-r"]),
        ("suit", "torso", "cloth", 280, 240, None, ["suits/diving"]),
        ("suit-extra", "torso", "cloth", 280, 240, None, []),
        ("character-exo-torso", "torso", "metal", 260, 230, None, ["exo/plate", "exo/dull"]),
        ("exo-torso-glow", "torso", "glow", 60, 60, None, ["exo/plate-glow"]),
        ("character-head", "head", "skin", 220, 220, "avatar/head", ["avatar/head"]),
        ("character-eye", "head", "eye", 50, 50, "avatar/eye-male", ["avatar/eye-male" + f for f in faces]),
        ("character-eye-inner", "head", "hair", 20, 20, "avatar/inner-eye",
         ["avatar/inner-eye", "avatar/inner-eye-surprised", "avatar/inner-eye-angry"]),
        ("character-mouth", "head", "hair", 40, 10, None, []),
        ("character-facial-hair", "head", "hair", 200, 80, None, ["hair/beard"]),
        ("character-hair", "head", "hair", 230, 120, None, ["hair/short"]),
        ("character-headgear", "head", "cloth", 240, 100, None, ["headgear/hat"]),
        ("character-facialgear", "head", "metal", 120, 50, None, ["facialgear/goggles"]),
        ("exo-eye-glow", "head", "glow", 60, 30, None, ["facialgear/goggles-glow"]),
        ("character-arm-upper", "arm-upper-f", "cloth", 110, 60, None, arms("arm-upper")),
        ("character-arm-lower", "arm-lower-f", "cloth", 110, 50, None, arms("arm-lower")),
        ("tool", "tool", "metal", 140, 40, None, ["tools/pickaxe", "tools/shovel", "tools/hammer", "tools/pistol", "tools/sword"]),
        ("tool-end", "tool", "glow", 30, 30, None, ["tools/pistol-muzzle"]),
        ("tool-glow", "tool", "glow", 160, 60, None, ["tools/sword-glow", "tools/pickaxe-glow"]),
        ("character-hand", "hand-f", "skin", 50, 50, "avatar/hand", hands),
        ("character-exo-arm-upper", "arm-upper-f", "metal", 110, 60, None, exo("arm-upper")),
        ("character-exo-arm-lower", "arm-lower-f", "metal", 110, 50, None, exo("arm-lower")),
        ("character-exo-hand", "hand-f", "metal", 50, 50, None, []),
    ]
    return slots


# Animations of the human rig: the names the fixture's avatar kind and the player's movement ask for;
# name -> ([(bone, swing in degrees)], seconds). Walking swings legs and arms against each other.
STRIDE = [("leg-upper-f", 28), ("leg-upper-b", -28), ("arm-upper-f", -20), ("arm-upper-b", 20),
          ("leg-lower-f", 10), ("leg-lower-b", -10)]
HUMAN_ANIMATIONS = dict(
    [(name, ([("arm-upper-b", 6), ("head", 3)], 2.0)) for name in ["idle", "idle-1", "idle-2", "idle-3", "idle-4",
                                                                   "idle-5", "swim-idle"]]
    + [(name, ([("arm-upper-f", 60), ("arm-upper-b", -60)], 1.0)) for name in ["cheer", "climb", "fly", "flail"]]
    + [("swim-idle-flourish-%d" % i, ([("arm-upper-b", 15)], 1.0)) for i in range(1, 5)]
    + [(name, (STRIDE, 0.6)) for name in ["walk", "walking", "swim-1", "stomp-1"]]
    + [(name, (STRIDE, 0.4)) for name in ["run"]]
    + [(name, ([("leg-upper-f", 12), ("arm-upper-f", 40)], 0.5)) for name in ["falling-1", "fall"]]
    + [("jump-up", ([("leg-upper-f", 20), ("leg-upper-b", -20)], 0.25)),
       ("death-fall-back", ([("torso", 30)], 0.75))])
