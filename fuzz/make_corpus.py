#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/: a few small valid inputs
of each format and some near misses. Run it again after changing it; the files are kept in git."""

import json
import os
import shutil
import struct
import subprocess
import tempfile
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
    write('GatewayReplyFuzz', 'news', b'{"posts":[{"title":"T","content":"C","published_at":"2026-01-01"}]}')
    write('GatewayReplyFuzz', 'news-wrong-kinds', b'{"posts":[{"title":5},"x",[]]}')
    write('GatewayReplyFuzz', 'release-bom', b'\xef\xbb\xbf{"tag_name":"v0.4.2"}')
    write('GatewayReplyFuzz', 'sign-in', b'{"server":"[::1]:5000","name":"a","auth_token":"t"}')
    write('GatewayReplyFuzz', 'address', b'127.0.0.1:65535')
    write('GatewayReplyFuzz', 'address-bracket-open', b'[::1:5000')
    write('TcpClientFuzz', 'length-over-buffer', b'\x02\x04' + b'\x12\xff\xff\xff\x7f' + b'\x90' * 64)


def gzip_bytes(data):
    compressor = zlib.compressobj(6, zlib.DEFLATED, 31)
    return compressor.compress(data) + compressor.flush()


def settings_file(entries):
    def string(text):
        data = text.encode()
        length = len(data)
        prefix = b''
        while length >= 0x80:
            prefix += bytes([length & 0x7f | 0x80])
            length >>= 7
        return prefix + bytes([length]) + data
    return struct.pack('>i', len(entries)) + b''.join(string(k) + string(v) for k, v in entries)


def base_targets():
    plain = bytes(range(256)) * 4
    zlib_data = zlib.compress(plain)
    write('ZipUtilsFuzz', 'zlib-grow', b'\x00' + zlib_data)
    write('ZipUtilsFuzz', 'gzip-trailer-hint', b'\x80' + gzip_bytes(plain))
    write('ZipUtilsFuzz', 'zlib-limited', b'\x01' + zlib.compress(b'a' * 5000))
    write('ZipUtilsFuzz', 'into-buffer', b'\x0e' + zlib_data)
    write('ZipUtilsFuzz', 'truncated', b'\x00' + zlib_data[:len(zlib_data) // 2])
    ccz_body = zlib.compress(plain)
    write('ZipUtilsFuzz', 'ccz-plain', b'\x03' + b'CCZ!' + struct.pack('>HHII', 0, 2, 0, len(plain)) + ccz_body)
    # Protected with a key other than the target's: unscrambles to garbage, which must fail cleanly.
    write('ZipUtilsFuzz', 'ccz-protected', b'\x03' + b'CCZp' + struct.pack('>HHII', 0, 0, 0, len(plain)) + ccz_body)
    write('ZipUtilsFuzz', 'ccz-over-limit', b'\x03' + b'CCZ!' + struct.pack('>HHII', 0, 2, 0, 0x10000001) + ccz_body)

    write('Base64Fuzz', 'plain', b'SGVsbG8sIHdvcmxkIQ==')
    write('Base64Fuzz', 'spaced', b'SGVs\nbG8s IHdv\tcmxk\r\nIQ')
    write('Base64Fuzz', 'short', b'QQ')
    write('Base64Fuzz', 'stops', b'QUJD*REVG')

    texts = ['plain ascii', 'caf\u00e9 \u65e5\u672c \U0001F600', '\u0000\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010ffff']
    for index, text in enumerate(texts):
        write('UtfFuzz', f'utf8-{index}', b'\x04' + text.encode('utf-8'))
        write('UtfFuzz', f'utf16-{index}', b'\x05' + text.encode('utf-16-le'))
        write('UtfFuzz', f'utf32-{index}', b'\x0c' + text.encode('utf-32-le'))
    write('UtfFuzz', 'ill-formed', b'\x01' + b'\xc0\xaf\xe0\x80\xbf\xf0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82')
    write('UtfFuzz', 'lone-surrogates', b'\x07' + b'\x00\xd8\x41\x00\x00\xdc\x00\xd8')

    write('UserDefaultFuzz', 'settings', b'\x00' + settings_file([('a', 'x'), ('b', '12'), ('c', '2.5'), ('d', 'true')]))
    write('UserDefaultFuzz', 'later-wins', b'\x02' + settings_file([('a', 'x'), ('a', 'y' * 200), ('', 'empty key')]))
    write('UserDefaultFuzz', 'encrypted', b'\x01' + settings_file([('k', 'v'), ('token', 'z' * 40)]))
    write('UserDefaultFuzz', 'damaged', b'\x00' + settings_file([('a', 'x'), ('b', 'y')])[:-3])
    write('UserDefaultFuzz', 'negative-count', b'\x00' + b'\xff\xff\xff\xff\x01a\x01b')
    write('UserDefaultFuzz', 'big-length', b'\x00' + b'\x00\x00\x00\x01\xff\xff\xff\xff\x0f')
    write('UserDefaultFuzz', 'empty', b'\x00')


def tga(image_type, width, height, depth, pixels, descriptor=0, id_field=b''):
    header = struct.pack('<BBBHHBHHHHBB', len(id_field), 0, image_type, 0, 0, 0, 0, 0, width, height, depth, descriptor)
    return header + id_field + pixels


def rle(pixels, depth):
    size = depth // 8
    out = b''
    for start in range(0, len(pixels), size * 4):
        run = pixels[start:start + size * 4]
        if start // (size * 4) % 2:
            out += bytes([0x80 | 3]) + run[:size]
        else:
            out += bytes([len(run) // size - 1]) + run
    return out


def gradient_tga(width, height):
    pixels = b''.join(bytes([x * 255 // width, y * 255 // height, (x * y) & 0xff, 255 - x * 8 % 256])
                      for y in range(height) for x in range(width))
    return tga(2, width, height, 32, pixels, 0x28)


def astcenc_blocks(image, footprint, quality):
    """Real blocks of an image compressed by astcenc (the .astc file without its 16-byte header)."""
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, 'in.tga')
        target = os.path.join(scratch, 'out.astc')
        with open(source, 'wb') as out:
            out.write(image)
        subprocess.run(['astcenc', '-cl', source, target, footprint, quality, '-silent'], check=True)
        with open(target, 'rb') as compressed:
            return compressed.read()[16:]


def texture_header(width, height, selector):
    return struct.pack('<HHB', width - 1, height - 1, selector)


def renderer_targets():
    pixels24 = bytes((i * 7) & 0xff for i in range(8 * 4 * 3))
    pixels32 = bytes((i * 5) & 0xff for i in range(8 * 4 * 4))
    write('TgaReaderFuzz', 'rgb24', tga(2, 8, 4, 24, pixels24))
    write('TgaReaderFuzz', 'rgba32-top', tga(2, 8, 4, 32, pixels32, 0x28, b'id'))
    write('TgaReaderFuzz', 'rgb16', tga(2, 8, 4, 16, pixels32[:64]))
    write('TgaReaderFuzz', 'grey8', tga(3, 8, 4, 8, pixels32[:32]))
    write('TgaReaderFuzz', 'rle24', tga(10, 8, 4, 24, rle(pixels24, 24)))
    write('TgaReaderFuzz', 'rle32', tga(10, 8, 4, 32, rle(pixels32, 32), 0x20))
    write('TgaReaderFuzz', 'truncated', tga(2, 8, 4, 24, pixels24[:40]))
    write('TgaReaderFuzz', 'colour-mapped', tga(1, 8, 4, 8, pixels32[:32]))

    blocks = bytes((i * 37 + 11) & 0xff for i in range(16 * 16))
    for name, selectors in [('S3tcDecoderFuzz', range(4)), ('AtitcDecoderFuzz', range(4))]:
        for selector in selectors:
            write(name, f'kind{selector}-16x16', texture_header(16, 16, selector | 0x20) + blocks)
            write(name, f'kind{selector}-5x3', texture_header(5, 3, selector | 0x40) + blocks[:32])
    for selector in range(4):
        write('PvrtcDecoderFuzz', f'mode{selector}-16x16', texture_header(16, 16, selector | 0x60) + blocks)
        write('PvrtcDecoderFuzz', f'mode{selector}-8x32', texture_header(8, 32, selector | 2) + blocks)
    write('PvrtcDecoderFuzz', 'not-power-of-two', texture_header(12, 7, 0) + blocks[:64])

    for footprint in range(16):
        write('AstcDecoderFuzz', f'footprint{footprint}', texture_header(24, 20, footprint) + blocks)
    for name, quality in [('4x4', '-fast'), ('5x4', '-medium'), ('6x6', '-fast'), ('8x8', '-thorough')]:
        index = ['4x4', '5x4', '5x5', '6x5', '6x6', '8x5', '8x6', '8x8'].index(name)
        for width, height, source in [(24, 20, gradient_tga(24, 20)), (13, 7, gradient_tga(13, 7))]:
            write('AstcDecoderFuzz', f'astcenc-{name}-{width}x{height}', texture_header(width, height, index) + astcenc_blocks(source, name, quality))
    for name, quality in [('4x4', '-fast'), ('6x6', '-medium'), ('8x8', '-thorough'), ('12x12', '-fast')]:
        index = ['4x4', '5x4', '5x5', '6x5', '6x6', '8x5', '8x6', '8x8', '10x5', '10x6', '10x8', '10x10', '12x10', '12x12'].index(name)
        write('AstcBlockDecoderFuzz', f'astcenc-{name}', bytes([index]) + astcenc_blocks(gradient_tga(24, 24), name, quality))
    write('AstcDecoderFuzz', 'short-input', texture_header(64, 64, 0x10) + blocks[:48])
    constant = b'\xfc\xfd\xff\xff\xff\xff\xff\xff' + b'\x00\x80\xff\xff\x00\x00\xff\xff'
    write('AstcDecoderFuzz', 'void-extent', texture_header(8, 8, 0x20) + constant * 4)

    for name, version, fmt, blocks_per in [('etc1', b'10', 0, 8), ('etc2-rgb', b'20', 1, 8), ('etc2-rgba', b'20', 3, 16)]:
        for width, height in [(8, 8), (5, 3)]:
            padded_w, padded_h = (width + 3) // 4 * 4, (height + 3) // 4 * 4
            header = b'PKM ' + version + struct.pack('>HHHHH', fmt, padded_w, padded_h, width, height)
            level = blocks[:(padded_w // 4) * (padded_h // 4) * blocks_per]
            write('EtcDecoderFuzz', f'{name}-{width}x{height}', header + level)
    write('EtcDecoderFuzz', 'bad-magic', b'PKM 30' + b'\x00' * 10 + blocks[:32])


def sound(encoding, extension, rate=8000, channels=1, seconds='0.05'):
    """A short tone made by sox (and oggenc or lame for the compressed forms)."""
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, 'tone.wav')
        subprocess.run(['sox', '-q', '-R', '-n', '-r', str(rate), '-c', str(channels), *encoding, '-t', 'wav', wav,
                        'synth', seconds, 'sine', '440'], check=True)
        target = os.path.join(scratch, 'tone.' + extension)
        if extension == 'ogg':
            subprocess.run(['oggenc', '-Q', '-s', '1', '-q', '0', '-o', target, wav], check=True)
        elif extension == 'mp3':
            subprocess.run(['lame', '--quiet', '-b', '32', wav, target], check=True)
        else:
            target = wav
        with open(target, 'rb') as out:
            return out.read()


SIGNED16 = ['-e', 'signed-integer', '-b', '16']


def audio_targets():
    # The first byte picks the extension by its remainder by 3: .wav, .ogg, .mp3.
    wavs = {
        'pcm8': ['-e', 'unsigned-integer', '-b', '8'],
        'pcm16-stereo': ['-e', 'signed-integer', '-b', '16'],
        'pcm24': ['-e', 'signed-integer', '-b', '24'],
        'float32': ['-e', 'floating-point', '-b', '32'],
        'mulaw': ['-e', 'u-law'],
        'alaw': ['-e', 'a-law'],
        'ima-adpcm': ['-e', 'ima-adpcm'],
        'ms-adpcm': ['-e', 'ms-adpcm'],
    }
    for name, encoding in wavs.items():
        write('AudioDecoderFuzz', f'wav-{name}', bytes([0x60]) + sound(encoding, 'wav', channels=2 if 'stereo' in name else 1))
    write('AudioDecoderFuzz', 'ogg-mono', bytes([0x40]) + sound(SIGNED16, 'ogg', rate=22050, seconds='0.2'))
    write('AudioDecoderFuzz', 'mp3-mono', bytes([0x20]) + sound(SIGNED16, 'mp3', rate=22050, seconds='0.2'))


def network_targets():
    urls = [b'http://127.0.0.1:5001/sessions', b'HTTPS://User:Pw@Example.COM:8443/a/b?x=1#top',
            b'https://[::1]:443/p', b'localhost:5001/path', b'http://host:65536/', b'http://ho[st/',
            b'1http://bad/', b'wss://h', b'ftp://h:0/f', b'//h/p?q#f', b'http://h/a?q=1\r\nX-Injected: yes',
            b'../../x/./y?z', b'?only-query', b'//other:81/p', b'file:///etc/passwd', b'mailto:a@h']
    for index, url in enumerate(urls):
        write('UriFuzz', f'url{index}', url)

    cookie_file = (b'# Netscape HTTP Cookie File\n\n'
                   b'www.example.com\tTRUE\t/\tFALSE\t9223372036854775807\tid\t42\n'
                   b'.example.com\tTRUE\t/api\tTRUE\t2114380800\ta\tb\n'
                   b'bad\tMAYBE\t/\tFALSE\tsoon\tx\ty\n')
    write('HttpCookieFuzz', 'file', b'\x00' + cookie_file)
    write('HttpCookieFuzz', 'set-cookies', b'\x01' + b'\n'.join([
        b'id=42; Path=/api; Secure',
        b'a=b=c; domain=.example.com; expires=Thu, 01 Jan 2037 00:00:00 GMT',
        b'dash=1; Expires=Fri, 02-Jan-2037 00:00:00 GMT',
        b'x=1; Domain=evil.example',
        b'x=1; Domain=.com',
        b'x=1; Domain=0.0.1',
        b'x=a\tb; Path=/p\rq',
        b'  flag;  SECURE=no']))

    responses = [
        b'HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Dup: a\r\nx-dup: b\r\n\r\nok',
        b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nHello, \r\n5\r\nworld\r\n0\r\n\r\n',
        b'HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody until the end',
        b'HTTP/1.1 302 Found\r\nLocation: https://gateway.example/other\r\nContent-Length: 0\r\n\r\n',
        b'HTTP/1.1 307 Temporary\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n',
        b'HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n',
        b'HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort',
        b'NOT HTTP\r\n\r\n',
        b'HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n'
        b'HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok',
        b'HTTP/1.1 301 Moved\r\nLocation: ../up/./x?q#f\r\nContent-Length: 0\r\n\r\n',
        b'HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n',
    ]
    for index, response in enumerate(responses):
        write('HttpResponseFuzz', f'response{index}-chunks', b'\x07\x04' + response)
        write('HttpResponseFuzz', f'response{index}-whole', b'\x03\x13' + response)




def image_targets():
    """The image loader's corpus is the renderer tests' image corpus, each file once for a GPU that
    takes no compressed format and once for one that takes them all."""
    script = os.path.join(HERE, '..', 'tests', 'engine', 'renderer', 'fixtures', 'make_image_fixtures.py')
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(['python3', script, scratch], check=True)
        for name in sorted(os.listdir(scratch)):
            if name.endswith(('.raw', '.payload', '.pam', '.rgba')) or name in ('stamp', 'pvrtc4-256.pvr'):
                continue
            with open(os.path.join(scratch, name), 'rb') as f:
                data = f.read()
            write('ImageFuzz', f'{name}-software', bytes([6]) + data)
            write('ImageFuzz', f'{name}-gpu', bytes([7]) + data)


def spine_targets():
    # The runtime's hand-written test fixtures, small variants and near misses.
    fixtures = os.path.join(HERE, '..', 'tests', 'extensions', 'spine', 'fixtures')
    with open(os.path.join(fixtures, 'human.json'), 'rb') as f:
        write('SkeletonJsonFuzz', 'human', f.read())
    with open(os.path.join(fixtures, 'characters.atlas'), 'rb') as f:
        write('AtlasFuzz', 'characters', f.read())
    write('SkeletonJsonFuzz', 'weighted-mesh',
          b'{"bones":[{"name":"root"},{"name":"a","parent":"root","x":3,"inherit":"noScale"}],'
          b'"slots":[{"name":"s","bone":"a","attachment":"m"},{"name":"c","bone":"root","attachment":"c"}],'
          b'"skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","path":"mesh-skin",'
          b'"uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[1,0,0,0,1,2,0,1,0,0.5,1,0,1,0.5,1,1,0,1,1]},'
          b'"l":{"type":"linkedmesh","path":"mesh-skin","parent":"m"}},'
          b'"c":{"c":{"type":"clipping","end":"s","vertexCount":3,"vertices":[0,0,5,0,0,5]}}}}],'
          b'"animations":{"a":{"bones":{"a":{"rotate":[{"value":10,"curve":[0.1,0,0.2,5]},{"time":0.5}]}},'
          b'"slots":{"s":{"attachment":[{"name":"l"},{"time":1,"name":null}]}}}}}')
    write('SkeletonJsonFuzz', 'bad-parent', b'{"bones":[{"name":"a","parent":"a"}]}')
    write('SkeletonJsonFuzz', 'truncated', b'{"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"ro')
    write('AtlasFuzz', 'older-keys',
          b'page.png\nsize: 100,50\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n'
          b'arm\n  rotate: true\n  xy: 2, 4\n  size: 10, 20\n  orig: 12, 22\n  offset: 1, 1\n  index: -1\n')
    write('AtlasFuzz', 'bad-rotation', b'p.png\nsize: 4, 4\nr\n  bounds: 0, 0, 2, 2\n  rotate: 45\n')


def fnt_text(pages=('page.png',), glyphs=((65, 1, 2, 10, 12, -1, 3, 11, 0), (86, 12, 2, 9, 12, 0, -2, 10, 0)),
             kernings=((65, 86, -2),), size=32, tail=b''):
    out = b'info face="Sample" size=%d bold=0 italic=0 padding=0,0,0,0 spacing=1,1\n' % size
    out += b'common lineHeight=40 base=30 scaleW=256 scaleH=256 pages=%d packed=0\n' % len(pages)
    for index, page in enumerate(pages):
        out += b'page id=%d file="%s"\n' % (index, page.encode())
    out += b'chars count=%d\n' % len(glyphs)
    for g in glyphs:
        out += (b'char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=%d chnl=15\n' % g)
    out += b'kernings count=%d\n' % len(kernings)
    for k in kernings:
        out += b'kerning first=%d second=%d amount=%d\n' % k
    return out + tail


def fnt_binary(pages=('page.png',), glyphs=((65, 1, 2, 10, 12, -1, 3, 11, 0), (86, 12, 2, 9, 12, 0, -2, 10, 0)),
               kernings=((65, 86, -2),), size=32, version=3):
    def block(kind, data):
        return struct.pack('<BI', kind, len(data)) + data
    out = b'BMF' + bytes([version])
    out += block(1, struct.pack('<hBBHB4B2BB', size, 0, 0, 100, 1, 0, 0, 0, 0, 1, 1, 0) + b'Sample\0')
    out += block(2, struct.pack('<HHHHHB4B', 40, 30, 256, 256, len(pages), 0, 0, 0, 0, 0))
    out += block(3, b''.join(page.encode() + b'\0' for page in pages))
    out += block(4, b''.join(struct.pack('<IHHHHhhhBB', *g, 15) for g in glyphs))
    out += block(5, b''.join(struct.pack('<IIh', *k) for k in kernings))
    return out


def font_targets():
    write('BMFontConfigurationFuzz', 'text', fnt_text())
    write('BMFontConfigurationFuzz', 'text-no-final-feed', fnt_text(tail=b'char id=90 x=1 y=1 width=2 height=2'))
    write('BMFontConfigurationFuzz', 'text-two-pages', fnt_text(pages=('a.png', 'b.png'),
          glyphs=((65, 1, 2, 10, 12, -1, 3, 11, 0), (66, 0, 0, 8, 8, 0, 0, 9, 1))))
    write('BMFontConfigurationFuzz', 'text-long-line', fnt_text(tail=b'char id=1 ' + b' ' * 600 + b'\n'))
    write('BMFontConfigurationFuzz', 'text-crlf', fnt_text().replace(b'\n', b'\r\n'))
    write('BMFontConfigurationFuzz', 'binary', fnt_binary())
    write('BMFontConfigurationFuzz', 'binary-negative-size', fnt_binary(size=-32, version=2))
    write('BMFontConfigurationFuzz', 'binary-two-pages', fnt_binary(pages=('a.png', 'b.png')))
    write('BMFontConfigurationFuzz', 'binary-cut', fnt_binary()[:-3])
    write('BMFontConfigurationFuzz', 'binary-huge-block', fnt_binary() + b'\x04\xff\xff\xff\x7f')
    write('BMFontConfigurationFuzz', 'zero-first-byte', b'\0info face="x"\n')
    freetype_targets()


def sfnt(tables):
    """A TrueType file of the given tables (tag -> bytes), directory sorted, offsets 4-aligned."""
    tags = sorted(tables)
    offset = 12 + 16 * len(tags)
    directory, body = b'', b''
    for tag in tags:
        data = tables[tag]
        checksum = sum(struct.unpack('>%dI' % ((len(data) + 3) // 4), data + b'\0' * (-len(data) % 4))) & 0xFFFFFFFF
        directory += struct.pack('>4sIII', tag.encode(), checksum, offset + len(body), len(data))
        body += data + b'\0' * (-len(data) % 4)
    return struct.pack('>IHHHH', 0x00010000, len(tags), 64, 2, len(tags) * 16 - 64) + directory + body


def tiny_truetype():
    """Two glyphs on a 1000-unit em, 'H' a box and 'g' a box below the baseline, with a kerning-free
    format 4 character map: the least a face needs to load and render."""
    def box(x0, y0, x1, y1):
        points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
        data = struct.pack('>hhhhh', 1, x0, y0, x1, y1) + struct.pack('>HH', 3, 0) + bytes([1] * 4)
        previous = (0, 0)
        xs, ys = b'', b''
        for x, y in points:
            xs += struct.pack('>h', x - previous[0])
            ys += struct.pack('>h', y - previous[1])
            previous = (x, y)
        return data + xs + ys
    glyphs = [b'', box(100, 0, 600, 700), box(100, -200, 500, 400)]
    glyf, loca = b'', [0]
    for glyph in glyphs:
        glyf += glyph + b'\0' * (len(glyph) % 2)
        loca.append(len(glyf))
    segments = [(ord('H'), ord('H'), 1 - ord('H')), (ord('g'), ord('g'), 2 - ord('g')), (0xFFFF, 0xFFFF, 1)]
    count = len(segments)
    subtable = struct.pack('>HHHHHHH', 4, 16 + 8 * count, 0, 2 * count, 2, 1, 2 * count - 2)
    subtable += b''.join(struct.pack('>H', end) for _, end, _ in segments) + b'\0\0'
    subtable += b''.join(struct.pack('>H', start) for start, _, _ in segments)
    subtable += b''.join(struct.pack('>h', delta if delta < 0x8000 else delta - 0x10000) for _, _, delta in segments)
    subtable += b'\0\0' * count
    cmap = struct.pack('>HHHHI', 0, 1, 3, 1, 12) + subtable
    head = struct.pack('>IIIIHHqqhhhhHHhhh', 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                       0, -200, 700, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack('>IhhhHhhhhhhhhhhhH', 0x00010000, 800, -200, 0, 700, 0, 0, 700, 1, 0, 0, 0, 0, 0, 0, 0, 3)
    maxp = struct.pack('>IHHHHHHHHHHHHHH', 0x00010000, 3, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack('>HhHhHh', 500, 0, 700, 100, 600, 100)
    return sfnt({'cmap': cmap, 'glyf': glyf, 'head': head, 'hhea': hhea, 'hmtx': hmtx,
                 'loca': struct.pack('>%dH' % len(loca), *(offset // 2 for offset in loca)), 'maxp': maxp,
                 'name': struct.pack('>HHH', 0, 0, 6), 'post': struct.pack('>IIhhIIIII', 0x00030000, 0, 0, 0, 0, 0, 0, 0, 0)})


def freetype_targets():
    """Selector byte, then the face: bits 0-5 the size less 4, bit 6 a distance field, bit 7 an outline."""
    target = 'FontFreeTypeFuzz'
    face = tiny_truetype()
    write(target, 'truetype-20', bytes([16]) + face)
    write(target, 'truetype-distance-field-28', bytes([0x40 | 24]) + face)
    write(target, 'truetype-outline-12', bytes([0x80 | 8]) + face)
    # xfonts-base's smallest strike, kept compressed as it ships (FreeType reads gzip-wrapped PCF).
    with open('/usr/share/fonts/X11/misc/4x6.pcf.gz', 'rb') as pcf:
        strike = pcf.read()
    # A bitmap-only face takes only its own strike's size: 4 x 6 is asked for at 6 pixels.
    write(target, 'pcf-mono-strike-6', bytes([2]) + strike)
    write(target, 'pcf-mono-strike-wrong-size', bytes([20]) + strike)


def sheet_plist(frames, metadata):
    import plistlib
    return plistlib.dumps({'frames': frames, 'metadata': metadata}, fmt=plistlib.FMT_XML)


def sheet_targets():
    target = 'PlistSpriteSheetLoaderFuzz'
    write(target, 'format0', sheet_plist({'a.png': {'x': 1, 'y': 2, 'width': 3, 'height': 4, 'offsetX': 0,
                                                    'offsetY': 0, 'originalWidth': 3, 'originalHeight': 4}},
                                         {'format': 0}))
    write(target, 'format2', sheet_plist({'b.png': {'frame': '{{2,4},{30,40}}', 'offset': '{1,-2}',
                                                    'rotated': True, 'sourceSize': '{34,46}'}},
                                         {'format': 2, 'pixelFormat': 'RGBA4444'}))
    polygon = {'textureRect': '{{10,12},{10,10}}', 'spriteSize': '{10,10}', 'spriteOffset': '{0,0}',
               'spriteSourceSize': '{10,10}', 'textureRotated': False, 'aliases': ['x', 'y', 'x'],
               'vertices': '0 0 10 0 10 10', 'verticesUV': '10 12 20 12 20 22', 'triangles': '0 1 2',
               'anchor': '{0.5,0.5}'}
    write(target, 'format3-polygon', sheet_plist({'c.png': polygon}, {'format': 3, 'size': '{64,64}'}))
    write(target, 'format3-index-beyond', sheet_plist({'d.png': dict(polygon, triangles='0 1 7')},
                                                      {'format': 3, 'size': '{64,64}'}))
    write(target, 'format3-no-size', sheet_plist({'e.png': polygon}, {'format': 3}))
    write(target, 'format-unknown', sheet_plist({'f.png': {'frame': '{{0,0},{1,1}}'}}, {'format': 7}))


def gui_targets():
    target = 'MultiLabelFuzz'
    write(target, 'codes', b'\x01a :heart: a :crown::x: a')
    write(target, 'icons-off', b'\x00:heart:')
    write(target, 'line-break', b'\x01one:\n:heart:')
    write(target, 'colons', b'\x01' + b':' * 64)
    write(target, 'utf8', b'\x01\xc3\xa9:up:\xe2\x80\xa8:down:\xff')


def console_targets():
    target = 'ConsoleUploadFuzz'
    write(target, 'plain', b'notes.txt aGVsbG8sIHdvcmxk\n')
    write(target, 'partial-group', b'cut.bin QUJDRE')
    write(target, 'padded', b'pad.bin QQ==QUI=\nnext line')
    write(target, 'refused-name', b'../evil QUJD\n')
    write(target, 'settings-name', b'UserDefault.bin QUJD\n')
    write(target, 'long-name', b'n' * 600 + b' QUJD\n')
    write(target, 'no-data', b'empty.bin')


def world_targets():
    # The game section arrives packed; JSON cannot carry what msgpack can (NaN, infinities, 64-bit integers).
    target = 'GameConfigFuzz'
    pack = lambda value: msgpack.packb(value, use_bin_type=False)
    fixture = os.path.join(HERE, '..', 'tests', 'fixtures', 'game', 'game.json')
    with open(fixture, 'rb') as source:
        write(target, 'fixture-section', pack(json.load(source)))
    write(target, 'empty', pack({}))
    write(target, 'wrong-kinds', pack({'items': [1], 'emitters': {'e': 5}, 'entities': 'x', 'decay': {'single': [3],
                                       'materials': {'m': [['a'], 7]}}, 'shapes': {'s': [[[1]], 5]}, 'inventory': [1, {}]}))
    write(target, 'derived-items', pack({'items': {'a': {'code': 65534, 'change': [{'inherit': True}, {}, 5],
                                         'use': {'change': {'name': 'a'}}}, 'b': {'code': 65534}}}))
    write(target, 'emitter-cycle', pack({'emitters': {'a': {'collision emitter': 'b'}, 'b': {'collision emitter': 'a'},
                                         'c': {'collision emitter': 'c', 'sprites': 'x', 'color base': [1, 2, 3, 300]}}}))
    write(target, 'huge-counts', pack({'items': {'s': {'sprite': ['s', 4294967295, 4294967295], 'mask': ['m', -1],
                                       'sprite_continuity': 'c', 'sprite_continuity_animation': ['a', 100000],
                                       'background': ['b', 1e300]}}, 'connectors': {'0': [['x', 1, True, False]],
                                       '16': [[None]]}, 'biomes': {'plain': {'items': {'s': 't'}}}}))
    write(target, 'entities', pack({'entities': {'e': {'code': '7', 'size': [2.5], 'spine_offset': [], 'animations':
                                    [{'name': 'idle'}, {'name': 'idle'}, 3], 'sound': 7, 'death sound': [[1]]}}}))
    nan, inf = float('nan'), float('inf')
    write(target, 'not-finite', pack({'items': {'s': {'code': nan, 'width': inf, 'height': -inf, 'light': nan,
                                      'sprite': ['s', nan, inf], 'background': ['b', -inf]}},
                                      'entities': {'e': {'code': inf, 'size': [nan, inf], 'spine_offset': [-inf, nan]}},
                                      'emitters': {'m': {'code': nan, 'color base': [nan, inf, -inf, 1]}}}))
    write(target, 'wide-integers', pack({'items': {'s': {'code': 2**63 - 1, 'width': -2**63, 'height': 2**64 - 1,
                                         'sprite': ['s', 2**40, -2**40]}},
                                         'entities': {'e': {'code': 2**64 - 1, 'size': [2**33, -2**33]}},
                                         'emitters': {'m': {'code': -2**63, 'count': 2**62}}}))

    target = 'EntityDetailsFuzz'
    pack = lambda value: msgpack.packb(value, use_bin_type=False)
    write(target, 'empty', pack({}))
    write(target, 'base-keys', pack({'n': 'Ann', 'e*': 'ff8000', 'xs': True, '*': False, 'C': [2, 'x', 99, 1]}))
    write(target, 'appearance', pack({'h*': '402010', 'h': 1, 't': 2, 'c*': 'd0a080', 'b': 3, 'to': 4,
                                      'to*': '00ffff', 'lo': 0, 'fg': 70000, 'u': -1}))
    write(target, 'slot-switches', pack({'sl': {'0': 0, '1': 1, '2': 0, '-1': 0, 'x': 1, '99999999999999999999': 0}}))
    write(target, 'wrong-kinds', pack({'n': [1], 'e*': 5, 'xs': 'yes', 'C': 'x', 'sl': [1], 'h': 'x', 't': None}))


def interface_targets():
    target = 'ZoneInterfaceConfigFuzz'
    fixture = os.path.join(HERE, '..', 'tests', 'fixtures', 'game', 'game.json')
    with open(fixture, 'rb') as source:
        write(target, 'fixture-section', source.read())
    write(target, 'bands', b'{"biomes":{"b":{"map":{"ground":[["ff0000",0.5],["00ff00",0.25],["zz0000",1],[],'
                           b'["0000ff"],[5,0.1],["abcdef","x"]]}}}}')
    write(target, 'groups', b'{"zone search v2":["Popular",{"A":["x",{"B":["y",null,7]}]},{"C":[]},{},{"D":5},'
                            b'null,"Search",3]}')
    deep = b'["leaf"]'
    for _ in range(30):
        deep = b'[{"F":' + deep + b'}]'
    write(target, 'deep-groups', b'{"zone search v2":' + deep + b'}')
    write(target, 'wide-groups', b'{"zone search v2":[' + b','.join(b'"g%d"' % i for i in range(200)) + b']}')


def blocks_element(x, y, w, h, words):
    return [x, y, w, h, words]


def zone_targets():
    target = 'BlockPayloadFuzz'
    earth = [2, 0, 3]
    water = [2 | (190 << 8) | (3 << 16), 0, 0]
    write(target, 'one-cell', msgpack.packb([blocks_element(5, 5, 1, 1, earth)]))
    write(target, 'chunk', msgpack.packb([blocks_element(0, 0, 32, 32, (earth + water) * 512)]))
    write(target, 'placed-front', msgpack.packb([blocks_element(31, 0, 2, 1, [0, 0, 3 | 0x100000] * 2)]))
    write(target, 'edge-of-zone', msgpack.packb([blocks_element(254, 127, 4, 2, earth * 8)]))
    write(target, 'too-few-words', msgpack.packb([blocks_element(0, 0, 2, 2, earth)]))
    write(target, 'wider-than-a-chunk', msgpack.packb([blocks_element(0, 0, 33, 1, earth * 33)]))
    write(target, 'negative-size', msgpack.packb([blocks_element(0, 0, -1, 1, earth)]))
    write(target, 'huge-coordinates', msgpack.packb([blocks_element(2**40, -2**40, 1, 1, earth)]))
    write(target, 'wrong-kinds', msgpack.packb([['a', 0, 1, 1, earth], [0, 0, 1, 1, 'x'], 7]))


COMMAND_FAMILIES = {
    'SessionCommandsFuzz': {2, 17, 23, 33, 45, 53, 61, 255},
    'BlockCommandsFuzz': {3, 9, 15, 20},
    'EntityCommandsFuzz': {4, 5, 6, 7, 8, 18, 29, 30, 35, 44},
}


def command_family_targets():
    """Every command of the fake server's every-command scenario, plus edges, as id byte and plain payload."""
    scenario = os.path.join(HERE, '..', 'tests', 'servers', 'scenarios', 'every-command.json')
    with open(scenario) as source:
        steps = [step for step in json.load(source) if 'id' in step]
    edges = [
        (2, [17, {'admin': True}, {}, {'size': [2**31, 2], 'chunk_size': [0, 0]}]),
        (3, [[0, 0, 32, 32, [2, 0, 3] * 1024], [0, 0, 2**40, 1, []], [-1, -1, 1, 1, [0, 0, 0]]]),
        (9, [[5, 6, 200, None, 131, 9], [5, 6, -1, None, None, 4], [2**40, 6, 1, None, 65536 + 131, 2**40]]),
        (15, [[2**31 - 1, 0, 0, [1] * 64], [-2**31, 0, 0, [1] * 64]]),
        (20, [[3, 4, {'i': -1}], [3, 4, {'i': 'x'}], [70000, -3, {'i': 131}]]),
        (23, ['q', 0, 0, [['a', 'b', 1, 1, [], 0, 1, 'c', None, 'p', 0, None], 5, ['short']], 0]),
        (30, [0, 0, 'bomb', 2**62]),
        (30, [0, 0, 'emote', {'not': 'text'}]),
        (4, [{'2': 'x', '-5': [1, 'i', 0], '99999999999999999999': [1, 'i', 0], '131': [1, '', 2**40]}]),
        (6, [[1, 1e300, -1e300, 0, 0, 2**40, None, None, -2**31]]),
        (7, [[1, 0, None, 1, None], [1, 0, None, 1, {'x': 1}], [1, 0, 'n', 0, {'!': 'v'}], [2, 1, 'n', 9, None]]),
        (8, [[2**31, {}], [-1, {'a': [1]}]]),
        (53, [[-1], [2**40], [3]]),
    ]
    for index, step in enumerate(steps):
        edges.append((int(step['id']), step['payload']))
    fixture = os.path.join(HERE, '..', 'tests', 'fixtures', 'game', 'game.json')
    with open(fixture) as source:
        game = json.load(source)
    zone = {'id': 'fuzz-zone', 'size': [256, 128], 'chunk_size': [32, 32]}
    edges.append((2, [17, {'admin': False}, game, zone]))
    edges.append((2, [17, {}, {'items': {'s': {'code': float('nan'), 'width': 2**63 - 1}}}, zone]))
    for message_id, payload in edges:
        for target, family in COMMAND_FAMILIES.items():
            if message_id in family:
                name = f'command{message_id}-{zlib.crc32(json.dumps(payload).encode()):08x}'
                write(target, name, bytes([message_id]) + msgpack.packb(payload, use_bin_type=False))


