#!/usr/bin/env python3
"""Start-up time of the client against the fake servers: from starting the program to its title
screen, and from the sign-in request (Play clicked there, as the stored user) to entering the
zone, the world sheets loaded in between. Prints one RESULT line per run and the medians.

    bench/game/shell/startup.py [BUILD_DIR] [RUNS]

Runs under the current display or an Xvfb of scripts/with-display; xdotool clicks Play.
The moments are the client's own log lines: "[MainMenu] Play menu" for the title, "[GameManager]
Entering game" for the zone."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SERVERS = os.path.join(ROOT, "tests", "servers")
TITLE = "[MainMenu] Play menu"
ZONE = "[GameManager] Entering game"
SENT = "[HttpFetcher] Sending POST request"
LOGGED_OUT = "[MainMenu] Play menu: no stored user"
# Window points of the play menu's Play with a stored user (Log out sits 80 points below it).
PLAY = (1235, 530)


def start_server(args, out_path):
    out = open(out_path, "w")
    process = subprocess.Popen(["/usr/bin/python3"] + args, stdout=out, stderr=subprocess.STDOUT)
    for _ in range(200):
        with open(out_path) as f:
            match = re.search(r"^port (\d+)", f.read(), re.M)
        if match:
            return process, int(match.group(1))
        time.sleep(0.05)
    raise RuntimeError(f"{out_path}: the server did not start")


def wait_for(log_path, text, limit=120.0, poke=None):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        with open(log_path, errors="replace") as f:
            log = f.read()
        if text in log:
            return time.monotonic()
        if poke and LOGGED_OUT in log:
            raise RuntimeError(f"a click at {PLAY} logged out instead of playing; see {log_path}")
        if poke:
            poke()
        time.sleep(0.005)
    raise RuntimeError(f"no '{text}' within {limit} s; see {log_path}")


def one_run(build, home):
    game, game_port = start_server([os.path.join(SERVERS, "fake_game_server.py"), "--log",
                                    os.path.join(home, "game.log")], os.path.join(home, "game.out"))
    gateway, gateway_port = start_server([os.path.join(SERVERS, "fake_gateway.py"), "--game-server",
                                          f"127.0.0.1:{game_port}", "--log", os.path.join(home, "gateway.log")],
                                         os.path.join(home, "gateway.out"))
    client = None
    try:
        settings = os.path.join(home, "data", "kelvor", "UserDefault.bin")
        subprocess.run(["/usr/bin/python3", os.path.join(SERVERS, "write_settings.py"), settings,
                        f"gatewayServer=http://127.0.0.1:{gateway_port}", "currentUser.username=player",
                        "currentUser.token=token-of-player"], check=True)
        log_path = os.path.join(home, "client.log")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   ALSOFT_DRIVERS=os.environ.get("ALSOFT_DRIVERS", "null"))
        with open(log_path, "w") as log:
            started = time.monotonic()
            client = subprocess.Popen([os.path.join(build, "kelvor")], cwd=build, env=env, stdout=log,
                                      stderr=subprocess.STDOUT)
        title = wait_for(log_path, TITLE)
        last_press = [0.0]

        def click():
            if time.monotonic() - last_press[0] < 0.5:
                return
            last_press[0] = time.monotonic()
            subprocess.run(["/bin/sh", "-c", f"w=$(xdotool search --pid {client.pid} | head -1); "
                            f"[ -n \"$w\" ] && xdotool mousemove --sync --window \"$w\" {PLAY[0]} {PLAY[1]} click 1"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sent = wait_for(log_path, SENT, poke=click)
        zone = wait_for(log_path, ZONE)
        return title - started, zone - sent
    finally:
        for process in (client, gateway, game):
            if process:
                process.kill()
                process.wait()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not shutil.which("xdotool"):
        sys.exit("startup.py needs xdotool")
    titles, zones = [], []
    for run in range(runs):
        home = tempfile.mkdtemp(prefix="kelvor-startup-")
        try:
            title, zone = one_run(build, home)
        finally:
            shutil.rmtree(home, ignore_errors=True)
        titles.append(title)
        zones.append(zone)
        load = open("/proc/loadavg").read().split()[0]
        print(f"RESULT run={run + 1} start_to_title_s={title:.3f} signin_to_zone_s={zone:.3f} load={load}", flush=True)
    print(f"median start_to_title_s={statistics.median(titles):.3f} signin_to_zone_s={statistics.median(zones):.3f}")


if __name__ == "__main__":
    main()
