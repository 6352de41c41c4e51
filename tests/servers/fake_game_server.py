#!/usr/bin/python3
"""A fake game server on 127.0.0.1 built on python3-msgpack, so it shares no code with the client's codec: a
small authoritative server over the generated zones of game_world.py. Prints "port N" once it listens.

For every client it waits for the first message (1: version, name, token, options) and answers with a
configuration command holding the fixture game section of tests/fixtures/game and the zone the player is in
("Fake Meadow" at first, "Fake Tundra" is the other). Without a scenario it then sends the player's
inventory, skills, position, health, the zone's light, status, meta blocks and other entities, and the
enter-zone notification; with one it plays the scenario's commands instead. From then on it answers what
the client sends: chunks (16, marked explored for that player), mining (11), placing (12), block use (21),
item use (10), inventory moves (14), crafting (19), zone search (23), teleport (24: a kick asking for a
reconnect, then the connection closes and the next sign-in of that player joins the other zone), respawn (26)
and position (5, passed on to the zone's other players). A refused action gets the block and the item counts
as the server has them. Lava burns a player and deep water drowns one once its breath runs out (health 18,
breath 44). Every player has a look of its own (its appearance in the configuration and in its entity's
details). Scripted players and creatures walk about, the day passes and the weather turns. Each zone keeps
its changed blocks for the run.

Every frame received and sent is appended to the --log file (mode 0600) as one JSON line, {"id", "payload"}
for a received frame and {"sent", "payload"} for a sent one; the first message's session token reads
"<token>". A malformed frame is logged to standard error and dropped.

Frames: a message id byte, the payload length as four little-endian bytes, a msgpack array payload
(zlib for the configuration, block and dialog commands).

Scenario file: a JSON list of steps, each {"id": N, "payload": [...]} with optional "compressed" (by default
true for the commands the client expects compressed: 2, 3 and 45) and "delay": seconds before it, or
{"close": true} to drop the connection. A step with "raw" (hex) instead of "payload" sends those bytes as the
payload as they stand, so a scenario can hold what msgpack would refuse to pack. JSON null is msgpack nil. tests/servers/scenarios/every-command.json
sends every server command once.

With --hostile, after the zone's own arrival it sends the hostile frames of hostile_frames.py, one every half
second, each followed by the notification "hostile frame sent: NAME". With --hostile NAME it runs that
hostile session of hostile_frames.SESSIONS instead: kick-loop, silence or drop-before-entry.

Usage: fake_game_server.py [--port N] [--scenario FILE] [--hostile [NAME]] [--log FILE] [--until-stdin-closes]"""
import argparse
import json
import math
import os
import queue
import socket
import struct
import sys
import threading
import time
import zlib

import msgpack

import game_world as world
import hostile_frames
import private_log

HELLO, CONFIGURE, BLOCKS, POSITION, USE_ITEM, MINE, PLACE = 1, 2, 3, 5, 10, 11, 12
MOVE_ITEM, REQUEST_CHUNKS, CRAFT, USE_BLOCK, SEARCH, TELEPORT = 14, 16, 19, 21, 23, 24
RELEASE_CHUNKS, RESPAWN, DIALOG, BOOKMARK, KICK = 25, 26, 45, 62, 255
COMPRESSED = {CONFIGURE, BLOCKS, DIALOG}
# A frame longer than this is no client's: the connection is dropped before reading it.
MAX_PAYLOAD = 1 << 20
MAX_CHUNKS_PER_REQUEST = 256
MAX_QUEUED_FRAMES = 20000
CLOSE = object()
TICK = 0.25
# A full day in seconds; the first zone status is late morning, so the sky is light, and noon comes soon.
DAY_LENGTH = 1200.0
FIRST_TIME_OF_DAY = 0.42


def frame(message_id, values, compressed=False):
    payload = msgpack.packb(values, use_bin_type=True)
    if compressed:
        payload = zlib.compress(payload)
    return bytes([message_id]) + struct.pack("<I", len(payload)) + payload


