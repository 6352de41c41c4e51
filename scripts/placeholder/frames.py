"""Which frames each sprite sheet holds: the fixed names the client looks up, and every name the fixture game
section's items, emitters, entities, decay stages and biomes ask for."""
import json
import os

ESSENTIAL_SHEETS = ["guiv2.plist", "title.plist"]
GAME_SHEETS = [
    "accents+hd2.plist", "back+hd2.plist", "base+hd2.plist", "characters-animated+hd2.plist", "effects+hd2.plist",
    "entities+hd2.plist",
    "front-0+hd2.plist", "front-1+hd2.plist", "front-quality+hd2.plist", "front-whole+hd2.plist",
    "inventory+hd2.plist", "liquid+hd2.plist", "masks+hd2.plist", "signs+hd2.plist", "biome-arctic+hd2.plist",
    "biome-arctic-background+hd2.plist", "biome-brain+hd2.plist", "biome-brain-background+hd2.plist",
    "biome-deep+hd2.plist", "biome-desert+hd2.plist", "biome-desert-background+hd2.plist",
    "biome-hell+hd2.plist", "biome-hell-background+hd2.plist", "biome-space+hd2.plist",
    "biome-temperate+hd2.plist", "biome-temperate-background+hd2.plist",
]
BIOMES = ["arctic", "brain", "deep", "desert", "hell", "space", "temperate"]

# Frame names by the first part of their path; the sheet that holds each group.
GROUP_SHEETS = {
    "title": "title.plist",
    "icons": "guiv2.plist", "input": "guiv2.plist", "hud": "guiv2.plist", "panels": "guiv2.plist",
    "tabs": "guiv2.plist", "buttons": "guiv2.plist", "emoji": "guiv2.plist", "v2-opaquer": "guiv2.plist",
    "v2-transparent": "guiv2.plist", "banners": "guiv2.plist", "cursors": "guiv2.plist", "map": "guiv2.plist",
    "small": "guiv2.plist",
    "accessories": "accents+hd2.plist", "avatar": "entities+hd2.plist", "bottoms": "entities+hd2.plist",
    "base": "base+hd2.plist", "borders": "base+hd2.plist", "decay": "base+hd2.plist",
    "containers": "front-0+hd2.plist", "furniture": "front-1+hd2.plist", "mechanical": "front-1+hd2.plist",
    "hell": "biome-hell+hd2.plist", "debris": "effects+hd2.plist", "explosions": "effects+hd2.plist",
    "particles": "effects+hd2.plist", "inventory": "inventory+hd2.plist", "masks": "masks+hd2.plist",
    "signs": "signs+hd2.plist", "background": "biome-temperate-background+hd2.plist",
    "ground": "front-0+hd2.plist", "mask_borders": "front-0+hd2.plist", "back": "back+hd2.plist",
    "liquid": "liquid+hd2.plist",
    "entities": "entities+hd2.plist", "vegetation": "front-0+hd2.plist",
    "crack-1": "effects+hd2.plist", "crack-2": "effects+hd2.plist", "crack-3": "effects+hd2.plist",
    "inventory-slot": "inventory+hd2.plist", "inventory-slot-highlighted": "inventory+hd2.plist",
    "inventory-slot-faded": "inventory+hd2.plist", "white": "guiv2.plist", "white-33-percent": "guiv2.plist",
    "white-80-percent": "guiv2.plist",
}
# Frames of any other group (the fixture's buildings, tools, machines) share one front sheet.
OTHER_SHEET = "front-1+hd2.plist"
# Whole blocks are drawn by the layer of the whole sheet, so their sprites live there.
WHOLE_SHEET = "front-whole+hd2.plist"

# The fixture game section the fake game server sends; its names the play session looks up.
GAME_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "game",
                            "game.json")
# The fixture names a few things that must stay missing, for the tests of what happens then.
MISSING_ON_PURPOSE = ("missing", "no-such")

