#!/usr/bin/env python3
"""Loopback game server for the TCP client tests, built on python3-msgpack so that it shares no code with
the client's codec. It listens on 127.0.0.1 on a free port (printed first as "port N"), accepts one client
and follows one command per line on stdin, answering each with one line on stdout."""

import json
import socket
import struct
import sys
import time
import zlib

import msgpack


def frame(message_id, payload):
    return bytes([message_id]) + struct.pack('<I', len(payload)) + payload


def exact_payload(size):
    """A dialog payload [1, {"k": "x..."}] of exactly size bytes (size well above 64 KiB)."""
    payload = msgpack.packb([1, {'k': 'x' * (size - 10)}])
    assert len(payload) == size
    return payload


class Server:
    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(('127.0.0.1', 0))
        self.listener.listen(1)
        self.listener.settimeout(120)
        self.connection = None
        self.rest = b''

    def client(self):
        if self.connection is None:
            self.connection, _ = self.listener.accept()
            self.connection.settimeout(120)
        return self.connection

    def receive_exact(self, count):
        data = b''
        while len(data) < count:
            chunk = self.client().recv(count - len(data))
            if not chunk:
                raise EOFError('client closed')
            data += chunk
        return data

    def run(self, words):
        command = words[0]
        if command == 'expect-hello':
            header = self.receive_exact(5)
            length = struct.unpack('<I', header[1:])[0]
            received = header + self.receive_exact(length)
            initial = len(words) < 4 or words[3] != 'later'
            expected = frame(1, msgpack.packb(['2.11.1', words[1], words[2], {'initial': initial}]))
            return 'ok' if received == expected else 'mismatch ' + received.hex()
        if command == 'frame':
            self.client().sendall(frame(int(words[1]), msgpack.packb(json.loads(words[2]))))
        elif command == 'pair':
            payload = msgpack.packb(json.loads(words[2]))
            self.client().sendall(frame(int(words[1]), payload) * 2)
        elif command == 'split':
            whole = frame(int(words[1]), msgpack.packb(json.loads(words[2])))
            cut = int(words[3])
            self.client().sendall(whole[:cut])
            self.rest = whole[cut:]
        elif command == 'rest':
            self.client().sendall(self.rest)
        elif command == 'numbered':
            for number in range(int(words[2])):
                self.client().sendall(frame(int(words[1]), msgpack.packb([number])))
                time.sleep(0.001)
        elif command == 'zframe':
            payload = exact_payload(int(words[2]))
            self.client().sendall(frame(int(words[1]), zlib.compress(payload)))
        elif command == 'largest':
            # The largest frame the client takes, between two small ones, in one write.
            largest = frame(10, b'\0' * (524288 - 5))
            self.client().sendall(frame(18, msgpack.packb([1])) + largest + frame(18, msgpack.packb([2])))
        elif command == 'header':
            self.client().sendall(frame(18, b'')[:1] + struct.pack('<I', int(words[1])))
        elif command == 'close':
            self.client().close()
            self.connection = None
        elif command == 'wait-closed':
            while self.client().recv(65536):
                pass
            return 'closed'
        else:
            return 'unknown ' + command
        return 'ok'


def main():
    server = Server()
    print('port', server.listener.getsockname()[1], flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == 'quit':
            break
        try:
            reply = server.run(words)
        except Exception as error:  # the test reads the failure from the reply
            reply = 'error ' + repr(error)
        print(reply, flush=True)


if __name__ == '__main__':
    main()