def player_details(name):
    """The details of another player's entity: an avatar ("!": "a") with that player's look."""
    return dict(world.appearance(name), **{"!": "a"})


def printable(value):
    if isinstance(value, bytes):
        return value.hex()
    if isinstance(value, (list, tuple)):
        return [printable(v) for v in value]
    if isinstance(value, dict):
        return {str(printable(k)): printable(v) for k, v in value.items()}
    return value


class Actor:
    """A scripted other player or creature that walks to and fro along the surface (or flies above it)."""

    def __init__(self, entity_id, kind, name, zone, left, right, height, speed, details=None):
        self.id, self.kind, self.name, self.zone = entity_id, kind, name, zone
        self.left, self.right, self.height, self.speed = left, right, height, speed
        self.x, self.facing = float(left), 1
        self.details = details or {}

    def status(self):
        return [self.id, self.kind, self.name, 1, self.details]

    def step(self, seconds):
        self.x += self.facing * self.speed * seconds
        if self.x >= self.right or self.x <= self.left:
            self.x = min(max(self.x, self.left), self.right)
            self.facing = -self.facing
        column = min(max(int(self.x), 0), self.zone.width - 1)
        y = self.zone.surface[column] - self.height
        return [self.id, int(self.x * 100), int(y * 100), int(self.facing * self.speed * 100), 0, self.facing,
                None, None, 1]


class World:
    """The zones, the players kept by name and the sessions in each zone; one lock guards all of it."""

    def __init__(self):
        self.lock = threading.RLock()
        self.zones = [world.Zone("fake-meadow", "Fake Meadow", "temperate", 120, 80, 7),
                      world.Zone("fake-tundra", "Fake Tundra", "arctic", 100, 60, 11)]
        self.players = {}
        self.sessions = []
        self.started = time.monotonic()
        self.actors = []
        for zone, base in zip(self.zones, (41, 61)):
            x = zone.spawn[0]
            self.actors += [
                self.person(base, "Rowan" if base == 41 else "Birch", zone, x - 14, x - 6, 1.5),
                self.person(base + 1, "Maple" if base == 41 else "Aspen", zone, x + 2, x + 12, 1.0),
                Actor(base + 2, 10, None, zone, x - 20, x - 10, 1, 0.8),
                Actor(base + 3, 30, None, zone, x - 25, x + 25, 6, 3.0),
            ]

    @staticmethod
    def person(entity_id, name, zone, left, right, speed):
        return Actor(entity_id, 0, name, zone, left, right, 2, speed, player_details(name))

    def zone_named(self, text):
        if not isinstance(text, str):
            return None
        for zone in self.zones:
            if text in (zone.id, zone.name):
                return zone
        return None

    def player(self, name):
        if name not in self.players:
            self.players[name] = world.PlayerState(self.zones[0])
        player = self.players[name]
        if player.destination:
            player.zone, player.destination = player.destination, None
            player.position = [player.zone.spawn[0] + 0.5, player.zone.spawn[1] + 0.5]
        return player

    def in_zone(self, zone, but=None):
        return [s for s in self.sessions if s.player and s.player.zone is zone and s is not but]

    def weather(self):
        """The zone status "w": time of day, then values 1 and 2 unused, greying, precipitation, acidity (× 10000)."""
        seconds = time.monotonic() - self.started
        time_of_day = (FIRST_TIME_OF_DAY + seconds / DAY_LENGTH) % 1.0
        # Dry for the first three minutes, then showers come and go.
        rain = max(0.0, math.sin(seconds / 120.0 - 1.5)) * 0.8
        return [int(time_of_day * 10000), 0, 0, int(rain * 3000), int(rain * 10000), 500]

    def zone_status(self, zone):
        return (world.ZONE_STATUS, [{"w": self.weather(), "machines": {k: list(v) for k, v in zone.machines.items()}}])