def http_reply(body, status=b'200 OK', headers=b''):
    return (b'HTTP/1.1 ' + status + b'\r\nContent-Type: application/json\r\n' + headers +
            b'Content-Length: ' + str(len(body)).encode() + b'\r\n\r\n' + body)


def sign_in_targets():
    target = 'SignInReplyFuzz'
    write(target, 'signed-in', http_reply(b'{"server":"127.0.0.1:5000","name":"ann","auth_token":"t0k3n"}'))
    write(target, 'signed-in-bracketed', http_reply(b'{"server":"[::1]:5000","name":"b","auth_token":"x","extra":[1]}'))
    write(target, 'error-text', http_reply(b'{"error":"Wrong name or password"}'))
    write(target, 'error-not-text', http_reply(b'{"error":{"code":3}}'))
    write(target, 'lacks-token', http_reply(b'{"server":"127.0.0.1:5000","name":"ann"}'))
    write(target, 'bad-address', http_reply(b'{"server":"[::1:5000","name":"ann","auth_token":"t"}'))
    write(target, 'wrong-kinds', http_reply(b'{"server":5000,"name":["a"],"auth_token":null}'))
    write(target, 'not-an-object', http_reply(b'["server"]'))
    write(target, 'not-json', http_reply(b'<html>maintenance</html>'))
    write(target, 'empty-body', http_reply(b''))
    write(target, 'bom', http_reply(b'\xef\xbb\xbf{"server":"h:1","name":"n","auth_token":"t"}'))
    write(target, 'server-error', http_reply(b'{"error":"x"}', b'500 Internal Server Error'))
    write(target, 'chunked', b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n'
                             b'10\r\n{"server":"h:1",\r\n1c\r\n"name":"n","auth_token":"t"}\r\n0\r\n\r\n')
    write(target, 'to-end-of-stream', b'HTTP/1.0 200 OK\r\n\r\n{"server":"h:1","name":"n","auth_token":"t"}')
    write(target, 'no-status', b'{"server":"h:1"}')


