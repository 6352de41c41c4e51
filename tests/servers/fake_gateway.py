#!/usr/bin/python3
"""A fake gateway for the client on 127.0.0.1: sign-in with a password or a session token, registration,
password reset and news, from a small user table. Prints "port N" once it listens. Every request is
appended to the --log file (mode 0600) as one JSON line {"method", "path", "body"} with the body as sent,
except that a session token reads "<token>". With --hostile every reply is a JSON array nested 200,000 deep.

Usage: fake_gateway.py --game-server HOST:PORT [--port N] [--users FILE] [--log FILE] [--hostile]
                       [--until-stdin-closes]"""
import argparse
import json
import os
import secrets
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import private_log

DEFAULT_USERS = {"player": {"password": "secret", "token": "token-of-player", "email": "player@example.invalid"}}
NESTED_DEPTH = 200000
NEWS = [{"title": "Welcome", "content": "A fake gateway is answering.", "published_at": "2026-12-26T00:00:00Z"}]


class Gateway:
    def __init__(self, users, game_server, log_path):
        self.users = users
        self.game_server = game_server
        self.log_path = log_path
        self.lock = threading.Lock()
        self.reset_tokens = {}

    def record(self, method, path, body):
        if not self.log_path:
            return
        body_text = private_log.body_without_token(body.decode("utf-8", "replace"))
        with self.lock:
            private_log.append_line(self.log_path, json.dumps({"method": method, "path": path, "body": body_text}))

    def session(self, name):
        return {"server": self.game_server, "name": name, "auth_token": self.users[name]["token"]}

    def answer(self, method, path, body):
        """(status, reply object)."""
        if method == "GET" and path == "/clients":
            return 200, {"posts": NEWS}
        if method != "POST":
            return 404, {"error": "Not found"}
        try:
            request = json.loads(body)
        except ValueError:
            return 400, {"error": "Bad request"}
        if not isinstance(request, dict):
            return 400, {"error": "Bad request"}
        with self.lock:
            return self.post(path, request)

    def post(self, path, request):
        name = request.get("name", "")
        if path == "/sessions":
            user = self.users.get(name)
            if user and (request.get("password") == user.get("password") or request.get("token") == user["token"]):
                return 200, self.session(name)
            return 200, {"error": "Invalid name or password"}
        if path == "/players":
            if not name or name in self.users:
                return 200, {"error": "That name is taken"}
            self.users[name] = {"password": None, "token": secrets.token_hex(16), "email": None}
            return 200, self.session(name)
        if path == "/passwords/request":
            email = request.get("email", "")
            self.reset_tokens[email] = "reset-" + email
            return 200, {}
        if path == "/passwords/reset":
            email = request.get("email", "")
            if self.reset_tokens.get(email) != request.get("token"):
                return 200, {"error": "Invalid reset token"}
            for user in self.users.values():
                if user.get("email") == email:
                    user["password"] = request.get("password")
            return 200, {}
        return 404, {"error": "Not found"}


def handler_for(gateway, hostile):
    class Handler(BaseHTTPRequestHandler):
        def reply(self, method):
            length = int(self.headers.get("Content-Length", 0) or 0)
            body = self.rfile.read(length) if length else b""
            gateway.record(method, self.path, body)
            status, reply = gateway.answer(method, self.path, body)
            data = json.dumps(reply).encode()
            if hostile:
                status, data = 200, b"[" * NESTED_DEPTH + b"]" * NESTED_DEPTH
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.reply("GET")

        def do_POST(self):
            self.reply("POST")

        def log_message(self, *args):
            pass

    return Handler


def exit_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game-server", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--users")
    parser.add_argument("--log")
    parser.add_argument("--hostile", action="store_true")
    parser.add_argument("--until-stdin-closes", action="store_true")
    arguments = parser.parse_args()
    users = DEFAULT_USERS
    if arguments.users:
        with open(arguments.users) as source:
            users = json.load(source)
    server = ThreadingHTTPServer(("127.0.0.1", arguments.port), handler_for(Gateway(users, arguments.game_server,
                                                                                    arguments.log),
                                                                            arguments.hostile))
    print("port %d" % server.server_address[1], flush=True)
    if arguments.until_stdin_closes:
        threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
