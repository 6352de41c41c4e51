#!/usr/bin/python3
"""A fake game server on 127.0.0.1 built on python3-msgpack, so it shares no code with the client's codec.
Prints "port N" once it listens. For every client it waits for the first message (1: version, name, token,
options), answers with a configuration command holding the fixture game section of tests/fixtures/game
and a small zone section, then plays the scripted commands of the scenario file, and answers every chunk
request (16: [[chunk index, ...]]) with the blocks of those chunks. Every frame received is appended to the --log file (mode 0600) as one JSON line {"id", "payload"}, the first
message's session token as "<token>".

Frames: a message id byte, the payload length as four little-endian bytes, a msgpack array payload
(zlib for the configuration, block and dialog commands).

Scenario file: a JSON list of steps, each {"id": N, "payload": [...]} with optional "compressed" (by default
true for the commands the client expects compressed: 2, 3 and 45) and "delay": seconds before it, or
{"close": true} to drop the connection. JSON null is msgpack nil. tests/servers/scenarios/every-command.json
sends every server command once.

Usage: fake_game_server.py [--port N] [--scenario FILE] [--log FILE] [--until-stdin-closes]"""
import argparse
import json
import os
import socket
import struct
import sys
import threading
import time
import zlib

import msgpack

import private_log

HELLO, CONFIGURE, BLOCKS, REQUEST_CHUNKS, NOTIFICATION, DIALOG = 1, 2, 3, 16, 33, 45
COMPRESSED = {CONFIGURE, BLOCKS, DIALOG}
ENTER_ZONE = 333
CHUNK = 20
CHUNKS_ACROSS = 2
ZONE = {"id": "fake-meadow", "name": "Fake Meadow", "biome": "temperate", "size": [2 * CHUNK, 2 * CHUNK],
        "chunk_size": [CHUNK, CHUNK], "seed": 7, "surface": [CHUNK // 2] * (2 * CHUNK)}
# The fixture game section the client's tests load as well.
GAME_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "game", "game.json")
with open(GAME_FIXTURE) as fixture:
    GAME = json.load(fixture)
BASE_EARTH, FRONT_EARTH = 2, 3
DEFAULT_SCENARIO = [{"id": NOTIFICATION, "payload": [ZONE["name"], ENTER_ZONE]}]


def frame(message_id, values, compressed=False):
    payload = msgpack.packb(values, use_bin_type=True)
    if compressed:
        payload = zlib.compress(payload)
    return bytes([message_id]) + struct.pack("<I", len(payload)) + payload


def printable(value):
    if isinstance(value, bytes):
        return value.hex()
    if isinstance(value, (list, tuple)):
        return [printable(v) for v in value]
    if isinstance(value, dict):
        return {str(printable(k)): printable(v) for k, v in value.items()}
    return value


def chunk_blocks(index):
    """One Blocks element for a chunk index: three numbers per block (base, back, front), the fixture's
    earth below the surface and air above; None for an index outside the zone."""
    if not isinstance(index, int) or index < 0 or index // CHUNKS_ACROSS >= ZONE["size"][1] // CHUNK:
        return None
    chunk_x, chunk_y = index % CHUNKS_ACROSS, index // CHUNKS_ACROSS
    data = []
    for y in range(CHUNK):
        for _ in range(CHUNK):
            ground = chunk_y * CHUNK + y >= CHUNK // 2
            data += [BASE_EARTH if ground else 0, 0, FRONT_EARTH if ground else 0]
    return [chunk_x * CHUNK, chunk_y * CHUNK, CHUNK, CHUNK, data]


class Session(threading.Thread):
    def __init__(self, connection, server):
        super().__init__(daemon=True)
        self.connection = connection
        self.server = server
        # The scenario and the chunk answers write from two threads; a frame goes out whole.
        self.send_lock = threading.Lock()

    def send(self, data):
        with self.send_lock:
            self.connection.sendall(data)

    def receive_exact(self, count):
        data = b""
        while len(data) < count:
            part = self.connection.recv(count - len(data))
            if not part:
                raise EOFError
            data += part
        return data

    def receive(self):
        header = self.receive_exact(5)
        length = struct.unpack("<I", header[1:])[0]
        payload = self.receive_exact(length)
        values = msgpack.unpackb(payload, raw=False, strict_map_key=False)
        self.server.record(header[0], values)
        return header[0], values

    def run(self):
        try:
            while True:
                message_id, values = self.receive()
                if message_id == HELLO:
                    self.greet(values)
                    threading.Thread(target=self.drain, daemon=True).start()
                    self.play()
                    return
        except (EOFError, OSError, ValueError):
            pass
        finally:
            self.connection.close()

    def drain(self):
        """Reads what the client sends from now on and answers its chunk requests with their blocks."""
        try:
            while True:
                message_id, values = self.receive()
                if message_id == REQUEST_CHUNKS and values and isinstance(values[0], list):
                    self.send_chunks(values[0])
        except (EOFError, OSError, ValueError):
            pass

    def send_chunks(self, indexes):
        chunks = [chunk for chunk in (chunk_blocks(index) for index in indexes) if chunk is not None]
        if chunks:
            self.send(frame(BLOCKS, chunks, compressed=True))

    def greet(self, hello):
        entity_id = 1000 + self.server.sessions
        settings = {"id": entity_id, "name": hello[1] if len(hello) > 1 else "", "admin": False}
        self.send(frame(CONFIGURE, [entity_id, settings, GAME, ZONE], compressed=True))

    def play(self):
        for step in self.server.scenario:
            time.sleep(float(step.get("delay", 0)))
            if step.get("close"):
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            message_id = int(step["id"])
            self.send(frame(message_id, step["payload"], bool(step.get("compressed", message_id in COMPRESSED))))
        # Stay connected until the client leaves.
        while self.connection.fileno() >= 0:
            time.sleep(0.2)


class Server:
    def __init__(self, port, scenario, log_path):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(4)
        self.scenario = scenario
        self.log_path = log_path
        self.lock = threading.Lock()
        self.sessions = 0

    def record(self, message_id, values):
        if not self.log_path:
            return
        values = printable(values)
        if message_id == HELLO and isinstance(values, list) and len(values) > 2:
            values[2] = private_log.TOKEN
        with self.lock:
            private_log.append_line(self.log_path, json.dumps({"id": message_id, "payload": values}))

    def serve(self):
        while True:
            connection, _ = self.listener.accept()
            self.sessions += 1
            Session(connection, self).start()


def exit_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--scenario")
    parser.add_argument("--log")
    parser.add_argument("--until-stdin-closes", action="store_true")
    arguments = parser.parse_args()
    scenario = DEFAULT_SCENARIO
    if arguments.scenario:
        with open(arguments.scenario) as source:
            scenario = json.load(source)
    server = Server(arguments.port, scenario, arguments.log)
    print("port %d" % server.listener.getsockname()[1], flush=True)
    if arguments.until_stdin_closes:
        threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    try:
        server.serve()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
