"""The fake servers' logs of what clients send: readable by the user alone, with session tokens left out."""
import json
import os

TOKEN = "<token>"


def append_line(path, line):
    descriptor = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    # A log left by an older run may still be readable by others.
    os.fchmod(descriptor, 0o600)
    with os.fdopen(descriptor, "a") as log:
        log.write(line + "\n")


def body_without_token(text):
    """A JSON body as sent, with the value of its "token" member replaced by TOKEN."""
    try:
        request = json.loads(text)
    except ValueError:
        return text
    if not isinstance(request, dict) or not isinstance(request.get("token"), str):
        return text
    encoded = json.dumps(request["token"], ensure_ascii=False)
    if text.count(encoded) == 1:
        return text.replace(encoded, json.dumps(TOKEN))
    # Written differently from how this module writes it: keep the members, lose the exact spelling.
    request["token"] = TOKEN
    return json.dumps(request, ensure_ascii=False, separators=(",", ":"))
