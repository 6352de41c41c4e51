"""Hostile frames for the fake game server's --hostile switch: each is one thing a broken or malicious server
could send mid-session, which the client must log and drop. steps() lists them as (name, id, payload, raw):
payload is packed with msgpack, raw (bytes) is sent as it stands. Each step is followed by a notification
naming it, so a client log shows how far the client got.

SESSIONS holds whole sessions a hostile server could run instead, one per --hostile NAME: whether the
configuration is sent, then scenario steps (as in a scenario file) in place of the zone's arrival."""
import copy
import struct

import game_world as world

NAN, INFINITY = float("nan"), float("inf")
CONFIGURE, BLOCKS, DIALOG, KICK = 2, 3, 45, 255

SESSIONS = {
    # Every arrival is sent elsewhere at once: a client that always reconnects never stops.
    "kick-loop": (False, [{"id": KICK, "payload": ["Moving you along", True]}, {"close": True}]),
    # The zone is never entered, so the loading overlay would stay for good.
    "silence": (True, []),
    "drop-before-entry": (True, [{"delay": 0.5, "close": True}]),
}


def array32(count):
    """A msgpack array header announcing count elements."""
    return b"\xdd" + struct.pack(">I", count)


def nested(depth):
    return b"\x91" * depth + b"\xc0"


def entity_position(entity_id, x, y):
    return [entity_id, x, y, 0, 0, 1, None, None, 1]


def with_huge_kinds(configuration):
    """The configuration with skeleton kinds whose geometry the reader must bound: scaled to 3e38, sized
    past any zone, offset past their size."""
    if len(configuration) < 3:
        return configuration
    game = copy.deepcopy(configuration[2])
    crab = game["entities"]["crab"]
    game["entities"]["huge crab"] = dict(crab, code=9100, **{"scale base": 3e38, "scale range": 3e38})
    game["entities"]["huge avatar"] = dict(game["entities"]["avatar"], code=9101, size=[2 ** 31 - 1, 2 ** 31 - 1],
                                           **{"class": "", "spine_scale_base": 1e38, "spine_offset": [1e30, -1e30]})
    return configuration[:2] + [game] + configuration[3:]


def flood(first_id, count, code, details):
    return [[first_id + i, code, "flood %d" % i, 1, details] for i in range(count)]


def with_light_position(configuration, position):
    """The configuration with every lit item's light offset replaced."""
    if len(configuration) < 4:
        return configuration
    game = copy.deepcopy(configuration[2])
    for item in game.get("items", {}).values():
        if "light" in item:
            item["light_position"] = position
    return configuration[:2] + [game] + configuration[3:]


