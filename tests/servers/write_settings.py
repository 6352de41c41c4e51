#!/usr/bin/python3
"""Sets string values in the client's settings file (UserDefault.bin), keeping the entries already there,
so that a test or scripts/run can point the client at the fake gateway without the client reading any
argument.

Usage: write_settings.py FILE KEY=VALUE ...

File: a big-endian signed 32-bit entry count, then (key, value) pairs, each string a LEB128 byte length
followed by its bytes."""
import os
import struct
import sys


def leb128(number):
    out = bytearray()
    while True:
        byte = number & 0x7F
        number >>= 7
        if number:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def read_leb128(data, position):
    number = shift = 0
    while True:
        byte = data[position]
        position += 1
        number |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return number, position


def read_entries(path):
    """Later entries for a key replace earlier ones, as in the client."""
    if not os.path.exists(path):
        return {}
    with open(path, "rb") as source:
        data = source.read()
    entries = {}
    position = 4
    for _ in range(struct.unpack(">i", data[:4])[0] if len(data) >= 4 else 0):
        texts = []
        for _ in range(2):
            length, position = read_leb128(data, position)
            texts.append(data[position:position + length])
            position += length
        entries[texts[0]] = texts[1]
    return entries


def main(path, pairs):
    entries = read_entries(path)
    for pair in pairs:
        key, value = pair.split("=", 1)
        entries[key.encode()] = value.encode()
    data = struct.pack(">i", len(entries))
    for key, value in entries.items():
        for text in (key, value):
            data += leb128(len(text)) + text
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, 0o600)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