def nine_patch(width, height, alpha):
    """Raw RGBA pixels: alpha(x, y) gives each pixel's alpha."""
    pixels = b''.join(bytes([255, 255, 255, alpha(x, y)]) for y in range(height) for x in range(width))
    return bytes([width - 1, height - 1]) + pixels


def nine_patch_targets():
    target = 'NinePatchImageParserFuzz'
    region = lambda x, y, w, h: struct.pack('<ffff', x, y, w, h)
    border = lambda x, y: 255 if (y == 0 and 3 <= x < 7) or (x == 0 and 2 <= y < 5) else 0
    write(target, 'whole', b'\x00' + region(0, 0, 10, 10) + nine_patch(10, 10, border))
    write(target, 'rotated', b'\x01' + region(0, 0, 20, 10) + nine_patch(20, 10, lambda x, y: 255 if y == 0 and 5 <= x < 15
                                                                         or x == 19 and 2 <= y < 8 else 0))
    write(target, 'open-run', b'\x00' + region(2, 2, 8, 8) + nine_patch(10, 10, lambda x, y: 255))
    write(target, 'beyond-image', b'\x01' + region(-5, 3, 1e9, -1e9) + nine_patch(4, 4, border))
    write(target, 'not-finite', b'\x00' + region(float('nan'), float('inf'), float('-inf'), float('nan')) +
          nine_patch(4, 4, border))
    write(target, 'short-pixels', b'\x00' + region(0, 0, 64, 64) + bytes([63, 63]) + b'\xff' * 40)
    # Image files as the texture cache decodes them: the image loader's PNG seeds, without its selector byte.
    images = os.path.join(CORPUS, 'ImageFuzz')
    for name in sorted(os.listdir(images)):
        if name.endswith('-software') and '.png' in name:
            with open(os.path.join(images, name), 'rb') as source:
                write(target, 'file-' + name[:-len('-software')], b'\x02' + region(0, 0, 4, 4) + source.read()[1:])