FRAMES = """
accessories/toolbelt avatar/eye-male avatar/eye-male-1 avatar/hand avatar/inner-eye avatar/inner-eye-1
background/brain-mountain-1-top background/temperate-hill-tile background/arctic-hill-tile
banners/badge-trophy base/maw-plug base/pipe-plug base/earth borders/earth-deep borders/whole-shadow
bottoms/pants buttons/brass buttons/music containers/barrel-porthole-full cursors/default cursors/pointer
debris/blob decay/earth-1 emoji/bullet emoji/check emoji/cold emoji/crown emoji/down emoji/fraction-half
emoji/fraction-quarter emoji/fraction-three-quarters emoji/gauge emoji/gem-red emoji/heart emoji/hunger
emoji/keyboard emoji/person emoji/person-starred emoji/plus emoji/question-mark emoji/thirst emoji/touch
emoji/up explosions/fire-1 explosions/fire-2 furniture/clock-giant-front furniture/clock-giant-gear-large-1
furniture/daguerreotype-image-1 furniture/painting-distress hell/dish-spinner hud/bubble-corner
hud/bubble-icon-chat hud/bubble-icon-emote hud/bubble-top hud/bubble-top-chop hud/bubble-top-chop-highlight
hud/bubble-top-highlight hud/heart hud/icon-camera hud/icon-range hud/icon-star hud/map hud/spike
icons/forums icons/gear icons/marker icons/marker-free icons/mountains icons/problem icons/triangle-up
icons/tutorials input/border inventory/tabs/square/regular inventory/tabs/square/regular-faded
inventory/unknown inventory/earth map/death map/dish map/locked map/marker map/person map/portal-blue
map/portal-orange masks/blob masks/border-external masks/earth-deep-side masks/opaque
mechanical/winepress-piston panels/parchment panels/parchment-tip panels/brass-1 particles/diamond-1
particles/steam-1 particles/steam-2 particles/steam-3 particles/diamond-2 particles/diamond-3
signs/crests/frame-back signs/crests/frame-1
signs/mechanical-letter-border small/white tabs/dot tabs/dot-selected title/cancel-button-back
title/cancel-button-border title/frame title/ok-button-back title/ok-button-border title/pipe title/logo
title/background v2-opaquer/brass v2-transparent/brass
panels/input/border-top panels/input/border-corner panels/input/border-background
panels/v2-opaquer/brass-top panels/v2-opaquer/brass-corner panels/v2-opaquer/brass-background
panels/v2-transparent/brass-top panels/v2-transparent/brass-corner panels/v2-transparent/brass-background
panels/small/white-top panels/small/white-corner panels/small/white-background panels/small/white-tip
title/logo-1 title/logo-2 title/logo-3 title/logo-4 title/logo-5 title/logo-6 title/logo-7 title/logo-8
title/logo-9
ground/earth-1 ground/earth-2 ground/earth-3 ground/earth-solo ground/earth-straight-1 ground/earth-c1
ground/earth-c2 ground/earth-c4 ground/earth-c8 borders/earth-deep-edge borders/earth-deep-corner
borders/whole-shadow-edge decay/earth-2 decay/earth-3 back/brick liquid/water liquid/lava
hud/bubble-icon-shop hud/bubble-icon-world hud/bubble-icon-social hud/bubble-icon-crafting
hud/bubble-icon-inventory cursors/dig cursors/place icons/player+hd
crack-1 crack-2 crack-3 explosions/boom-1 explosions/boom-2 explosions/boom-3 explosions/boom-4
explosions/boom-5 explosions/boom-6 explosions/boom-7
inventory-slot inventory-slot-highlighted inventory-slot-faded white white-33-percent white-80-percent
""".split()

def load_game():
    with open(GAME_FIXTURE) as source:
        return json.load(source)


def numbered(base, count):
    return [base] + ["%s-%d" % (base, n) for n in range(1, count + 1)]


def listed(value):
    """Frame names of a "sprite"-like entry: a name, or [base, count, ...]."""
    if isinstance(value, str):
        return [value]
    if isinstance(value, list) and len(value) >= 2 and isinstance(value[0], str) and isinstance(value[1], int):
        return numbered(value[0], min(value[1], 64))
    return []


def continuity(game, base, map_name, prefix):
    names = []
    for pieces in game.get(map_name, {}).values():
        for piece in pieces if isinstance(pieces, list) else []:
            if isinstance(piece, list) and piece:
                suffix = "" if piece[0] is None else "-%s" % piece[0]
                names += [prefix + base + suffix, prefix + base + suffix + "-1"]
    return names


