"""The skeletons (the crows, the crab and the human rig) with their atlases, and the entities' frames."""
import json
import os

from .palette import from_pixels
from .sheets import save_png


def png(path, width, height, pixel):
    save_png(from_pixels(width, height, pixel), path)


def paint(name, game):
    return None


# Skeletons on the entities' atlas (the title screen's crows, the fixture's crab): name -> (skins, animations).
SKELETONS = {"crow": (["auto"], ["glide", "flap"]), "crab": (["auto"], ["idle", "scuttle"])}
SKELETON_ATLAS = "entities-animated+hd2"


def write_skeletons(folder):
    """A two-region atlas and, per skeleton, one bone whose wing region flaps in every animation."""
    page = SKELETON_ATLAS + ".png"
    png(os.path.join(folder, page), 128, 64,
        lambda x, y: b"\x30\x30\x38\xff" if (x < 64 and (x - 32) ** 2 + (y - 32) ** 2 < 900)
        or (x >= 64 and 16 < y < 48) else b"\0\0\0\0")
    regions = []
    for name in SKELETONS:
        regions += ["%s/body\n  bounds: 0, 0, 64, 64" % name, "%s/wing\n  bounds: 64, 16, 64, 32" % name]
    with open(os.path.join(folder, SKELETON_ATLAS + ".atlas"), "w") as out:
        out.write("%s\nsize: 128, 64\nformat: RGBA8888\nfilter: Linear, Linear\n%s\n" % (page, "\n".join(regions)))
    for name, (skins, animations) in SKELETONS.items():
        attachments = {"body": {"%s/body" % name: {"width": 400, "height": 400}},
                       "wing": {"%s/wing" % name: {"x": 150, "width": 400, "height": 200}}}
        flap = {"bones": {"wing": {"rotate": [{"value": -30}, {"time": 0.25, "value": 30}, {"time": 0.5, "value": -30}]}}}
        skeleton = {
            "skeleton": {"hash": name, "spine": "4.2.19", "width": 400, "height": 400},
            "bones": [{"name": "root"}, {"name": "wing", "parent": "root"}],
            "slots": [{"name": "body", "bone": "root", "attachment": "%s/body" % name},
                      {"name": "wing", "bone": "wing", "attachment": "%s/wing" % name}],
            "skins": [{"name": "default", "attachments": attachments}] + [{"name": skin, "attachments": {}} for skin in skins],
            "animations": {animation: flap for animation in animations},
        }
        with open(os.path.join(folder, name + ".json"), "w") as out:
            json.dump(skeleton, out)


HUMAN_ATLAS = "characters-animated+hd2"
HUMAN_PAGE = "characters-animated-skeleton+hd2.png"
# Regions of the human atlas page: name -> (x, colour); each 32 x 32 pixels in one row.
HUMAN_REGIONS = {"skin": (0, b"\xe8\xb8\x90\xff"), "cloth": (32, b"\x30\x50\xc0\xff"), "hair": (64, b"\x50\x30\x10\xff"),
                 "eye": (96, b"\xff\xff\xff\xff"), "glow": (128, b"\x40\xff\xff\xff"), "metal": (160, b"\x90\x90\x90\xff")}
# The human rig in skeleton units (0.16 points each): bone -> (parent, x, y, rotation).
HUMAN_BONES = {"root": (None, 0, 0, 0), "hip": ("root", 0, 300, 0), "torso": ("hip", 0, 0, 90),
               "head": ("torso", 260, 0, 0), "arm-upper-f": ("torso", 220, -40, 180),
               "arm-lower-f": ("arm-upper-f", 110, 0, 0), "hand-f": ("arm-lower-f", 110, 0, 0),
               "tool": ("hand-f", 40, 0, 0), "arm-upper-b": ("torso", 220, 40, 180),
               "arm-lower-b": ("arm-upper-b", 110, 0, 0), "hand-b": ("arm-lower-b", 110, 0, 0),
               "leg-upper-f": ("hip", -40, 0, -90), "leg-lower-f": ("leg-upper-f", 150, 0, 0),
               "foot-f": ("leg-lower-f", 150, 0, 90), "leg-upper-b": ("hip", 40, 0, -90),
               "leg-lower-b": ("leg-upper-b", 150, 0, 0), "foot-b": ("leg-lower-b", 150, 0, 90)}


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


# Animations of the human rig: the names the fixture's avatar kind and the player's movement ask for,
# each a short swing of one bone; name -> (bone, seconds).
HUMAN_ANIMATIONS = dict(
    [(name, ("arm-upper-b", 1.0)) for name in ["idle", "idle-1", "idle-2", "idle-3", "idle-4", "idle-5",
                                                 "swim-idle", "cheer", "climb", "fly", "flail"]]
    + [("swim-idle-flourish-%d" % i, ("arm-upper-b", 1.0)) for i in range(1, 5)]
    + [(name, ("leg-upper-f", 0.5)) for name in ["walk", "walking", "run", "swim-1", "stomp-1", "falling-1", "fall"]]
    + [("jump-up", ("hip", 0.25)), ("death-fall-back", ("torso", 0.75))])


def write_human_skeleton(folder):
    """The human rig "player.json" over "characters-animated+hd2.atlas": every bone, slot and animation the
    rig addresses, with attachments of a few flat-coloured regions."""
    png(os.path.join(folder, HUMAN_PAGE), 192, 32, lambda x, y: HUMAN_REGIONS[
        [name for name, (left, _) in HUMAN_REGIONS.items() if left <= x < left + 32][0]][1])
    regions = ["%s\n  bounds: %d, 0, 32, 32" % (name, left) for name, (left, _) in HUMAN_REGIONS.items()]
    with open(os.path.join(folder, HUMAN_ATLAS + ".atlas"), "w") as out:
        out.write("%s\nsize: 192, 32\nformat: RGBA8888\nfilter: Linear, Linear\n%s\n" % (HUMAN_PAGE, "\n".join(regions)))
    bones = []
    for name, (parent, x, y, rotation) in HUMAN_BONES.items():
        bone = {"name": name, "x": x, "y": y, "rotation": rotation, "length": 100}
        if parent:
            bone["parent"] = parent
        bones.append(bone)
    slots, attachments = [], {}
    for name, bone, region, width, height, setup, names in human_slots():
        slot = {"name": name, "bone": bone}
        if setup:
            slot["attachment"] = setup
        slots.append(slot)
        attachments[name] = {attachment: {"path": region, "x": width / 2, "width": width, "height": height}
                             for attachment in names}
    animations = {}
    for name, (bone, seconds) in HUMAN_ANIMATIONS.items():
        animations[name] = {"bones": {bone: {"rotate": [{"value": 0}, {"time": seconds / 2, "value": 15},
                                                        {"time": seconds, "value": 0}]}}}
    skeleton = {"skeleton": {"hash": "player", "spine": "4.2.19", "width": 400, "height": 800},
                "bones": bones, "slots": slots,
                "skins": [{"name": "default", "attachments": attachments}], "animations": animations}
    with open(os.path.join(folder, "player.json"), "w") as out:
        json.dump(skeleton, out)
