#!/usr/bin/python3
"""Records what the fake game server sends a client that signs in and asks for every chunk of its zone,
then listens for a few seconds as the scripted players and creatures move about: the session the
zone-frame benchmark replays. One JSON line a frame, {"id": N, "payload": hex of the msgpack payload,
inflated where the wire compresses it}.

    bench/game/zoneframe/record_session.py OUT [SECONDS]"""
import json
import os
import re
import socket
import struct
import subprocess
import sys
import time
import zlib

import msgpack

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SERVER = os.path.join(ROOT, "tests", "servers", "fake_game_server.py")
COMPRESSED = {2, 3, 45}
CONFIGURE, PLAYER_POSITION = 2, 5
REQUEST_CHUNKS = 16


def frames(sock, until):
    buffer = b""
    sock.settimeout(0.2)
    while time.monotonic() < until:
        try:
            data = sock.recv(1 << 16)
        except socket.timeout:
            continue
        if not data:
            return
        buffer += data
        while len(buffer) >= 5:
            length = struct.unpack("<I", buffer[1:5])[0]
            if len(buffer) < 5 + length:
                break
            message_id, payload = buffer[0], buffer[5:5 + length]
            buffer = buffer[5 + length:]
            if message_id in COMPRESSED:
                payload = zlib.decompress(payload)
            yield message_id, payload


def send(sock, message_id, values):
    payload = msgpack.packb(values, use_bin_type=True)
    sock.sendall(bytes([message_id]) + struct.pack("<I", len(payload)) + payload)


def main():
    out_path = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 4.0
    server = subprocess.Popen(["/usr/bin/python3", SERVER, "--until-stdin-closes"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(re.match(r"port (\d+)", server.stdout.readline()).group(1))
        sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        send(sock, 1, ["2.11.1", "bench", "token-of-bench", {"initial": True}])
        recorded = []
        section = {}
        for message_id, payload in frames(sock, time.monotonic() + seconds):
            recorded.append({"id": message_id, "payload": payload.hex()})
            if message_id == CONFIGURE:
                section = msgpack.unpackb(payload, raw=False, strict_map_key=False)[3]
            if message_id == PLAYER_POSITION:
                # Every chunk of the zone: the benchmark's views and their prefetch margins never wait.
                width, height = section["size"]
                chunk_w, chunk_h = section["chunk_size"]
                wanted = list(range((width // chunk_w) * (height // chunk_h)))
                send(sock, REQUEST_CHUNKS, [wanted])
        sock.close()
    finally:
        server.stdin.close()
        server.wait(timeout=60)
    with open(out_path, "w") as out:
        for entry in recorded:
            out.write(json.dumps(entry) + "\n")
    print("%d frames: %s" % (len(recorded), ", ".join(sorted({str(e["id"]) for e in recorded}, key=int))))


if __name__ == "__main__":
    main()