def char_map_plist(entries):
    body = b''.join(b'<key>' + key + b'</key>' + value for key, value in entries)
    return b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>' + body + b'</dict></plist>\n'


def char_map_targets():
    target = 'FontCharMapFuzz'
    integer = lambda value: b'<integer>' + str(value).encode() + b'</integer>'
    text = lambda value: b'<string>' + value + b'</string>'
    grid = lambda image, w, h, first: char_map_plist([(b'textureFilename', text(image)), (b'itemWidth', integer(w)),
                                                      (b'itemHeight', integer(h)), (b'firstChar', integer(first))])
    write(target, 'digits', grid(b'guiv2.png', 12, 32, 46))
    write(target, 'ascii', grid(b'title.png', 84, 100, 32))
    write(target, 'tiny-cells', grid(b'title.png', 1, 1, 0))
    write(target, 'narrow-cells', grid(b'guiv2.png', 3, 1, 0))
    write(target, 'zero-cell', grid(b'guiv2.png', 0, 10, 0))
    write(target, 'negative-cell', grid(b'guiv2.png', -4, 10, 0))
    write(target, 'top-code', grid(b'guiv2.png', 64, 64, 2**31 - 1))
    write(target, 'missing-image', grid(b'none.png', 8, 8, 32))
    write(target, 'outside-folder', grid(b'../../etc/hostname', 8, 8, 32))
    write(target, 'texts-for-numbers', char_map_plist([(b'textureFilename', text(b'guiv2.png')), (b'itemWidth', text(b'12abc')),
                                                       (b'itemHeight', b'<real>1e30</real>'), (b'firstChar', b'<true/>')]))
    write(target, 'no-keys', char_map_plist([]))