class Session(threading.Thread):
    def __init__(self, connection, server, entity_id):
        super().__init__(daemon=True)
        self.connection = connection
        self.server = server
        self.world = server.world
        self.entity_id = entity_id
        self.name = ""
        self.player = None
        self.hostile_session = hostile_frames.SESSIONS.get(server.hostile)
        self.scripted = server.scenario is not None or self.hostile_session is not None
        # The reader, the ticker and the scenario send from several threads; one writer keeps frames whole.
        self.outgoing = queue.Queue()

    def send(self, message_id, values, compressed=None):
        """Queues one frame for the writer; a client that stops reading is dropped rather than stalling the zone."""
        if compressed is None:
            compressed = message_id in COMPRESSED
        if self.outgoing.qsize() > MAX_QUEUED_FRAMES:
            raise OSError("the client reads nothing")
        self.server.record_sent(message_id, values)
        self.outgoing.put(frame(message_id, values, compressed))

    def send_raw(self, message_id, payload, compressed):
        """Queues a frame of payload bytes as they stand."""
        self.server.record_sent(message_id, payload)
        if compressed:
            payload = zlib.compress(payload)
        self.outgoing.put(bytes([message_id]) + struct.pack("<I", len(payload)) + payload)

    def send_all(self, messages):
        for message_id, values in messages:
            self.send(message_id, values)

    def try_send(self, message_id, values):
        try:
            self.send(message_id, values)
        except OSError:
            self.close()

    def write(self):
        """Sends the queued frames in order; CLOSE ends the connection once the frames before it are out."""
        try:
            while True:
                data = self.outgoing.get()
                if data is None:
                    break
                if data is CLOSE:
                    self.close()
                    break
                self.connection.sendall(data)
        except OSError:
            pass
        finally:
            self.connection.close()

    def close(self):
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def receive_exact(self, count):
        data = b""
        while len(data) < count:
            part = self.connection.recv(min(count - len(data), 65536))
            if not part:
                raise EOFError
            data += part
        return data

    def receive(self):
        header = self.receive_exact(5)
        length = struct.unpack("<I", header[1:])[0]
        if length > MAX_PAYLOAD:
            raise ValueError("payload of %d bytes" % length)
        payload = self.receive_exact(length)
        try:
            values = msgpack.unpackb(payload, raw=False, strict_map_key=False)
        except (ValueError, msgpack.UnpackException, TypeError) as error:
            print("fake_game_server: dropped message %d: %s" % (header[0], error), file=sys.stderr, flush=True)
            return header[0], None
        self.server.record(header[0], values)
        return header[0], values

    def run(self):
        threading.Thread(target=self.write, daemon=True).start()
        try:
            while True:
                message_id, values = self.receive()
                if message_id == HELLO and isinstance(values, list):
                    self.join(values)
                    break
            while True:
                message_id, values = self.receive()
                if values is not None:
                    self.handle(message_id, values)
        except (EOFError, OSError, ValueError) as error:
            if isinstance(error, ValueError):
                print("fake_game_server: dropped the connection: %s" % error, file=sys.stderr, flush=True)
        finally:
            self.leave()

    def join(self, hello):
        self.name = hello[1] if len(hello) > 1 and isinstance(hello[1], str) else ""
        with self.world.lock:
            self.player = self.world.player(self.name)
            zone = self.player.zone
            settings = {"id": str(self.entity_id), "name": self.name, "admin": False,
                        "appearance": world.appearance(self.name)}
            explored = self.player.explored.get(zone.id, set())
            configuration = [self.entity_id, settings, world.GAME, zone.section(explored)]
            if not self.hostile_session or self.hostile_session[0]:
                self.send(CONFIGURE, configuration)
            if not self.scripted:
                self.send_all(self.arrival(zone))
            self.world.sessions.append(self)
            for other in self.world.in_zone(zone, but=self):
                other.try_send(world.ENTITY_STATUS, [[self.entity_id, 0, self.name, 1, player_details(self.name)]])
        if self.scripted:
            threading.Thread(target=self.play, daemon=True).start()
        elif self.server.hostile == "frames":
            threading.Thread(target=self.attack, args=(zone, configuration), daemon=True).start()

    def attack(self, zone, configuration):
        try:
            for name, message_id, payload, raw in hostile_frames.steps(zone, self.entity_id, configuration):
                time.sleep(0.5)
                if raw is not None:
                    self.send_raw(message_id, raw, message_id in COMPRESSED)
                else:
                    self.send(message_id, payload)
                self.send(world.NOTIFICATION, ["hostile frame sent: " + name, world.TEXT_OVER_PLAYER])
        except OSError:
            pass

    def arrival(self, zone):
        player = self.player
        others = [[s.entity_id, 0, s.name, 1, player_details(s.name)] for s in self.world.in_zone(zone, but=self)]
        actors = [actor.status() for actor in self.world.actors if actor.zone is zone]
        return [player.full_inventory(), (world.SKILL, [list(s) for s in world.SKILLS]),
                (world.PLAYER_POSITION, [int(player.position[0]), int(player.position[1])]),
                (world.HEALTH, [player.health]), (world.STAT, [["breath", player.breath]]),
                (world.LIGHT, zone.light_entries()),
                self.world.zone_status(zone), (world.BLOCK_META, zone.meta_entries()),
                (world.ENTITY_STATUS, actors + others),
                (world.NOTIFICATION, [zone.name, world.ENTER_ZONE]),
                (world.NOTIFICATION, ["Welcome to %s, %s!" % (zone.name, self.name), 4])]

    def play(self):
        steps = self.hostile_session[1] if self.hostile_session else self.server.scenario
        try:
            for step in steps:
                time.sleep(float(step.get("delay", 0)))
                if step.get("close"):
                    self.outgoing.put(CLOSE)
                    return
                message_id = int(step["id"])
                compressed = bool(step.get("compressed", message_id in COMPRESSED))
                if "raw" in step:
                    self.send_raw(message_id, bytes.fromhex(step["raw"]), compressed)
                else:
                    self.send(message_id, step["payload"], compressed)
        except OSError:
            pass

    def handle(self, message_id, values):
        try:
            self.dispatch(message_id, values)
        except (TypeError, ValueError, IndexError, KeyError, AttributeError, OverflowError) as error:
            print("fake_game_server: dropped message %d: %r" % (message_id, error), file=sys.stderr, flush=True)

    def dispatch(self, message_id, values):
        if not isinstance(values, list):
            raise ValueError("the payload is not an array")
        rules = {MINE: lambda: world.mine(self.player, self.entity_id, values),
                 PLACE: lambda: world.place(self.player, self.entity_id, values),
                 USE_BLOCK: lambda: world.use_block(self.player, self.entity_id, values, time.monotonic()),
                 USE_ITEM: lambda: world.use_item(self.player, values),
                 MOVE_ITEM: lambda: world.move_item(self.player, values),
                 CRAFT: lambda: world.craft(self.player, values),
                 RESPAWN: lambda: world.respawn(self.player, time.monotonic())}
        with self.world.lock:
            zone = self.player.zone
            if message_id == REQUEST_CHUNKS:
                self.send_chunks(values[0] if values and isinstance(values[0], list) else [])
            elif message_id in rules:
                replies, everyone = rules[message_id]()
                self.send_all(replies)
                for session in self.world.in_zone(zone):
                    for reply in everyone:
                        session.try_send(*reply)
            elif message_id == POSITION:
                self.pass_position(zone, world.moved(self.player, values))
            elif message_id == SEARCH:
                self.send(SEARCH, self.search(values[0] if values else ""))
            elif message_id == TELEPORT:
                self.teleport(values[0] if values else None)

    def send_chunks(self, indexes):
        zone = self.player.zone
        indexes = [i for i in indexes[:MAX_CHUNKS_PER_REQUEST] if zone.chunk(i)]
        if indexes:
            self.send(BLOCKS, [zone.chunk(i) for i in indexes])
            self.send_all(self.player.explore(indexes))

    def pass_position(self, zone, values):
        if values is None:
            return
        entry = [self.entity_id, int(values[0]), int(values[1] + 50), int(values[2]), int(values[3]),
                 1 if values[4] > 0 else -1, None, None, int(values[7]) if int(values[7]) >= 0 else 0]
        for other in self.world.in_zone(zone, but=self):
            other.try_send(world.ENTITY_POSITION, [entry])

    def search(self, text):
        text = text if isinstance(text, str) else ""
        zones = [z for z in self.world.zones if text == "Popular" or text.lower() in z.name.lower()]
        entries = [z.search_entry(len(self.world.in_zone(z))) for z in zones]
        return [text, 0, 0, entries, 0]

    def teleport(self, target):
        destination = self.world.zone_named(target)
        if destination is None:
            # The client waits for the move whatever the answer: it rejoins the zone it left.
            destination = self.player.zone
        self.player.destination = destination
        # A kick that asks for a reconnect: the client signs in again and so arrives in the destination.
        self.send(KICK, ["Teleporting to %s" % destination.name, True])
        self.outgoing.put(CLOSE)

    def leave(self):
        with self.world.lock:
            if self in self.world.sessions:
                self.world.sessions.remove(self)
                for other in self.world.in_zone(self.player.zone):
                    other.try_send(world.ENTITY_STATUS, [[self.entity_id, None, None, 0, None]])
        self.outgoing.put(None)

    def tick(self, positions, status, chat):
        self.try_send(world.ENTITY_POSITION, positions)
        for reply in world.hazards(self.player, TICK, time.monotonic()):
            self.try_send(*reply)
        if status:
            self.try_send(*status)
        if chat:
            self.try_send(world.EFFECT, chat)


