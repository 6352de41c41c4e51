"""The fake game server's world: generated zones of blocks with their meta data, the players' inventories and
the rules a real server applies to mining, placing, using, moving items and crafting. No networking here:
every rule returns what the server sends back, as (message id, payload) pairs for the acting player and for
everyone in the zone, so the rules can be tested without a socket.

Coordinates are blocks, x to the right and y downwards from the zone's top row; a layer is the client's block
layer: 1 base, 2 back, 3 front, 4 liquid (on the wire it is one less)."""
import json
import math
import os
import random

GAME_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "game", "game.json")
with open(GAME_FIXTURE) as fixture:
    GAME = json.load(fixture)
ITEMS = GAME["items"]
BY_CODE = {definition["code"]: name for name, definition in ITEMS.items()}

# Server messages.
INVENTORY, PLAYER_POSITION, ENTITY_POSITION, ENTITY_STATUS, BLOCK_CHANGE = 4, 5, 6, 7, 9
LIGHT, ZONE_STATUS, HEALTH, BLOCK_META, ZONE_SEARCH = 15, 17, 18, 20, 23
EFFECT, NOTIFICATION, SKILL, STAT, ZONE_EXPLORED = 30, 33, 35, 44, 53
ALERT, TEXT_OVER_PLAYER, ENTER_ZONE = 1, 3, 333

BASE, BACK, FRONT, LIQUID = 1, 2, 3, 4
FULL_LIQUID = 5
# The base value of a cave's background: the client shows its cave backdrop where it sees these and no sky.
CAVE = 1
USER_PLACED = 0x100000
CHUNK = 20
# Reach in blocks: the client allows two; positions arrive every 0.2 s, so a walking player gets slack.
MINING_REACH = 4.5
PLACING_REACH = 13.0
HELPER_REACH = 6
SKILLS = [["mining", 5], ["building", 5], ["agility", 3], ["perception", 3], ["stamina", 2], ["engineering", 2]]
# The client's maximum health for that stamina: 5 and half a point per level above the first.
MAX_HEALTH = 5.0 + (dict(SKILLS)["stamina"] - 1) * 0.5
# Hazards, per second: lava burns; under water the breath (1 full) runs out, then the player drowns.
LAVA_BURN = 2.0
BREATH_LOSS, BREATH_GAIN, DROWNING = 0.125, 0.5, 1.0
# A position report sent before the client learnt of a respawn may still arrive: hazards wait this long.
RESPAWN_GRACE = 1.0
# Uses of the client that the server hears of (a "change" use is reported apart from these).
SERVER_USES = ("container", "geck", "composter", "expiator", "warmth", "switch")
# The two messages of one use arrive together; a use whose messages stop halfway is forgotten after this.
USE_WINDOW = 1.0
CONTAINERS = ("i", "h", "a")
# Slots per container: the hotbar's ten and the most accessory slots a player can have.
SLOTS = {"h": 10, "a": 20}
START_INVENTORY = [  # item name, count, container, slot
    ("tools/pickaxe", 1, "h", 0), ("tools/shovel", 1, "h", 1), ("ground/earth", 20, "h", 2),
    ("building/brick", 10, "h", 3), ("consumables/jerky", 3, "h", 4), ("tools/hammer", 1, "h", 5),
    ("base/earth", 12, "i", 0), ("base/stone", 4, "i", 0), ("base/clay", 2, "i", 0), ("gems/diamond", 1, "i", 0),
    ("accessories/toolbelt", 1, "a", 0),
]


def code(name):
    return ITEMS[name]["code"]


def definition(item_code):
    name = BY_CODE.get(item_code)
    return ITEMS[name] if name else None


def item_layer(item_code):
    layer = (definition(item_code) or {}).get("layer")
    return {"base": BASE, "back": BACK, "front": FRONT, "liquid": LIQUID}.get(layer, 0)


def inventory_item(item_code):
    """The item a mined block gives: its "inventory" entry, else itself; none for what cannot be held."""
    item = definition(item_code)
    if not item or item_code == 0:
        return None
    name = item.get("inventory", BY_CODE[item_code])
    return ITEMS[name]["code"] if name in ITEMS else None


