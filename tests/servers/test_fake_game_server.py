"""The fake game server over its socket, started as the client starts it."""
import json
import os
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import msgpack

import game_world as world

HERE = os.path.dirname(os.path.abspath(__file__))
COMPRESSED = {2, 3, 45}
# Waits against a hang: a loaded machine may be slow, never this slow.
HANG = 120


class Client:
    """A client of the fake server that speaks the frames with its own small codec."""

    def __init__(self, port, name="player", token="token-of-player"):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=HANG)
        self.buffer = b""
        self.passed = []
        self.send(1, ["2.11.1", name, token, {"initial": True}])

    def send(self, message_id, values):
        self.send_raw(message_id, msgpack.packb(values, use_bin_type=True))

    def send_raw(self, message_id, payload, length=None):
        self.socket.sendall(bytes([message_id]) + struct.pack("<I", len(payload) if length is None else length) + payload)

    def receive(self):
        """The next frame as (id, values), or None once the server has closed the connection."""
        got = self.receive_raw()
        if got is None:
            return None
        return got[0], msgpack.unpackb(got[1], raw=False, strict_map_key=False)

    def receive_raw(self):
        """The next frame as (id, inflated payload bytes), or None once the server has closed the connection."""
        while True:
            if len(self.buffer) >= 5:
                length = struct.unpack("<I", self.buffer[1:5])[0]
                if len(self.buffer) >= 5 + length:
                    message_id, payload = self.buffer[0], self.buffer[5:5 + length]
                    self.buffer = self.buffer[5 + length:]
                    if message_id in COMPRESSED:
                        payload = zlib.decompress(payload)
                    return message_id, payload
            data = self.socket.recv(65536)
            if not data:
                return None
            self.buffer += data

    def wait_for(self, wanted, test=lambda values: True):
        """The first frame of that id whose values pass the test, among those passed over before too; fails on
        a closed connection."""
        for i, (message_id, values) in enumerate(self.passed):
            if message_id == wanted and test(values):
                del self.passed[i]
                return values
        deadline = time.monotonic() + HANG
        while time.monotonic() < deadline:
            got = self.receive()
            if got is None:
                raise AssertionError("the connection closed while waiting for %d" % wanted)
            if got[0] == wanted and test(got[1]):
                return got[1]
            self.passed.append(got)
        raise AssertionError("no message %d" % wanted)

    def wait_closed(self):
        while self.receive() is not None:
            pass

    def close(self):
        self.socket.close()


class FakeGameServerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.folder.name, "game-server.log")
        self.server = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_game_server.py"), "--log", self.log],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        self.assertTrue(line.startswith("port "), line)
        self.port = int(line.split()[1])
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        self.server.stderr.close()
        self.folder.cleanup()

    def connect(self, name="player"):
        client = Client(self.port, name)
        self.clients.append(client)
        configure = client.wait_for(2)
        client.wait_for(33, lambda values: values[1] == 333)
        return client, configure

    def test_a_client_is_configured_placed_and_served_the_chunks_it_asks_for(self):
        client, configure = self.connect()
        entity_id, settings, game, zone = configure
        self.assertEqual(entity_id, 1001)
        self.assertEqual(settings["name"], "player")
        self.assertIn("tools/pickaxe", game["items"])
        self.assertEqual((zone["id"], zone["size"], zone["chunk_size"]), ("fake-meadow", [120, 80], [20, 20]))
        column = 25
        surface = zone["surface"][column]
        above, at = (column // 20 + (y // 20) * 6 for y in (surface - 2, surface))
        client.send(16, [sorted({above, at}) + [999, "x"]])
        chunks = client.wait_for(3)
        self.assertEqual([chunk[:4] for chunk in chunks],
                         [[20, (y // 20) * 20, 20, 20] for y in sorted({surface - 2, surface})])
        self.assertEqual(len(chunks[0][4]), 1200)
        # Rows above the surface are air, the surface row is ground or water.
        blocks = {}
        for left, top, width, height, data in chunks:
            for i in range(width * height):
                blocks[(left + i % width, top + i // width)] = data[3 * i:3 * i + 3]
        self.assertEqual(blocks[(column, surface - 2)], [0, 0, 0])
        self.assertNotEqual(blocks[(column, surface)], [0, 0, 0])

    def test_players_look_like_themselves_and_lava_kills_until_a_respawn(self):
        client, configure = self.connect("diver")
        self.assertEqual(configure[1]["appearance"], world.appearance("diver"))
        watcher, _ = self.connect("watcher")
        statuses = client.wait_for(7, lambda values: values[0][0] == 1002)
        self.assertEqual(statuses[0][4], dict(world.appearance("watcher"), **{"!": "a"}))
        zone = world.Zone("fake-meadow", "Fake Meadow", "temperate", 120, 80, 7)
        x, y = next((x, y) for x in range(zone.width) for y in range(zone.height)
                    if zone.cell(x, y)[5] == world.code("liquid/lava"))
        # Feet on the bottom of the lava cell, in wire units: the reported height is a block above the feet.
        client.send(5, [(x + 0.5) * 100, y * 100, 0, 0, 1, 0, 0, -1])
        self.assertEqual(client.wait_for(18, lambda values: values[0] == 0.0), [0.0])
        client.passed.clear()
        client.send(26, [0])
        self.assertEqual(client.wait_for(5), list(zone.spawn))
        self.assertEqual(client.wait_for(18), [world.MAX_HEALTH])

    def test_the_log_holds_every_frame_is_private_and_never_holds_the_token(self):
        client, _ = self.connect()
        client.send(16, [[0]])
        client.wait_for(3)
        client.close()
        self.assertEqual(stat.S_IMODE(os.stat(self.log).st_mode), 0o600)
        with open(self.log) as log:
            text = log.read()
        self.assertNotIn("token-of-player", text)
        lines = [json.loads(line) for line in text.splitlines()]
        self.assertEqual(lines[0], {"id": 1, "payload": ["2.11.1", "player", "<token>", {"initial": True}]})
        self.assertIn({"id": 16, "payload": [[0]]}, lines)
        sent = [line["sent"] for line in lines if "sent" in line]
        self.assertLess(sent.index(2), sent.index(3))

    def test_mining_reaches_the_zone_and_a_refusal_restores_the_block(self):
        miner, zone = self.connect("miner")
        zone = zone[3]
        watcher, _ = self.connect("watcher")
        spawn_x = zone["size"][0] // 2
        ground = zone["surface"][spawn_x]
        miner.send(11, [spawn_x + 1, ground, 2, 3, 0])
        change = watcher.wait_for(9, lambda values: values[0][:2] == [spawn_x + 1, ground])
        self.assertEqual(change, [[spawn_x + 1, ground, 2, 1001, 0, 0]])
        self.assertEqual(miner.wait_for(4, lambda values: list(values[0]) == ["3"]), [{"3": [21, "h", 2]}])
        miner.send(11, [spawn_x + 30, ground, 2, 3, 0])
        restored = miner.wait_for(9, lambda values: values[0][0] == spawn_x + 30)
        self.assertEqual(restored, [[spawn_x + 30, ground, 2, None, 3, 0]])
        self.assertEqual(miner.wait_for(33, lambda values: values[1] == 3), ["That block is out of reach.", 3])
        # The mined block stays mined for later visitors.
        late, _ = self.connect("late")
        late.send(16, [[spawn_x // 20 + ground // 20 * 6]])
        left, top, _, _, data = late.wait_for(3)[0]
        self.assertEqual(data[((ground - top) * 20 + spawn_x + 1 - left) * 3 + 2], 0)

    def test_a_teleport_kicks_for_a_reconnect_and_the_next_sign_in_joins_the_other_zone_and_back(self):
        client, _ = self.connect()
        client.send(23, ["tun"])
        search = client.wait_for(23)
        self.assertEqual([entry[:2] for entry in search[3]], [["fake-tundra", "Fake Tundra"]])
        client.send(24, ["fake-tundra"])
        self.assertEqual(client.wait_for(255), ["Teleporting to Fake Tundra", True])
        client.wait_closed()
        client, configure = self.connect()
        self.assertEqual(configure[3]["name"], "Fake Tundra")
        self.assertEqual(configure[0], 1002)
        client.send(23, ["Popular"])
        self.assertEqual(len(client.wait_for(23)[3]), 2)
        client.send(24, ["Fake Meadow"])
        client.wait_closed()
        _, configure = self.connect()
        self.assertEqual(configure[3]["id"], "fake-meadow")
        self.assertEqual(configure[3]["chunks_explored_count"], 0)

    def test_served_chunks_are_explored_once_and_stay_explored_for_the_player(self):
        client, _ = self.connect()
        client.send(16, [[3, 4]])
        client.send(16, [[4, 5]])
        self.assertEqual([client.wait_for(53) for _ in range(3)], [[[3]], [[4]], [[5]]])
        client.close()
        _, configure = self.connect()
        self.assertEqual(configure[3]["chunks_explored_count"], 3)
        self.assertEqual([i for i, flag in enumerate(configure[3]["chunks_explored"]) if flag], [3, 4, 5])

    def test_two_players_mining_one_block_at_once_get_it_once(self):
        first, configure = self.connect("first")
        second, _ = self.connect("second")
        zone = configure[3]
        x, y = zone["size"][0] // 2 - 1, zone["surface"][zone["size"][0] // 2 - 1]
        for client in (first, second):
            client.send(11, [x, y, 2, 3, 0])
        counts = []
        for client in (first, second):
            reply = client.wait_for(4, lambda values: list(values[0]) == ["3"])
            counts.append(reply[0]["3"][0])
        self.assertEqual(sorted(counts), [20, 21], "one of them picks the earth up, the other keeps its 20")
        self.assertEqual(second.wait_for(9, lambda values: values[0][:2] == [x, y])[0][4], 0)

    def test_a_client_leaving_with_chunks_in_flight_leaves_the_server_serving(self):
        client, configure = self.connect("hasty")
        client.send(16, [list(range(24)) * 8])
        client.close()
        other, _ = self.connect("patient")
        other.send(16, [[5]])
        self.assertEqual(other.wait_for(3)[0][:2], [100, 0])

    def test_malformed_frames_are_dropped_and_the_server_goes_on(self):
        client, _ = self.connect()
        client.send_raw(11, b"\xc1\xc1")
        client.send_raw(12, b"\xdd\xff\xff\xff\xff")
        client.send(11, ["a", None, {}, [], 5])
        client.send(14, [])
        client.send(19, [[1, 2]])
        client.send(5, ["x"] * 8)
        client.send(16, [[1]])
        self.assertEqual(client.wait_for(3)[0][:2], [20, 0], "the connection still answers")
        client.send_raw(16, b"", length=0xFFFFFFFF)
        client.wait_closed()
        self.connect("next")
        self.assertIsNone(self.server.poll())
        self.assertIn("dropped", self.server.stderr.readline())


class HostileFakeGameServerTest(unittest.TestCase):
    def test_the_hostile_switch_sends_every_hostile_frame_after_the_arrival_each_named(self):
        sys.path.insert(0, HERE)
        import hostile_frames
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_game_server.py"), "--hostile"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            port = int(server.stdout.readline().split()[1])
            client = Client(port)
            names, frames, deadline = [], [], time.monotonic() + HANG
            expected = [step[0] for step in hostile_frames.steps(FakeZone(), 0, [])]
            while len(names) < len(expected) and time.monotonic() < deadline:
                message_id, payload = client.receive_raw()
                frames.append((message_id, payload))
                if message_id == 33 and b"hostile frame sent: " in payload:
                    names.append(msgpack.unpackb(payload, raw=False)[0][len("hostile frame sent: "):])
            client.close()
            self.assertEqual(names, expected)
            self.assertIn((6, b"\xdd\xff\xff\xff\xff"), frames, "a raw payload goes out as it stands")
            self.assertIn((7, b"\x91" * 100000 + b"\xc0"), frames)
            configurations = 1 + sum(1 for step in hostile_frames.steps(FakeZone(), 0, []) if step[1] == 2)
            self.assertEqual(sum(1 for message_id, _ in frames if message_id == 2), configurations,
                             "the arrival's configuration and each hostile one")
        finally:
            server.kill()
            server.wait()
            server.stdout.close()


    def test_each_hostile_session_sends_its_frames_then_closes_or_falls_silent(self):
        cases = [("kick-loop", [255], True), ("drop-before-entry", [2], True), ("silence", [2], False)]
        for name, ids, closes in cases:
            with self.subTest(name):
                server = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_game_server.py"), "--hostile", name],
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                try:
                    client = Client(int(server.stdout.readline().split()[1]))
                    got = [client.receive_raw()[0] for _ in ids]
                    if not closes:
                        client.socket.settimeout(2)
                        with self.assertRaises(socket.timeout):
                            client.receive_raw()
                    else:
                        self.assertIsNone(client.receive_raw())
                    client.close()
                    self.assertEqual(got, ids)
                finally:
                    server.kill()
                    server.wait()
                    server.stdout.close()


class FakeZone:
    """Enough of a zone for hostile_frames.steps to list the step names."""
    id, width, height = "fake-meadow", 120, 80

    def chunk(self, index):
        return [0, 0, 20, 20, []]


if __name__ == "__main__":
    unittest.main()