def steps(zone, player_id, configuration):
    actor = 41 if zone.id == "fake-meadow" else 61
    far = [2 ** 31 - 1, -2 ** 31, 2 ** 63 - 1, -2 ** 63, 1e300, -1e300]
    chunk = zone.chunk(0)
    return [
        ("oversized array count", world.ENTITY_POSITION, None, array32(0xFFFFFFFF)),
        ("oversized map count", world.BLOCK_META, None, b"\x91\xdf\xff\xff\xff\xff"),
        ("deep nesting", world.ENTITY_STATUS, None, nested(100000)),
        ("truncated payload", world.INVENTORY, None, b"\x93\x01"),
        ("non-finite entity positions", world.ENTITY_POSITION,
         [entity_position(actor, v, v) for v in (NAN, INFINITY, -INFINITY)], None),
        ("far entity positions", world.ENTITY_POSITION, [entity_position(actor, v, v) for v in far], None),
        ("non-finite player position", world.PLAYER_POSITION, [NAN, INFINITY], None),
        ("far player position", world.PLAYER_POSITION, [1e300, -1e300], None),
        ("non-finite health", world.HEALTH, [NAN], None),
        ("huge health", world.HEALTH, [1e300], None),
        ("non-finite effect", world.EFFECT, [NAN, INFINITY, "emote", "Hello"], None),
        ("unknown entity kind", world.ENTITY_STATUS, [[9001, 99999, "Nobody", 1, {}]], None),
        ("unknown entity position", world.ENTITY_POSITION, [entity_position(123456, 100, 100)], None),
        ("removal of the player's own id", world.ENTITY_STATUS, [[player_id, None, None, 0, None]], None),
        ("chunk outside the zone", BLOCKS, [[zone.width * 4, zone.height * 4] + chunk[2:],
                                            [-2 ** 31, -2 ** 31] + chunk[2:]], None),
        ("chunk of a huge size", BLOCKS, [[0, 0, 2 ** 31 - 1, 2 ** 31 - 1, chunk[4]]], None),
        ("block change outside the zone", world.BLOCK_CHANGE,
         [[-1, -1, 2, None, 131, None], [2 ** 31 - 1, 2 ** 31 - 1, 2, None, 131, None]], None),
        ("unknown item in a block change", world.BLOCK_CHANGE, [[4, 4, 3, None, 2 ** 31 - 1, None]], None),
        ("unknown inventory item", world.INVENTORY, [{"999999": [5, "h", 1], "2": [2 ** 31 - 1, "i", -5]}], None),
        ("inventory slot out of range", world.INVENTORY, [{"2": [1, "h", 2 ** 31 - 1]}], None),
        ("light outside the zone", world.LIGHT, [[-5, 2 ** 31 - 1, 0, [1, 2, 3]]], None),
        ("zone explored of a wrong length", world.ZONE_EXPLORED, [[1] * 100000], None),
        ("zone search of thousands of entries", world.ZONE_SEARCH,
         ["Popular", 0, 0, [["z%d" % i, "Zone %d" % i, i, 1, [], 0, 40, "arid", None, "p", 0, None]
                            for i in range(5000)], 0], None),
        ("unknown message id", 200, [1, 2, 3], None),
        ("a configuration twice", CONFIGURE, configuration, None),
        ("entity kinds of huge geometry", CONFIGURE, with_huge_kinds(configuration), None),
        ("entities of huge geometry", world.ENTITY_STATUS, [[9100, 9100, "Huge", 1, {}], [9101, 9101, "Huger", 1, {}]],
         None),
        ("huge entities placed", world.ENTITY_POSITION, [entity_position(9100, 500, 500),
                                                         entity_position(9101, 500, 500)], None),
        ("a thousand players in one message", world.ENTITY_STATUS, flood(20000, 1000, 0, {}), None),
        ("a thousand players at one point", world.ENTITY_POSITION,
         [entity_position(20000 + i, 800, 800) for i in range(1000)], None),
        ("entities past the zone's bound, first part", world.ENTITY_STATUS, flood(30000, 500, 10, {}), None),
        ("entities past the zone's bound, second part", world.ENTITY_STATUS, flood(30500, 500, 10, {}), None),
        ("entities past the zone's bound, third part", world.ENTITY_STATUS, flood(31000, 500, 10, {}), None),
        ("untracked entities piling up", world.ENTITY_STATUS, flood(40000, 500, 10, {"*": True}), None),
        ("untracked players piling up", world.ENTITY_STATUS, flood(41000, 500, 0, {"*": True}), None),
        ("weather that is no number", world.ZONE_STATUS, [{"w": [NAN, 0, 0, INFINITY, NAN, 1e300]}], None),
        ("meta data past 32 and 16 bits", world.BLOCK_META,
         [[2 ** 32 + 5, 4, {"i": 154, "p": "someone"}], [5, 4, {"i": 65536 + 154, "p": "someone"}]], None),
        ("block changes past 32, 16 and 8 bits", world.BLOCK_CHANGE,
         [[2 ** 32 + 4, 4, 2, None, 131, None], [4, 4, 2, None, 65536 + 131, None], [4, 4, 1, None, None, 256 + 3]],
         None),
        ("inventory key past 16 bits", world.INVENTORY, [{"65539": [7, "h", 2]}], None),
        ("skill level past 32 bits", world.SKILL, [["mining", 2 ** 32 + 5]], None),
        ("light height past 16 bits", world.LIGHT, [[0, 0, 0, [65536 + 7]]], None),
        ("explored chunk past 32 bits", world.ZONE_EXPLORED, [[2 ** 32 + 1]], None),
        ("light position that is no number", CONFIGURE, with_light_position(configuration, [1e10, NAN]), None),
    ]
