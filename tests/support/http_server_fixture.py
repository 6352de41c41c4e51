#!/usr/bin/env python3
"""Loopback HTTP/1.1 server for the HTTP client tests, written on raw sockets so that every byte on the
wire is the test's own. Listens on 127.0.0.1 on a free port (printed first as "port N"), over TLS when a
certificate and key are given. The path chooses the answer (see answer()); stdin takes "release N" (lets N
held requests answer), "held N" (waits until N wait) and "silent N" and "closed N" (wait until N silent
requests have arrived, and until the client has closed N of them), "reply PATH STATUS [HEX]" (scripts the
answer to PATH) and "last" (the hex of the last scripted request's method, path and body), answering each
with one line."""

import socket
import socketserver
import ssl
import sys
import threading
import urllib.parse

# Waits for the client guard against a hang only; a loaded machine may take long.
HANG_TIMEOUT = 120
held_lock = threading.Condition()
held_count = 0
releases = 0
silent_open = 0
silent_closed = 0
scripted = {}
last_scripted = ''


def read_request(connection):
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = connection.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b'\r\n\r\n')
    length = 0
    for line in head.split(b'\r\n')[1:]:
        name, _, value = line.partition(b':')
        if name.strip().lower() == b'content-length':
            length = int(value.strip())
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b'\r\n\r\n' + body


def respond(status, body=b'', headers=()):
    lines = ['HTTP/1.1 ' + status] + list(headers) + ['Content-Length: %d' % len(body), '', '']
    return '\r\n'.join(lines).encode() + body


def hold():
    global held_count, releases
    with held_lock:
        held_count += 1
        held_lock.notify_all()
        held_lock.wait_for(lambda: releases > 0)
        releases -= 1
        held_count -= 1


def wait_for_close(connection):
    try:
        while connection.recv(65536):
            pass
    except OSError:
        pass


def answer(connection, raw):
    target = raw.split(b' ')[1].decode()
    parts = urllib.parse.urlsplit(target)
    path = parts.path
    query = urllib.parse.parse_qs(parts.query)
    if path in scripted:
        global last_scripted
        head, _, body = raw.partition(b'\r\n\r\n')
        with held_lock:
            last_scripted = '%s %s %s' % (raw.split(b' ')[0].decode(), path, body.hex())
        status, reply = scripted[path]
        connection.sendall(respond(status, reply))
    elif path == '/echo':
        connection.sendall(respond('200 OK', raw))
    elif path == '/chunked':
        connection.sendall(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n'
                           b'7\r\nHello, \r\n8\r\nchunked \r\n5\r\nworld\r\n0\r\n\r\n')
    elif path == '/continue':
        connection.sendall(b'HTTP/1.1 100 Continue\r\n\r\n')
        connection.sendall(b'HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n')
        connection.sendall(respond('200 OK', b'final'))
    elif path == '/eof':
        connection.sendall(b'HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody until the end')
    elif path.startswith('/redirect/'):
        code = path.split('/')[2]
        connection.sendall(respond(code + ' Moved', b'', ['Location: ' + query['to'][0]]))
    elif path == '/no-location':
        connection.sendall(respond('302 Found'))
    elif path == '/hold':
        hold()
        connection.sendall(respond('200 OK', b'released'))
    elif path == '/silent':
        global silent_open, silent_closed
        with held_lock:
            silent_open += 1
            held_lock.notify_all()
        wait_for_close(connection)
        with held_lock:
            silent_closed += 1
            held_lock.notify_all()
    elif path == '/garbage':
        connection.sendall(b'NOT HTTP AT ALL\r\n\r\n')
    elif path == '/truncated':
        connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b')
    elif path == '/headers':
        connection.sendall(respond('200 OK', b'', ['X-Big: ' + 'h' * int(query['bytes'][0])]))
    elif path == '/body':
        connection.sendall(respond('200 OK', b'b' * int(query['bytes'][0])))
    elif path == '/announce':
        connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: %s\r\n\r\n' % query['bytes'][0].encode())
    elif path == '/repeated':
        connection.sendall(b'HTTP/1.1 201 Created\r\nX-Dup: first\r\nLOCATION: /x\r\nX-Dup: second\r\n'
                           b'Set-Cookie: session=abc; Path=/\r\nContent-Length: 2\r\n\r\nok')
    else:
        connection.sendall(respond('404 Not Found', b'no such path'))


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            raw = read_request(self.request)
            if raw is not None:
                answer(self.request, raw)
        except (OSError, ssl.SSLError):
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context):
        super().__init__(('127.0.0.1', 0), Handler)
        self.context = context

    def get_request(self):
        connection, address = super().get_request()
        if self.context is None:
            return connection, address
        try:
            return self.context.wrap_socket(connection, server_side=True), address
        except (OSError, ssl.SSLError):
            connection.close()
            raise


def control():
    global releases
    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == 'quit':
            break
        if words[0] == 'release':
            with held_lock:
                releases += int(words[1])
                held_lock.notify_all()
            print('ok', flush=True)
        elif words[0] == 'silent':
            with held_lock:
                held_lock.wait_for(lambda: silent_open >= int(words[1]), timeout=HANG_TIMEOUT)
                print(silent_open, flush=True)
        elif words[0] == 'closed':
            with held_lock:
                held_lock.wait_for(lambda: silent_closed >= int(words[1]), timeout=HANG_TIMEOUT)
                print(silent_closed, flush=True)
        elif words[0] == 'held':
            with held_lock:
                held_lock.wait_for(lambda: held_count >= int(words[1]), timeout=HANG_TIMEOUT)
                print(held_count, flush=True)
        elif words[0] == 'reply':
            scripted[words[1]] = (words[2] + ' Scripted', bytes.fromhex(words[3]) if len(words) > 3 else b'')
            print('ok', flush=True)
        elif words[0] == 'last':
            with held_lock:
                print(last_scripted or 'none', flush=True)
        else:
            print('unknown', flush=True)


def main():
    context = None
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    server = Server(context)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print('port', server.server_address[1], flush=True)
    control()


if __name__ == '__main__':
    main()