def item_frames(game, name, item):
    names = ["inventory/" + name if "inventory_frame" not in item else item["inventory_frame"]]
    sprite = item.get("sprite", name)
    names += listed(sprite) if isinstance(sprite, list) else [item.get("spine_sprite", sprite)]
    for key in ("background", "sprite_animation", "mask"):
        names += listed(item.get(key))
    names.append(item.get("continuity", name))
    if isinstance(item.get("sprite_continuity"), str):
        names += continuity(game, item["sprite_continuity"], item.get("sprite_continuity_config", "connectors"), "")
    for key in ("border_wholeness", "border_continuity"):
        if isinstance(item.get(key), str):
            names += continuity(game, item[key], "borders", "borders/")
    if "border_continuity_external" in item:
        external = item["border_continuity_external"]
        names += listed(external) if isinstance(external, list) else numbered("masks/border-external", 12)[1:]
    return names


def fixture_frames(game):
    """Every frame name the fixture's items, emitters, entities and decay stages look up, in every biome."""
    names = []
    for name, item in game.get("items", {}).items():
        if item.get("visible", True):
            names += item_frames(game, name, item)
        # Liquids cycle through three frames of their name.
        if item.get("layer") == "liquid":
            names += ["%s-%d" % (name, step) for step in (1, 2, 3)]
    for emitter in game.get("emitters", {}).values():
        sprites = emitter.get("sprites")
        names += sprites if isinstance(sprites, list) else [sprites]
    for entity in game.get("entities", {}).values():
        for sprite in entity.get("sprites", []):
            names += listed(sprite)
    for element in game.get("decay", {}).get("materials", {}).values():
        for part in element:
            base, count = (part, 1) if isinstance(part, str) else part[:2]
            names += ["decay/%s-%d" % (base, n) for n in range(1, count + 1)]
    for stages in game.get("decay", {}).get("single", []):
        # Each stage cuts the block with its mask and draws the cut's rim over it.
        for stage in stages if isinstance(stages, list) else []:
            if isinstance(stage, str):
                names += [stage, "masks/" + stage, "mask_borders/" + stage]
    for biome in game.get("biomes", {}).values():
        swaps = biome.get("items", {})
        names += [swaps[name] for name in names if isinstance(swaps.get(name), str)]
    names = [n for n in names if isinstance(n, str) and "/" in n]
    return [n for n in dict.fromkeys(names) if not any(word in n for word in MISSING_ON_PURPOSE)]


def fixture_whole_frames(game):
    """The sprites of the fixture's whole blocks."""
    names = []
    for name, item in game.get("items", {}).items():
        if item.get("whole") and item.get("visible", True):
            names += listed(item.get("sprite", name))
    return set(names)


def sky_scenery_frames(biome):
    """Two pieces of each sky variant: mountains a to d, hills and their accents a to e."""
    stems = ["background/%s-mountain-%s" % (biome, letter) for letter in "abcd"]
    stems += ["background/%s-hill-%s" % (biome, letter) for letter in "abcde"]
    stems += ["background/%s-hill-%s-accent" % (biome, letter) for letter in "abcde"]
    return ["%s-0%d" % (stem, piece) for stem in stems for piece in (1, 2)]


def sheet_frames(game):
    """Sheet file name -> the frame names it holds."""
    by_sheet = {sheet: [] for sheet in ESSENTIAL_SHEETS + GAME_SHEETS}
    whole = fixture_whole_frames(game)
    scenery = []
    for biome in BIOMES:
        by_sheet["biome-%s+hd2.plist" % biome].append("biomes/%s/ground" % biome)
        if "biome-%s-background+hd2.plist" % biome in by_sheet:
            scenery += ["background/%s-1-1" % biome, "background/%s-hill-tile" % biome]
            scenery += sky_scenery_frames(biome)
    scenery += ["background/brain-mountain-%s-top" % letter for letter in "abcd"]
    for name in dict.fromkeys(FRAMES + fixture_frames(game) + scenery):
        sheet = WHOLE_SHEET if name in whole else GROUP_SHEETS.get(name.split("/")[0], OTHER_SHEET)
        # The sky draws a biome's scenery from one batch on that biome's own sheet.
        biome_sheet = "biome-%s-background+hd2.plist" % name[len("background/"):].split("-")[0]
        if name.startswith("background/") and biome_sheet in by_sheet:
            sheet = biome_sheet
        by_sheet[sheet].append(name)
    return by_sheet