def data_protection_targets():
    target = 'DataProtectionFuzz'
    key = bytes(range(32))
    write(target, 'plain', b'\x00' + b'a-plain-token')
    write(target, 'plain-under-key', b'\x20' + key + b'token')
    write(target, 'sealed-short', b'\x20' + key + b'dp1:AAAA')
    write(target, 'sealed-bad-base64', b'\x20' + key + b'dp1:!!!!====')
    write(target, 'sealed-wrong-key', b'\x20' + key + b'dp1:' + __import__('base64').b64encode(bytes(12) + b'secret' + bytes(16)))
    write(target, 'damaged-key-file', b'\x05' + key[:5] + b'dp1:' + __import__('base64').b64encode(bytes(40)))
    write(target, 'prefix-only', b'\x00dp1:')
    write(target, 'empty', b'\x00')


def console_argument_targets():
    target = 'ConsoleArgumentsFuzz'
    write(target, 'resolution', b'\x00' + b'1280 720 2')
    write(target, 'resolution-short', b'\x00' + b'1280')
    write(target, 'resolution-huge', b'\x00' + b'1e39 -1e39 99999999999')
    write(target, 'tap', b'\x01' + b'tap 10 20')
    write(target, 'tap-not-numbers', b'\x01' + b'tap 1e5x nan')
    write(target, 'tap-spaces', b'\x01' + b'tap  10 20')
    write(target, 'swipe', b'\x02' + b'swipe 0 0 100 50')
    write(target, 'swipe-far', b'\x02' + b'swipe -3e38 0 3e38 1')
    write(target, 'swipe-inf', b'\x02' + b'swipe inf 0 1 1')
    write(target, 'debug-on', b'\x03' + b'on')
    write(target, 'split-by-space', bytes([4 | (ord(' ') << 3) & 0xff]) + b'a  b c ')
    write(target, 'numbers', bytes([4 | (ord(' ') << 3) & 0xff]) + b'1.5 -2e3 0x10 .5 1e ')


GENERATORS = [xml_targets, shell_targets, base_targets, renderer_targets, audio_targets, network_targets, image_targets, spine_targets, font_targets, sheet_targets, gui_targets, console_targets, world_targets, interface_targets, zone_targets,
              command_family_targets, sign_in_targets, nine_patch_targets, char_map_targets, data_protection_targets,
              console_argument_targets]

if __name__ == '__main__':
    shutil.rmtree(CORPUS, ignore_errors=True)
    for generate in GENERATORS:
        generate()