class Server:
    def __init__(self, port, scenario, log_path, hostile=None):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(4)
        self.scenario = scenario
        self.hostile = hostile
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.world = World()
        self.connections = 0

    def record(self, message_id, values):
        if not self.log_path:
            return
        values = printable(values)
        if message_id == HELLO and isinstance(values, list) and len(values) > 2:
            values[2] = private_log.TOKEN
        self.write_log({"id": message_id, "payload": values})

    def record_sent(self, message_id, values):
        if self.log_path:
            self.write_log({"sent": message_id, "payload": printable(values)})

    def write_log(self, entry):
        with self.log_lock:
            private_log.append_line(self.log_path, json.dumps(entry))

    def tick(self, seconds):
        """Moves the scripted actors and, now and then, sends the zone status and a word from an actor."""
        with self.world.lock:
            ticks = int(seconds / TICK)
            for zone in self.world.zones:
                actors = [actor for actor in self.world.actors if actor.zone is zone]
                positions = [actor.step(TICK) for actor in actors]
                status = self.world.zone_status(zone) if ticks % 8 == 0 else None
                chat = None
                if ticks % 60 == 30:
                    speaker = actors[ticks // 60 % 2]
                    chat = [int(speaker.x * 100), (zone.surface[int(speaker.x)] - 3) * 100, "emote",
                            ("Nice day for digging!", "Anyone seen the teleporter?")[ticks // 60 % 2]]
                for session in self.world.in_zone(zone):
                    if not session.scripted:
                        session.tick(positions, status, chat)

    def run_ticker(self):
        started = time.monotonic()
        while True:
            time.sleep(TICK)
            self.tick(time.monotonic() - started)

    def serve(self):
        threading.Thread(target=self.run_ticker, daemon=True).start()
        while True:
            connection, _ = self.listener.accept()
            self.connections += 1
            Session(connection, self, 1000 + self.connections).start()


def exit_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--scenario")
    parser.add_argument("--hostile", nargs="?", const="frames", choices=["frames"] + sorted(hostile_frames.SESSIONS))
    parser.add_argument("--log")
    parser.add_argument("--until-stdin-closes", action="store_true")
    arguments = parser.parse_args()
    scenario = None
    if arguments.scenario:
        with open(arguments.scenario) as source:
            scenario = json.load(source)
    server = Server(arguments.port, scenario, arguments.log, arguments.hostile)
    print("port %d" % server.listener.getsockname()[1], flush=True)
    if arguments.until_stdin_closes:
        threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    try:
        server.serve()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
