#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/: a few small valid inputs
of each format and some near misses. Run it again after changing it; the files are kept in git."""

import os
import shutil
import struct
import zlib

import msgpack

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, 'corpus')

PLISTS = [
    b'<?xml version="1.0" encoding="UTF-8"?>\n'
    b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
    b'<plist version="1.0">\n<dict>\n\t<key>name</key>\n\t<string>stone &amp; dirt</string>\n'
    b'\t<key>count</key>\n\t<integer>-12</integer>\n\t<key>scale</key>\n\t<real>2.5e1</real>\n'
    b'\t<key>on</key>\n\t<true/>\n\t<key>off</key>\n\t<false/>\n'
    b'\t<key>list</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<string>x</string>\n'
    b'\t\t<dict><key>k</key><real>1</real></dict>\n\t</array>\n</dict>\n</plist>\n',
    b'<plist version="1.0"><array><string>a</string><array><integer>4294967296</integer></array>'
    b'<dict><key>frame</key><string>{{0,0},{16,16}}</string></dict></array></plist>\n',
    b'<plist><dict><key>frames</key><dict><key>a.png</key><dict><key>rotated</key><false/>'
    b'<key>offset</key><string>{0,0}</string></dict></dict><key>metadata</key><dict>'
    b'<key>format</key><integer>2</integer></dict></dict></plist>',
    b'<plist><dict><key>x</key><string>&#x1F600;&#233;&lt;&gt;&quot;&apos;</string>'
    b'<key>y</key><integer>99999999999999999999999</integer><key>z</key><real>-inf</real></dict></plist>',
    b'<plist><dict><key>unterminated</key><string>text',
    b'<plist><array><dict><key>a</key></array></dict></plist>',
]

XML = [
    b'<?xml version="1.0"?>\n<root a="1" b=\'two\'>\n  <child>text &amp; more</child>\n'
    b'  <empty/>\n  <!-- a comment -->\n  <![CDATA[raw <data>]]>\n  <?pi target?>\n</root>\n',
    b'<a><b><c x="&#65;&#x42;">  spaced   text  </c></b></a>',
    b'<!DOCTYPE note [<!ELEMENT note (#PCDATA)>]><note>n</note>',
    b'<r>&lt;&gt;&quot;&apos;&amp;&#0;&#xD800;&unknown;</r>',
    b'<unclosed attr="x"><inner>',
    b'<a></b>',
]


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(data)


def xml_targets():
    for index, document in enumerate(XML + PLISTS):
        for mode in range(3):
            write('SAXParserFuzz', f'doc{index}-mode{mode}', bytes([mode]) + document)
        write('SAXParserFileFuzz', f'doc{index}', bytes([index % 3]) + document)
    for index, document in enumerate(PLISTS):
        write('DictMakerFuzz', f'plist{index}', document)
        write('DictMakerFileFuzz', f'plist{index}', document)


def frame(message_id, payload):
    return bytes([message_id]) + struct.pack('<I', len(payload)) + payload


# One valid payload per server command, keyed by message id (compressed ones are packed by the caller).
COMMANDS = {
    2: [['stone', 1], {'zone': 'start'}, {'blocks': {}}, {'items': []}],
    3: [[0, 0, 20, 20, [1, 2, 3]], [20, 0, 20, 20, []]],
    4: [{'slots': [1, 2], 'selected': 0}],
    5: [100, -5],
    6: [[1, 10, 20, 0, 1, [1], [2], [3], [4]]],
    7: [[1, [2], ['name'], 3, [{'a': 1}]]],
    8: [[1, {'health': 4.5}]],
    9: [1, 2, 3, [1, 2], [3], []],
    15: [[1, 2, 3, [255, 128]]],
    17: [{'status': 'open', 'players': 3}],
    18: [20],
    20: [[1, 2, [{'sign': 'hello'}]]],
    23: ['zone', 1, 2, [3, 4], 5],
    29: [['first steps', 1]],
    30: [1, 2, 'smoke', None],
    33: ['Welcome', 3],
    35: [['mining', 2]],
    44: [['kills', 2], ['time', 1.5]],
    45: [7, {'title': 'Sign', 'text': 'x'}],
    53: [[1], [2]],
    61: [4],
    255: ['You were kicked', 1],
}
COMPRESSED = {2, 3, 45}


def command_payload(message_id, values):
    packed = msgpack.packb(values, use_bin_type=False)
    return zlib.compress(packed) if message_id in COMPRESSED else packed


def shell_targets():
    values = [
        [1, -1, 127, 128, -33, 65535, 65536, -32769, 2**32, -2**40, 2**64 - 1, 1.5, True, False, None],
        {'a': [1, {'b': 'c' * 40}], 'd': 'e' * 300, 'f': {}},
        [[[[[[[[]]]]]]]],
        ['x' * 70000],
    ]
    for index, value in enumerate(values):
        write('MsgpackReaderFuzz', f'value{index}', msgpack.packb(value, use_bin_type=False))
    write('MsgpackReaderFuzz', 'float32', b'\x92\xca\x3f\xc0\x00\x00\xcb' + struct.pack('>d', -0.25))
    write('MsgpackReaderFuzz', 'bin-refused', b'\x91\xc4\x01x')
    write('MsgpackReaderFuzz', 'truncated-array32', b'\xdd\xff\xff\xff\xff\x01')

    stream = b''
    for message_id, command in COMMANDS.items():
        payload = command_payload(message_id, command)
        write('GameCommandFuzz', f'command{message_id}', bytes([message_id]) + payload)
        stream += frame(message_id, payload)
    write('GameCommandFuzz', 'unknown-id', b'\x0a' + msgpack.packb([1]))
    write('GameCommandFuzz', 'gzip-dialog', b'\x2d' + gzip_bytes(msgpack.packb([1, {'k': 'v'}])))
    write('GameCommandFuzz', 'not-an-array', b'\x12' + msgpack.packb({'a': 1}))
    write('GameCommandFuzz', 'wrong-types', b'\x09' + msgpack.packb(['a', 2, 3, [1], [2], [3]]))

    # Chunking bytes: seed, then the largest chunk as a power of two.
    write('TcpClientFuzz', 'all-commands-bytewise', b'\x01\x00' + stream)
    write('TcpClientFuzz', 'all-commands-chunks', b'\x07\x06' + stream)
    write('TcpClientFuzz', 'all-commands-whole', b'\x03\x13' + stream)
    write('TcpClientFuzz', 'empty-frames', b'\x05\x02' + frame(18, b'') * 20 + frame(1, b''))
    write('TcpClientFuzz', 'length-over-buffer', b'\x02\x04' + b'\x12\xff\xff\xff\x7f' + b'\x90' * 64)


def gzip_bytes(data):
    compressor = zlib.compressobj(6, zlib.DEFLATED, 31)
    return compressor.compress(data) + compressor.flush()


GENERATORS = [xml_targets, shell_targets]

if __name__ == '__main__':
    shutil.rmtree(CORPUS, ignore_errors=True)
    for generate in GENERATORS:
        generate()