class Zone:
    """One generated zone. Cells hold [base, back, back mod, front, front mod, liquid, liquid mod, user placed];
    every cell changed by a player is kept in `changed` for the run."""

    def __init__(self, zone_id, name, biome, width, height, seed):
        self.id, self.name, self.biome, self.seed = zone_id, name, biome, seed
        self.width, self.height = width, height
        self.chunks_across = width // CHUNK
        self.cells = [[0, 0, 0, 0, 0, 0, 0, False] for _ in range(width * height)]
        self.meta = {}
        self.machines = {}
        self.changed = set()
        self.surface = [0] * width
        self.generate()

    # Generation: a rolling surface over earth, rock below with ores and caves, a pond, a lava pocket,
    # plants on the grass, machines, signs and a teleporter by the spawn point.
    def generate(self):
        rng = random.Random(self.seed)
        phase = rng.random() * 6.28
        for x in range(self.width):
            self.surface[x] = int(self.height * 0.3 + 2.5 * math.sin(x / 9.0 + phase) + 1.5 * math.sin(x / 4.1))
        self.spawn = [self.width // 2, 0]
        self.flatten(self.spawn[0] - 8, self.spawn[0] + 22)
        for x in range(self.width):
            earth = self.surface[x] + 8 + rng.randint(0, 3)
            for y in range(self.surface[x], self.height):
                if y < earth:
                    self.set(x, y, base=code("base/earth"), front=code("ground/earth"))
                else:
                    ore = rng.random() < 0.04
                    self.set(x, y, base=code("base/stone"), front=code("ground/copper" if ore else "ground/rock"))
        for _ in range(4):
            self.carve_cave(rng)
        self.dig_pond(6, 16)
        self.fill_lava(self.width - 16, self.height - 8)
        self.spawn[1] = self.surface[self.spawn[0]] - 2
        self.furnish()
        for x in range(self.width):
            y = self.surface[x] - 1
            if y >= 0 and self.cell(x, y)[3] == 0 and self.cell(x, y + 1)[5] == 0 and rng.random() < 0.3:
                self.set(x, y, front=code("vegetation/grass"))

    def flatten(self, left, right):
        level = self.surface[self.spawn[0]]
        for x in range(max(left, 0), min(right, self.width)):
            self.surface[x] = level

    def carve_cave(self, rng):
        x = rng.uniform(4, self.width - 4)
        y = rng.uniform(max(self.surface) + 6, self.height - 6)
        angle = rng.uniform(0, 6.28)
        for _ in range(50):
            radius = rng.choice((1, 1, 2))
            for dx in range(-radius, radius + 1):
                for dy in range(-radius, radius + 1):
                    cx, cy = int(x) + dx, int(y) + dy
                    if 0 < cx < self.width - 1 and max(self.surface) + 4 < cy < self.height - 1:
                        self.set(cx, cy, base=CAVE, front=0)
            angle += rng.uniform(-0.6, 0.6)
            x = min(max(x + math.cos(angle), 2), self.width - 3)
            y = min(max(y + math.sin(angle) * 0.5, max(self.surface) + 5), self.height - 3)

    def dig_pond(self, left, right):
        """A basin levelled at the lowest ground of its columns, three deep in the middle and full of water, with
        banks that climb a block a column on both sides, so a swimmer can walk out either way."""
        top = max(self.surface[left:right])
        for x in range(left, right):
            self.lower(x, top)
            depth = 3 if left < x < right - 1 else 1
            for y in range(top, top + depth):
                self.set(x, y, front=0, liquid=code("liquid/water"), liquid_mod=FULL_LIQUID)
        # The edges stand in one block of water on ground a row below the water's top.
        for step in range(1, top):
            for x in (left - step, right - 1 + step):
                if 0 <= x < self.width:
                    self.lower(x, top + 1 - step)

    def lower(self, x, level):
        """Clears a column down to a surface row (rows grow downwards); a column already that low stays."""
        for y in range(self.surface[x], level):
            self.set(x, y, base=0, front=0)
        self.surface[x] = max(self.surface[x], level)

    def fill_lava(self, left, top):
        for x in range(left, left + 7):
            for y in range(top, top + 4):
                self.set(x, y, base=code("base/stone"), front=0)
                if y >= top + 2:
                    self.set(x, y, liquid=code("liquid/lava"), liquid_mod=FULL_LIQUID)

    def furnish(self):
        x, ground = self.spawn[0], self.surface[self.spawn[0]] - 1
        placed = [("building/crate", -5), ("signs/marker", -3), ("signs/counter", 3), ("mechanical/lever", 5),
                  ("mechanical/still", 7), ("mechanical/winepress", 10), ("mechanical/teleporter", 18)]
        for name, offset in placed:
            self.set(x + offset, ground, front=code(name))
        self.meta[(x - 3, ground)] = {"i": code("signs/marker"), "n": "Spawn", "t": "Welcome to " + self.name,
                                      "t1": "Mine, build, explore"}
        self.meta[(x + 3, ground)] = {"i": code("signs/counter"), "n": "Visitors", "t": "Visitors", "vc": 42}
        self.meta[(x + 18, ground)] = {"i": code("mechanical/teleporter"), "t": "To other worlds"}
        self.meta[(x - 5, ground)] = {"i": code("building/crate"), "c": "60a0ff"}
        self.machines = {"winepress": [code("mechanical/winepress-wheel"), code("mechanical/winepress-gear")],
                         "still": [code("mechanical/still-coil")]}
        self.teleporter = (x + 18, ground)

    # Cells.
    def inside(self, x, y):
        return isinstance(x, int) and isinstance(y, int) and 0 <= x < self.width and 0 <= y < self.height

    def cell(self, x, y):
        return self.cells[x + y * self.width]

    def set(self, x, y, base=None, front=None, liquid=None, liquid_mod=None):
        cell = self.cell(x, y)
        if base is not None:
            cell[0] = base
        if front is not None:
            cell[3], cell[4] = front, 0
        if liquid is not None:
            cell[5] = liquid
        if liquid_mod is not None:
            cell[6] = liquid_mod

    def layer(self, x, y, layer):
        """(item code, mod) of one layer of a cell."""
        cell = self.cell(x, y)
        return {BASE: (cell[0], 0), BACK: (cell[1], cell[2]), FRONT: (cell[3], cell[4]),
                LIQUID: (cell[5], cell[6])}[layer]

    def set_layer(self, x, y, layer, item_code, mod, user=True):
        cell = self.cell(x, y)
        if layer == BASE:
            cell[0] = item_code
        elif layer == BACK:
            cell[1], cell[2] = item_code, mod
        elif layer == FRONT:
            cell[3], cell[4], cell[7] = item_code, mod, user and item_code != 0
        else:
            cell[5], cell[6] = item_code, min(mod, FULL_LIQUID)
        self.changed.add((x, y))

    def triple(self, x, y):
        """The three numbers the client decodes for one block."""
        base, back, back_mod, front, front_mod, liquid, liquid_mod, user = self.cell(x, y)
        third = front | front_mod << 16 | (USER_PLACED if user else 0)
        return [base | liquid << 8 | liquid_mod << 16, back | back_mod << 16, third]

    def chunk(self, index):
        """One Blocks entry for a chunk index, or None for an index outside the zone."""
        if not isinstance(index, int) or isinstance(index, bool) or not 0 <= index < self.chunk_count():
            return None
        left, top = index % self.chunks_across * CHUNK, index // self.chunks_across * CHUNK
        data = []
        for y in range(top, top + CHUNK):
            for x in range(left, left + CHUNK):
                data += self.triple(x, y)
        return [left, top, CHUNK, CHUNK, data]

    def chunk_count(self):
        return self.chunks_across * (self.height // CHUNK)

    def section(self, explored=frozenset()):
        """The zone section of the configuration command, with the chunks a player has explored."""
        return {"id": self.id, "name": self.name, "biome": self.biome, "size": [self.width, self.height],
                "chunk_size": [CHUNK, CHUNK], "seed": self.seed, "surface": list(self.surface),
                "chunks_explored": [i in explored for i in range(self.chunk_count())],
                "chunks_explored_count": len(explored)}

    def meta_entries(self):
        return [[x, y, dict(data)] for (x, y), data in sorted(self.meta.items())]

    def light_entries(self):
        return [[0, 0, 0, list(self.surface)]]

    def search_entry(self, players):
        return [self.id, self.name, players, min(players, 1), [], 0, 0, self.biome, None, "p", 0, None]

    def find_item(self, item_code, near, reach):
        """Whether a front item of that code lies within reach of a block."""
        x0, y0 = int(near[0]), int(near[1])
        for x in range(max(x0 - reach, 0), min(x0 + reach + 1, self.width)):
            for y in range(max(y0 - reach, 0), min(y0 + reach + 1, self.height)):
                if self.cell(x, y)[3] == item_code:
                    return True
        return False


class PlayerState:
    """What the server keeps of one player name for the run: zone, position in blocks, health, inventory."""

    def __init__(self, zone):
        self.zone = zone
        self.position = [zone.spawn[0] + 0.5, zone.spawn[1] + 0.5]
        self.health = MAX_HEALTH
        self.inventory = {code(name): [count, container, slot] for name, count, container, slot in START_INVENTORY}
        self.destination = None
        self.held = 0
        self.explored = {}
        self.breath = 1.0
        self.respawned_at = None
        # The block use heard so far: (x, y, layer, messages, time of the first).
        self.use_heard = None

    def explore(self, indexes):
        """Marks the chunks explored in the player's zone; the newly explored ones, one message each."""
        explored = self.explored.setdefault(self.zone.id, set())
        fresh = [i for i in indexes if i not in explored]
        explored.update(fresh)
        return [(ZONE_EXPLORED, [[i]]) for i in fresh]

    def count(self, item_code):
        return self.inventory.get(item_code, [0, "i", 0])[0]

    def add(self, item_code, delta):
        entry = self.inventory.setdefault(item_code, [0, "i", 0])
        entry[0] = max(entry[0] + delta, 0)

    def inventory_update(self, codes):
        return (INVENTORY, [{str(c): list(self.inventory.get(c, [0, "i", 0])) for c in codes}])

    def full_inventory(self):
        return (INVENTORY, [{str(c): list(entry) for c, entry in self.inventory.items()}])

    def distance_to(self, x, y):
        return math.hypot(self.position[0] - (x + 0.5), self.position[1] - (y + 0.5))


def block_change(zone, x, y, layer, entity_id):
    item_code, mod = zone.layer(x, y, layer)
    return (BLOCK_CHANGE, [[x, y, layer - 1, entity_id, item_code, mod]])


def refusal(zone, player, x, y, layer, codes, text):
    """A refused action: the block as it stands (the client changed it already), the true item counts and why."""
    replies = [block_change(zone, x, y, layer, None), player.inventory_update(codes)]
    return replies + [(NOTIFICATION, [text, TEXT_OVER_PLAYER])], []


def integers(values, count):
    """The first count elements as plain integers, or None when they are not."""
    if not isinstance(values, list) or len(values) < count:
        return None
    head = values[:count]
    if any(not isinstance(v, int) or isinstance(v, bool) for v in head):
        return None
    return head


def mine(player, entity_id, payload):
    """Message 11 [x, y, layer - 1, code of the mined item as the client saw it, mod]: (replies to the player,
    messages for the whole zone). A shovel held (message 10) digs diggable ground instead of taking it."""
    values = integers(payload, 5)
    if values is None:
        return [], []
    x, y, wire_layer, seen, mod = values
    zone, layer = player.zone, wire_layer + 1
    if not zone.inside(x, y) or layer not in (BASE, BACK, FRONT):
        return [], []
    current, current_mod = zone.layer(x, y, layer)
    # The counts to correct: what the client expected to pick up and what is really there.
    codes = list(dict.fromkeys(c for c in (inventory_item(seen), inventory_item(current)) if c))
    if player.distance_to(x, y) > MINING_REACH:
        return refusal(zone, player, x, y, layer, codes, "That block is out of reach.")
    if current == 0 or y == zone.height - 1 or (definition(current) or {}).get("invulnerable"):
        return refusal(zone, player, x, y, layer, codes, "That can not be mined.")
    if (x, y) in zone.meta and current == zone.meta[(x, y)].get("i"):
        return refusal(zone, player, x, y, layer, codes, "That block is protected.")
    if current_mod != mod and (definition(current) or {}).get("mod") == "decay" and layer != BASE:
        # A smash steps a decay stage: the client sends the new stage.
        zone.set_layer(x, y, layer, current, mod)
        return [], [block_change(zone, x, y, layer, entity_id)]
    dug = (definition(player.held) or {}).get("action") == "dig" and (definition(current) or {}).get("diggable")
    zone.set_layer(x, y, layer, code("ground/earth-dug") if dug else 0, 0)
    given = inventory_item(current)
    if given and not dug:
        player.add(given, 1)
    replies = [player.inventory_update(codes)] if codes and not dug else []
    return replies, [block_change(zone, x, y, layer, entity_id)]


def place(player, entity_id, payload):
    """Message 12 [x, y, layer - 1, item code, mod]."""
    values = integers(payload, 5)
    if values is None:
        return [], []
    x, y, wire_layer, item_code, mod = values
    zone, layer = player.zone, wire_layer + 1
    if not zone.inside(x, y) or layer not in (BACK, FRONT, LIQUID) or item_layer(item_code) != layer:
        return [], []
    if player.count(item_code) < 1:
        return refusal(zone, player, x, y, layer, [item_code], "You have none of those.")
    if player.distance_to(x, y) > PLACING_REACH:
        return refusal(zone, player, x, y, layer, [item_code], "That is too far away.")
    current, _ = zone.layer(x, y, layer)
    if current != 0 and not (definition(current) or {}).get("placeover"):
        return refusal(zone, player, x, y, layer, [item_code], "Something is in the way.")
    zone.set_layer(x, y, layer, item_code, max(min(mod, 255), 0))
    player.add(item_code, -1)
    return [player.inventory_update([item_code])], [block_change(zone, x, y, layer, entity_id)]


def uses_seen(item_code, mod):
    """The use names of the item the client shows for a code and mod: an item with a "change" use shows, once
    changed (mod not 0), the variant made from that use, whose only use changes it back."""
    item = definition(item_code) or {}
    uses = item.get("use") if isinstance(item.get("use"), dict) else {}
    if isinstance(uses.get("change"), dict) and mod:
        return {"change"}
    return set(uses)


def messages_per_use(item_code, mod):
    """How many messages 21 one use of the block sends: one for a use the server hears of, one for a change."""
    uses = uses_seen(item_code, mod)
    return (1 if uses & set(SERVER_USES) else 0) + (1 if "change" in uses else 0)


def use_block(player, entity_id, payload, now=0.0):
    """Message 21 [x, y, layer - 1, nil]. A lever's use from off is two messages (its switch, then its change to
    on), from on one (the change back): the lever turns once all messages of one use have come."""
    values = integers(payload, 3)
    if values is None:
        return [], []
    x, y, wire_layer = values
    zone, layer = player.zone, wire_layer + 1
    if not zone.inside(x, y) or layer not in (BACK, FRONT) or player.distance_to(x, y) > MINING_REACH:
        return [], []
    current, mod = zone.layer(x, y, layer)
    if (definition(current) or {}).get("mod") != "change":
        return [], []
    heard = player.use_heard
    count = 1
    if heard and heard[:3] == (x, y, layer) and now - heard[4] <= USE_WINDOW:
        count = heard[3] + 1
    if count < messages_per_use(current, mod):
        player.use_heard = (x, y, layer, count, now if count == 1 else heard[4])
        return [], []
    player.use_heard = None
    zone.set_layer(x, y, layer, current, 0 if mod else 1)
    return [], [block_change(zone, x, y, layer, entity_id)]


def use_item(player, payload):
    """Message 10 [0, item code, mode, details?]: mode 0 or 1 names the item held or in use, mode 1 with
    details consumes it."""
    values = integers(payload, 3)
    if values is None:
        return [], []
    item_code = values[1]
    if values[2] in (0, 1) and len(payload) < 4:
        player.held = item_code
    if values[2] != 1 or len(payload) < 4:
        return [], []
    item = definition(item_code) or {}
    if item.get("category") != "consumables" or player.count(item_code) < 1:
        return [player.inventory_update([item_code])], []
    player.add(item_code, -1)
    replies = [player.inventory_update([item_code])]
    if item.get("action") == "heal":
        player.health = min(player.health + float(item.get("power", 1)), MAX_HEALTH)
        replies.append((HEALTH, [player.health]))
    return replies, []


def move_item(player, payload):
    """Message 14 [item code, container, slot]: the item moves; one already in that slot takes its place. The
    client places an item it is about to get (a crafted one) before it asks for it: the place is kept for it."""
    if not isinstance(payload, list) or len(payload) < 3:
        return [], []
    item_code, container, slot = payload[:3]
    if (not isinstance(item_code, int) or isinstance(item_code, bool) or not isinstance(slot, int)
            or isinstance(slot, bool) or container not in CONTAINERS or item_code == 0 or not definition(item_code)):
        return [], []
    if slot < 0 or slot >= SLOTS.get(container, 1 << 16):
        return [player.inventory_update([item_code])], []
    entry = player.inventory.setdefault(item_code, [0, "i", 0])
    codes = [item_code]
    if container != "i":
        for other, other_entry in player.inventory.items():
            if other != item_code and other_entry[1] == container and other_entry[2] == slot:
                other_entry[1], other_entry[2] = entry[1], entry[2]
                codes.append(other)
    entry[1], entry[2] = container, slot
    return [player.inventory_update(codes)], []


def recipe_parts(names):
    parts = []
    for element in names:
        name, count = (element, 1) if isinstance(element, str) else (element[0], element[1])
        if name in ITEMS:
            parts.append((code(name), count))
    return parts


def craft(player, payload):
    """Message 19 [item code]: the recipe's ingredients become its product when the player holds them and
    stands by its helpers."""
    values = integers(payload, 1)
    if values is None:
        return [], []
    item = definition(values[0])
    if not item or "ingredients" not in item:
        return [], []
    ingredients = recipe_parts(item["ingredients"])
    codes = [values[0]] + [c for c, _ in ingredients]
    if not ingredients or any(player.count(c) < n for c, n in ingredients):
        return [player.inventory_update(codes), (NOTIFICATION, ["You lack the ingredients.", ALERT])], []
    for helper, _ in recipe_parts(item.get("crafting_helpers", [])):
        if not player.zone.find_item(helper, player.position, HELPER_REACH):
            needed = ITEMS[BY_CODE[helper]].get("title", BY_CODE[helper])
            return [player.inventory_update(codes), (NOTIFICATION, ["You need a %s nearby." % needed, ALERT])], []
    for c, n in ingredients:
        player.add(c, -n)
    player.add(values[0], int(item.get("crafting_quantity", 1)))
    return [player.inventory_update(codes), (NOTIFICATION, ["Crafted " + item.get("title", ""), TEXT_OVER_PLAYER])], []


def respawn(player, now=0.0):
    """Message 26: back to the zone's spawn point with full health and breath."""
    player.position = [player.zone.spawn[0] + 0.5, player.zone.spawn[1] + 0.5]
    player.health = MAX_HEALTH
    player.breath = 1.0
    player.respawned_at = now
    return [(PLAYER_POSITION, list(player.zone.spawn)), (HEALTH, [player.health]), (STAT, [["breath", 1.0]])], []


def liquid_at(zone, x, y):
    """(liquid code, level) of a cell, nothing outside the zone."""
    column, row = int(math.floor(x)), int(math.floor(y))
    if not zone.inside(column, row):
        return 0, 0
    return zone.layer(column, row, LIQUID)


def hazards(player, seconds, now=0.0):
    """What lava and deep water do to a living player in the given seconds: the health and breath messages.
    The position is the feet's, in blocks: the body fills the two rows above them."""
    if player.health <= 0 or (player.respawned_at is not None and now - player.respawned_at < RESPAWN_GRACE):
        return []
    x, feet = player.position
    body = [liquid_at(player.zone, x, feet - 0.25), liquid_at(player.zone, x, feet - 1.5)]
    lava, water = code("liquid/lava"), code("liquid/water")
    health, breath = player.health, player.breath
    if any(liquid == lava and level > 0 for liquid, level in body):
        health -= LAVA_BURN * seconds
    head_liquid, head_level = body[1]
    if head_liquid == water and head_level >= 3:
        breath = max(breath - BREATH_LOSS * seconds, 0.0)
        if breath <= 0.0:
            health -= DROWNING * seconds
    else:
        breath = min(breath + BREATH_GAIN * seconds, 1.0)
    replies = []
    if breath != player.breath:
        player.breath = breath
        replies.append((STAT, [["breath", round(breath, 4)]]))
    if health != player.health:
        player.health = max(round(health, 4), 0.0)
        replies.append((HEALTH, [player.health]))
    return replies


def appearance(name):
    """A look for a player name (skin, hair, clothes), always the same for one name."""
    skins, hairs = ("f0c8a0", "c68642", "8d5524", "e0ac69"), ("3b2412", "d8b040", "101010", "a05020")
    tops = ("clothing/shirt", "clothing/gloved-coat")
    bottoms = ("bottoms/trousers", "bottoms/dress")
    pick = sum(name.encode()) if isinstance(name, str) else 0
    return {"c*": skins[pick % 4], "h*": hairs[pick // 4 % 4], "h": code("hair/short"),
            "t": code(tops[pick % 2]), "b": code(bottoms[pick // 2 % 2]), "fw": code("footwear/boots")}


def moved(player, payload):
    """Message 5: [x, y, vx, vy, facing, target x, target y, animation] in wire units (a block is 100)."""
    if not isinstance(payload, list) or len(payload) < 8:
        return None
    if any(not isinstance(v, (int, float)) or isinstance(v, bool) for v in payload[:8]):
        return None
    x, y = payload[0] / 100.0, payload[1] / 100.0 + 1.0
    if not (0 <= x <= player.zone.width and -4 <= y <= player.zone.height) or math.isnan(x + y):
        return None
    player.position = [x, y]
    return payload
