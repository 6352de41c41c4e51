#!/usr/bin/python3
"""Plays the real client against the fake gateway and game server on an X server of its own, driving it with
xdotool as a player would, and keeps a screenshot of every step in the artefact folder, checked for what the
step must show. Exits 0 when every step passed, 1 otherwise, naming the failed checks.

Steps: the title screen; signing in through the login form; the zone arriving (ground drawn at the bottom,
the sky's colour across the top, the status block and the hotbar of the heads-up display, no missing
frame, sheet or command error in the client's log); walking right for 2 s (the position messages move right,
the outline of the player's body, shown with '.', stands in the centre of the view); a jump (the positions rise and land); a respawn with F4
(message 26 and the server's placement); mining the ground block beside the player with the pickaxe (message
11 for that cell, its pixels change) and placing earth back there (message 12, the pixels come back); K for
the crafting window, where clicking the lit workbench crafts it (message 19 and the server's inventory
update); the inventory window opening and closing with I, the map window with M; the lever used twice (the
server's lever and the one drawn agree: on, then off); free movement ('[') down into a cave, whose backdrop
stays nearly still behind the open cells while the blocks move, and the map opened there (its markers of the
named signs and the teleporter stay where the world behind the map changes); flying into the lava (the
server's health falls to 0, the death message shows, Space respawns at the spawn point); walking to the
teleporter, clicking it (message 23 "Popular") and the other zone's icon in the teleport panel (message 24),
then arriving in "Fake Tundra" (the server's configuration of it, its ground and another status block);
leaving through the window's close button (the program ends with code 0, leaking nothing of its own). The
screenshots end up in one montage.png beside them.

Usage: play_session.py --client PATH --artefacts DIR"""
import argparse
import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVERS = os.path.join(HERE, "..", "servers")
sys.path.insert(0, SERVERS)
import game_world as world  # noqa: E402
import fake_game_server  # noqa: E402
PYTHON = "/usr/bin/python3"
# The fake server's first zone, generated as the server generates it.
MEADOW = fake_game_server.World().zones[0]
# Waits against a hang: a loaded CI machine is slow, never this slow.
HANG = 300.0
WIDTH, HEIGHT = 1536, 864
# Window points of the title screen's play menu without a stored user.
MENU_X, LOG_IN_Y = 1240, 598
# Where the inventory window stands at the window's own size: the right of the view.
WINDOW_AREA = (1000, 80, 400, 560)
# The heads-up display's status block: the player's and the zone's names, right of the corner bubble.
STATUS_AREA = (130, 8, 200, 60)
# The body of a player standing at the centre of the view (its physics shapes: 64 points wide, from 8 to 136
# points above the feet; the view's centre is 64 points above the feet), and as much air two blocks left of it.
PLAYER_BODY = (WIDTH // 2 - 45, HEIGHT // 2 - 80, 90, 138)
BESIDE_BODY = (WIDTH // 2 - 215, HEIGHT // 2 - 80, 90, 138)
# The hotbar's column of ten slots down the right edge.
HOTBAR_AREA = (1466, 26, 50, 700)
# Where the map window stands: across the bottom of the view.
MAP_AREA = (250, 540, 900, 240)
# The map's picture of the zone: its bottom left corner in the window and its size (the window's width less
# the side panel's 425 points, by 332).
MAP_PICTURE = (155, HEIGHT - 30, WIDTH - 425, 332)
# Columns of the first zone's spawn area whose surface row the map shows without a marker.
MAP_PLAIN_COLUMNS = (53, 71, 74, 80)
# Where the pointer rests between steps: over the sky left of the player.
REST_POINTER = (300, 120)
# The crafting window's grid of recipes and its first slot, the workbench of the Building tab.
CRAFTING_AREA = (1000, 80, 400, 560)
WORKBENCH_RECIPE = (1028, 229)
# The fake meadow's teleporter (its cell) and where the panel's second icon, the other zone, lands.
TELEPORTER = (78, 25)
TUNDRA_ICON = (888, 219)
WORKBENCH, EARTH = 130, 3
# The view's zoom: the closest the player's perception allows (below level 4 that is closer than 1).
PERCEPTION = dict(world.SKILLS)["perception"]
ZOOM = 1.0 + (WIDTH / 66.0 / 80.0 - 1.0) * (PERCEPTION - 4) / 11.0
# Pixels of a block that changes differ by more than this; the sky and the light drift by less.
BLOCK_TOLERANCE = 48
FRONT_WIRE_LAYER = 2
# The death message's line across the middle of the view, left and right of the player.
DEATH_LINE_AREAS = ((440, 418, 260, 30), (836, 418, 260, 30))
# Where a cave's backdrop is looked for: away from the player in the middle of the view.
PLAYER_BOX = (WIDTH // 2 - 70, HEIGHT // 2 - 130, 140, 220)
SESSION_FILES = {"client.log", "game-server.log", "game-server.out", "gateway.log", "gateway.out", "montage.png"}
BAD_LOG_LINES = ("can not find", "Missing frame", "missing frame", "Command error in", "arriving early",
                 "CRITICAL ERROR")


def sky_fills_top(shot):
    # Clouds and the display's top edge cover part of the row; the rest is the sky's one bright, blue colour.
    colour = shot.dominant_colour(0, 0, shot.width, 1)
    return shot.dominant_share(0, 0, shot.width, 1) >= 0.25 and max(colour) >= 60 and colour[2] >= colour[0]


def wait_until(done, limit=HANG, pause=0.2):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(pause)
    return False


def read(path):
    try:
        with open(path, errors="replace") as source:
            return source.read()
    except OSError:
        return ""


class Display:
    """An Xvfb of the session's own, so the pointer and keys that xdotool drives meet no other window."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.server.kill()
        self.server.wait()


class Servers:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.game_port = self.start("game-server", [os.path.join(SERVERS, "fake_game_server.py")])
        self.gateway_port = self.start("gateway", [os.path.join(SERVERS, "fake_gateway.py"), "--game-server",
                                                   "127.0.0.1:%d" % self.game_port])

    def start(self, name, arguments):
        out = os.path.join(self.folder, name + ".out")
        with open(out, "w") as output:
            process = subprocess.Popen([PYTHON] + arguments + ["--log", os.path.join(self.folder, name + ".log")],
                                       stdout=output, stderr=subprocess.STDOUT)
        self.processes.append(process)
        if not wait_until(lambda: "\n" in read(out) and read(out).startswith("port ")):
            raise RuntimeError("%s did not start: %s" % (name, read(out)))
        return int(read(out).split()[1])

    def game_log(self):
        """The game server's frames, received and sent, as parsed lines."""
        lines = []
        for line in read(os.path.join(self.folder, "game-server.log")).splitlines():
            try:
                lines.append(json.loads(line))
            except ValueError:
                pass
        return lines

    def close(self):
        for process in self.processes:
            process.kill()
            process.wait()


class Window:
    """The client's window, found by its process, driven with xdotool and closed as a window manager would."""

    def __init__(self, display, pid):
        self.display = display
        self.environment = dict(os.environ, DISPLAY=display)
        found = subprocess.run(["xdotool", "search", "--sync", "--pid", str(pid)], env=self.environment,
                               capture_output=True, text=True, timeout=HANG)
        self.id = found.stdout.split()[0]

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), env=self.environment, check=True, timeout=HANG)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", "--window", self.id, str(x), str(y), "click", "1")

    def type_line(self, text):
        self.xdotool("type", "--delay", "60", text)
        self.xdotool("key", "Return")

    def screenshot(self, path):
        subprocess.run(["import", "-window", self.id, path], env=self.environment, check=True, timeout=HANG)
        return Shot(path)

    def close(self):
        """Sends WM_DELETE_WINDOW, the close button's message."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = x11.XOpenDisplay(self.display.encode())
        if not connection:
            raise RuntimeError("no display " + self.display)

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

        message = ClientMessage()
        message.type, message.send_event, message.display = 33, 1, connection
        message.window, message.format = int(self.id), 32
        message.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        message.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(connection, int(self.id), 0, 0, ctypes.byref(message))
        x11.XFlush(connection)
        x11.XCloseDisplay(connection)


class Shot:
    """A screenshot's pixels, read through ImageMagick."""

    def __init__(self, path):
        self.path = path
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
        self.width, self.height = (int(v) for v in size.stdout.split())
        self.pixels = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])

    def counts(self, left, top, width, height):
        counts = {}
        for y in range(top, top + height):
            for x in range(left, left + width):
                counts[self.pixel(x, y)] = counts.get(self.pixel(x, y), 0) + 1
        return counts

    def dominant_share(self, left, top, width, height):
        """The share of the rectangle's pixels that have its commonest colour."""
        return max(self.counts(left, top, width, height).values()) / float(width * height)

    def share(self, colour, left, top, width, height):
        """The share of the rectangle's pixels that have the colour."""
        return self.counts(left, top, width, height).get(colour, 0) / float(width * height)

    def dominant_colour(self, left, top, width, height):
        counts = self.counts(left, top, width, height)
        return max(counts, key=counts.get)

    def colours(self, left, top, width, height):
        return {self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)}


class Session:
    def __init__(self, client, artefacts):
        self.client_path = client
        self.artefacts = artefacts
        self.failures = []
        os.makedirs(artefacts, exist_ok=True)
        # Only what an earlier session left goes: the folder may be any folder of the user's (scripts/run --record).
        for name in os.listdir(artefacts):
            path = os.path.join(artefacts, name)
            if (name in SESSION_FILES or re.match(r"(keys-)?\d+-[a-z-]+\.png$", name)) and os.path.isfile(path):
                os.remove(path)
        self.home = tempfile.mkdtemp(prefix="kelvor-play-")
        self.log = os.path.join(artefacts, "client.log")

    def check(self, condition, text):
        print(("ok    " if condition else "FAIL  ") + text, flush=True)
        if not condition:
            self.failures.append(text)
        return condition

    def log_has(self, text):
        return text in read(self.log)

    def wait_log(self, text):
        return self.check(wait_until(lambda: self.log_has(text)), "the client logs " + json.dumps(text))

    def run(self):
        self.display = Display()
        self.servers = Servers(self.artefacts)
        try:
            self.play()
        finally:
            if self.client.poll() is None:
                self.client.kill()
                self.client.wait()
            self.servers.close()
            self.display.close()
            shutil.rmtree(self.home, ignore_errors=True)
        return not self.failures

    def start_client(self):
        data, config = os.path.join(self.home, "data"), os.path.join(self.home, "config")
        subprocess.run([PYTHON, os.path.join(SERVERS, "write_settings.py"), os.path.join(data, "kelvor", "UserDefault.bin"),
                        "gatewayServer=http://127.0.0.1:%d" % self.servers.gateway_port], check=True)
        # Under the leak checker the GL driver's own leaks are reported after its modules are unloaded, so a
        # leak report alone does not fail the exit; the program's own leaks fail the session (see quit).
        leaks = " ".join(filter(None, [os.environ.get("LSAN_OPTIONS", ""), "exitcode=0"]))
        environment = dict(os.environ, DISPLAY=self.display.name, XDG_DATA_HOME=data, XDG_CONFIG_HOME=config,
                           ALSOFT_DRIVERS="null", LSAN_OPTIONS=leaks)
        with open(self.log, "w") as output:
            self.client = subprocess.Popen([os.path.abspath(self.client_path)], cwd=os.path.dirname(os.path.abspath(self.client_path)),
                                           env=environment, stdout=output, stderr=subprocess.STDOUT)

    def shot(self, name):
        return self.window.screenshot(os.path.join(self.artefacts, name + ".png"))

    def play(self):
        self.start_client()
        if not self.wait_log("[MainMenu] Play menu"):
            return
        self.window = Window(self.display.name, self.client.pid)
        time.sleep(2)
        self.shot("1-title")
        self.sign_in()
        if not self.wait_log("[WorldZone] Beginning zone!"):
            return
        self.zone_arrives()
        self.walk()
        self.jump()
        self.respawn()
        self.mine_and_place()
        self.craft()
        self.inventory()
        self.map()
        self.lever()
        if self.cave():
            self.die_in_lava()
        self.teleport()
        self.quit()
        self.montage()

    def sign_in(self):
        shown = wait_until(lambda: self.log_has("[MainMenu] Showing the login form")
                           or self.click_menu(LOG_IN_Y), pause=1.0)
        if not self.check(shown, "the login form opens from the play menu"):
            return
        self.shot("2-login-form")
        self.window.type_line("player")
        self.window.type_line("secret")
        self.check(wait_until(lambda: self.log_has("[GameManager] Authentication status: OK")),
                   "signing in with the typed name and password is accepted")

    def click_menu(self, y):
        self.window.click(MENU_X, y)
        return False

    def zone_arrives(self):
        self.check(wait_until(lambda: any(line.get("sent") == 3 for line in self.servers.game_log())),
                   "the server sends the chunks the client asks for")
        # Drawing follows the chunks within a few frames; the ground shows at the bottom of the view.
        ground = wait_until(lambda: len(self.bottom_colours(self.shot("3-zone"))) > 2, pause=1.0)
        # The sky's gradient runs down the view, so its top row shows one colour between the clouds.
        # The light eases in after the arrival, which a loaded machine draws over more seconds.
        sky = wait_until(lambda: sky_fills_top(self.shot("3-zone")), pause=1.0)
        shot = self.shot("3-zone")
        self.first_zone = shot
        self.check((shot.width, shot.height) == (WIDTH, HEIGHT), "the window keeps its size of %dx%d" % (WIDTH, HEIGHT))
        self.check(ground, "ground is drawn at the bottom of the view")
        self.check(sky, "the sky's colour fills the top of the view")
        self.check(len(shot.colours(*STATUS_AREA)) > 2, "the heads-up display's status block shows top left")
        self.check(len(shot.colours(*HOTBAR_AREA)) > 10, "the heads-up display's hotbar shows down the right")
        log = read(self.log)
        for line in BAD_LOG_LINES:
            self.check(line not in log, "the client's log has no " + json.dumps(line) + " line")

    def positions(self):
        """The positions the client reported (message 5), in wire units: a block is 100, y grows downwards."""
        return [line["payload"] for line in self.servers.game_log() if line.get("id") == 5]

    def hold(self, key, seconds):
        self.window.xdotool("windowfocus", "--sync", self.window.id)
        self.window.xdotool("keydown", key, "sleep", str(seconds), "keyup", key)

    def reported_after(self, count, more):
        """Waits for more position reports after the first count, and returns those after count."""
        wait_until(lambda: len(self.positions()) >= count + more)
        return self.positions()[count:]

    def walk(self):
        """D held for 2 s walks the player right: its reported position moves right."""
        if not self.check(wait_until(lambda: len(self.positions()) > 2), "the player reports its position"):
            return
        time.sleep(1.0)
        start = self.positions()[-1][0]
        count = len(self.positions())
        self.hold("d", 2)
        end = self.reported_after(count, 12)[-1][0]
        self.check(end > start + 100, "walking right for 2 s moves the reported position right (%d to %d)"
                   % (start, end))
        # The view follows the player: '.' outlines the physics shapes, and the player's body is outlined in the
        # middle of the view, the air beside it not. Scenery behind the player would not be outlined.
        time.sleep(1.0)
        plain = self.shot("4-walked")
        self.press("period")
        time.sleep(0.3)
        outlined = self.shot("4-walked-shapes")
        self.press("period")
        body, beside = (whitened_share(plain, outlined, area) for area in (PLAYER_BODY, BESIDE_BODY))
        self.check(body > 0.01 and body > 3 * beside, "the player stands near the centre of the view: its body's "
                   "outline shows there (%.3f of the points change, %.3f beside it)" % (body, beside))

    def jump(self):
        """W jumps: the reported position rises and comes down again."""
        time.sleep(1.0)
        count = len(self.positions())
        ground = self.positions()[-1][1]
        self.hold("w", 0.3)
        heights = [position[1] for position in self.reported_after(count, 12)]
        self.check(min(heights) < ground - 40, "a jump lifts the reported position (%d to %d)" % (ground, min(heights)))
        self.check(abs(heights[-1] - ground) < 40, "and the player lands again (%d)" % heights[-1])

    def respawn(self):
        """F4 asks the server for a respawn (message 26); the server places the player at the spawn point."""
        sent = len([line for line in self.servers.game_log() if line.get("sent") == 5])
        self.press("F4")
        asked = wait_until(lambda: any(line.get("id") == 26 for line in self.servers.game_log()))
        self.check(asked, "F4 asks for a respawn")
        placed = wait_until(lambda: len([line for line in self.servers.game_log() if line.get("sent") == 5]) > sent)
        self.check(placed, "the server places the player at the spawn point")
        self.shot("4-respawned")

    def settled_position(self):
        """The last reported position once two reports a second apart agree: the player stands still."""
        def still():
            first = self.positions()[-1]
            time.sleep(1.0)
            last = self.positions()[-1]
            return abs(first[0] - last[0]) < 5 and abs(first[1] - last[1]) < 5
        wait_until(still)
        # The camera eases onto the player; a second more and it has arrived.
        time.sleep(1.0)
        return self.positions()[-1]

    def rest_pointer(self):
        """The pointer goes over the sky, away from the blocks a step looks at and the display's buttons."""
        self.window.xdotool("mousemove", "--sync", "--window", self.window.id, *map(str, REST_POINTER))
        time.sleep(0.5)

    def sent_after(self, count, message_id, test=lambda payload: True):
        """Waits for a frame of that id among the client's after the first count frames of the log."""
        found = []

        def arrived():
            found[:] = [line["payload"] for line in self.servers.game_log()[count:]
                        if line.get("id") == message_id and test(line["payload"])]
            return bool(found)
        wait_until(arrived)
        return found[0] if found else None

    def answered_after(self, count, message_id, test=lambda payload: True):
        """Waits for a frame of that id that the server sent after the first count frames of the log."""
        return wait_until(lambda: any(line.get("sent") == message_id and test(line["payload"])
                                      for line in self.servers.game_log()[count:]))

    def mine_and_place(self):
        """The pickaxe (hotbar slot 1) held on the ground block beside the player's feet mines it (message 11
        for that cell, its pixels change); the earth (slot 3) clicked there places it back (message 12, the
        pixels come back)."""
        position = self.settled_position()
        cell = cell_beside(position)
        point = cell_on_screen(cell, position)
        self.press("1")
        self.rest_pointer()
        before = self.shot("5-before-mining")
        count = len(self.servers.game_log())
        mined = self.hold_button(point, 11)
        if not self.check(mined is not None and mined[:3] == [cell[0], cell[1], FRONT_WIRE_LAYER],
                          "holding the pickaxe on the block beside the player mines it (message 11 %s for %s)"
                          % (mined and mined[:3], list(cell))):
            return
        self.answered_after(count, 9, lambda payload: payload[0][:2] == list(cell))
        area = cell_area(point)
        self.rest_pointer()
        shots = []

        def gone():
            shots.append(self.shot("5-mined"))
            return changed_share(before, shots[-1], area, 4, BLOCK_TOLERANCE) > 0.1
        self.check(wait_until(gone, pause=1.0), "the mined block's pixels change on screen")
        after = shots[-1]
        self.press("3")
        count = len(self.servers.game_log())
        placed = self.hold_button(point, 12)
        self.check(placed is not None and placed[:4] == [cell[0], cell[1], FRONT_WIRE_LAYER, EARTH],
                   "pressing the earth on the empty cell places it back (message 12 %s)" % (placed and placed[:4]))
        self.answered_after(count, 9, lambda payload: payload[0][:2] == list(cell))
        self.rest_pointer()

        def back():
            again = self.shot("5-placed")
            return (changed_share(before, again, area, 4, BLOCK_TOLERANCE)
                    < changed_share(after, again, area, 4, BLOCK_TOLERANCE))
        self.check(wait_until(back, pause=1.0), "the placed block's pixels come back")

    def hold_button(self, point, message_id):
        """Holds the left button at a window point, as the held item is used frame by frame, until the client
        sends a message of that id; returns its payload."""
        count = len(self.servers.game_log())
        self.window.xdotool("mousemove", "--sync", "--window", self.window.id, str(point[0]), str(point[1]))
        self.window.xdotool("mousedown", "1")
        try:
            return self.sent_after(count, message_id)
        finally:
            self.window.xdotool("mouseup", "1")

    def craft(self):
        """K opens the crafting window on its first tab, where the workbench the start inventory allows is lit;
        clicking it sends message 19 and the server's inventory update brings the workbench."""
        self.press("7")
        self.rest_pointer()
        self.toggle("k", "crafting", CRAFTING_AREA, 6, self.craft_workbench)

    def craft_workbench(self):
        count = len(self.servers.game_log())
        self.window.click(*WORKBENCH_RECIPE)
        crafted = self.sent_after(count, 19)
        self.check(crafted == [WORKBENCH], "clicking the lit workbench recipe crafts it (message 19 %s)" % crafted)
        self.check(self.answered_after(count, 4, lambda payload: payload[0].get(str(WORKBENCH), [0])[0] == 1),
                   "and the server's inventory update brings the workbench")
        self.rest_pointer()
        self.shot("7-crafted-workbench")

    def teleport(self):
        """Walking right to the zone's teleporter and clicking it opens the teleport panel (message 23 "Popular");
        the second zone's icon clicked sends message 24 with its id, and the player arrives in "Fake Tundra"."""
        position = self.walk_near(TELEPORTER[0])
        if not self.check(position is not None, "the player walks right to the teleporter"):
            return
        count = len(self.servers.game_log())
        self.window.click(*cell_on_screen(TELEPORTER, position))
        searched = self.sent_after(count, 23)
        if not self.check(searched == ["Popular"], "clicking the teleporter opens the panel, which asks for the "
                          "popular zones (message 23 %s)" % searched):
            return
        self.answered_after(count, 23)
        count = len(self.servers.game_log())

        # The icons fly into their ring, and the panel highlights the one nearest the pointer as it polls the
        # pointer's place: a touch activates the highlighted icon, so each touch comes a while after the move.
        self.window.xdotool("mousemove", "--sync", "--window", self.window.id, *map(str, TUNDRA_ICON))

        def touched():
            time.sleep(2.0)
            self.shot("27-teleport-panel")
            self.window.click(*TUNDRA_ICON)
            return any(line.get("id") == 24 for line in self.servers.game_log()[count:])
        wait_until(touched, pause=0.5)
        asked = self.sent_after(count, 24)
        if not self.check(asked == ["fake-tundra"], "clicking the second zone's icon asks for it (message 24 %s)"
                          % asked):
            return
        joined = wait_until(lambda: any(line.get("sent") == 2 and line["payload"][3].get("name") == "Fake Tundra"
                                        for line in self.servers.game_log()[count:]))
        self.check(joined, "the client signs in again and the server sends the second zone")
        entered = wait_until(lambda: read(self.log).count("[WorldZone] Beginning zone!") >= 2)
        self.check(entered, "the client enters the second zone")
        self.rest_pointer()
        ground = wait_until(lambda: len(self.bottom_colours(self.shot("28-tundra"))) > 2, pause=1.0)
        self.check(ground, "the second zone's ground is drawn")
        shot = self.shot("28-tundra")
        self.check(changed_share(self.first_zone, shot, STATUS_AREA, 2) > 0.02,
                   "the status block names another zone than the first")

    def lever(self):
        """The lever right of the spawn point, clicked twice: on, then off. After each use the lever the server
        announces (message 9) is the one the client shows: on looks other than off, and off again as before."""
        cell = find_cell(MEADOW, lambda x, y: MEADOW.cell(x, y)[3] == world.code("mechanical/lever"))
        position = self.walk_near(cell[0])
        if not self.check(position is not None, "the player walks to the lever"):
            return
        point = cell_on_screen(cell, position)
        area = cell_area(point)
        self.rest_pointer()
        off = self.shot("18-lever-off")
        shots = {}
        for use, (name, mod) in enumerate((("on", 1), ("off", 0))):
            count = len(self.servers.game_log())
            self.window.click(*point)
            self.sent_after(count, 21)
            self.rest_pointer()
            # Every message of the use has come once the client has sent its next position.
            self.reported_after(len(self.positions()), 6)
            changes = [line["payload"][0] for line in self.servers.game_log()[count:]
                       if line.get("sent") == 9 and line["payload"][0][:2] == list(cell)]
            shots[name] = self.shot("%d-lever-%s" % (19 + use, name if use == 0 else "off-again"))
            self.check(changes and changes[-1][5] == mod, "use %d of the lever leaves it %s on the server (%s)"
                       % (use + 1, name, [change[5] for change in changes]))
        on_changed = changed_share(off, shots["on"], area, 4, BLOCK_TOLERANCE)
        self.check(on_changed > 0.1, "the client shows the lever on after the first use")
        self.check(changed_share(off, shots["off"], area, 4, BLOCK_TOLERANCE) < on_changed,
                   "and off again after the second, as the server has it")

    def cave(self):
        """'[' turns free movement on; the player flies down into a cave, where the cave's backdrop shows behind
        the open cells: moving a block across shifts the blocks by a block on screen, the backdrop far less."""
        self.press("bracketleft")
        cell = cave_to_visit()
        position = self.fly_to(cell)
        if not self.check(position is not None, "free movement takes the player down to the cave at %s" % (cell,)):
            return False
        time.sleep(2.0)
        before = self.shot("21-cave")
        self.hold("d", 0.15)
        moved = self.settled_position()
        if not self.check(moved[0] - position[0] > 50, "and about a block across in it (%d to %d)"
                          % (position[0], moved[0])):
            return False
        time.sleep(2.0)
        after = self.shot("22-cave-moved")
        self.see_markers(23)
        shift = (moved[0] - position[0]) / 100.0 * 80 * ZOOM
        points = backdrop_points(position, moved)
        self.check(len(points) > 200, "the cave shows enough of its background (%d points)" % len(points))
        if not points:
            return True
        self.check(len(colours_at(before, points)) > 8, "the cave's background is no flat colour")
        best = best_offset(before, after, points, int(shift) + 40)
        self.check(best < shift / 2, "the cave's background stays nearly still on screen while the blocks move "
                   "%.0f points: the backdrop (best match %d points away)" % (shift, best))
        return True

    def die_in_lava(self):
        """The player flies into the lava and burns to death: the server's health falls to 0, the death message
        shows across the middle, Space asks for the respawn (message 26, which only a dead player sends on Space)
        and the server puts the player back at the spawn point."""
        lava = find_cell(MEADOW, lambda x, y: MEADOW.cell(x, y)[5] == world.code("liquid/lava")
                         and MEADOW.cell(x, y + 1)[5] == 0, nearest=(MEADOW.width, MEADOW.height))
        count = len(self.servers.game_log())
        if not self.check(self.fly_to(lava) is not None, "the player flies into the lava at %s" % (lava,)):
            return
        burnt = self.answered_after(count, 18, lambda payload: payload[0] < world.MAX_HEALTH)
        self.check(burnt, "the lava burns the player")
        self.shot("24-in-lava")
        died = self.answered_after(count, 18, lambda payload: payload[0] == 0)
        if not self.check(died, "and the server's health of the player falls to 0"):
            return
        time.sleep(2.0)
        dead = self.shot("25-died")
        # The line is white over the darkened world; the world a line above and below it has no such white.
        line = white_pixels(dead, DEATH_LINE_AREAS)
        around = max(white_pixels(dead, [(x, y + dy, w, h) for x, y, w, h in DEATH_LINE_AREAS]) for dy in (-90, 90))
        self.check(line > 3 * around + 20, "the death message shows across the middle of the view (%d white points "
                   "on its line, at most %d a line above or below)" % (line, around))
        count = len(self.servers.game_log())
        self.press("space")
        asked = self.sent_after(count, 26)
        self.check(asked is not None, "Space respawns the dead player (message 26)")
        placed = self.answered_after(count, 5)
        self.check(placed, "the server places the player at the spawn point")
        back = wait_until(lambda: abs(self.positions()[-1][0] / 100.0 - MEADOW.spawn[0]) < 3)
        self.check(back, "the client reports the player back at the spawn point")
        time.sleep(2.0)
        self.shot("26-respawned")
        self.press("bracketleft")
        time.sleep(1.0)

    def fly_to(self, cell, tolerance=60):
        """With free movement on, flies until the feet stand on the bottom of the cell, so the body fills it and
        the cell above: across first, then up or down, each leg timed by the speed of 7 blocks a second and
        corrected a few times; the settled position, or None."""
        target = ((cell[0] + 0.5) * 100, cell[1] * 100)
        for axis, keys in ((0, ("d", "a")), (1, ("s", "w"))):
            for _ in range(6):
                distance = target[axis] - self.positions()[-1][axis]
                if abs(distance) <= tolerance:
                    break
                # A press shorter than a few frames may be missed: the legs overshoot a little instead.
                self.hold(keys[0] if distance > 0 else keys[1], max(abs(distance) / 700.0, 0.15))
                self.settled_position()
            if abs(target[axis] - self.positions()[-1][axis]) > tolerance:
                return None
        return self.positions()[-1]

    def montage(self):
        """One picture of the session's screenshots, in the order they were taken, beside them."""
        shots = sorted((name for name in os.listdir(self.artefacts) if re.match(r"\d+-[a-z-]+\.png$", name)),
                       key=lambda name: (int(name.split("-")[0]), os.path.getmtime(os.path.join(self.artefacts, name))))
        if not shots:
            return
        made = subprocess.run(["montage", "-label", "%t"] + [os.path.join(self.artefacts, name) for name in shots]
                              + ["-geometry", "384x216+4+4", "-tile", "6x",
                                 os.path.join(self.artefacts, "montage.png")], capture_output=True, timeout=HANG)
        self.check(made.returncode == 0, "the screenshots make one montage")

    def walk_near(self, column):
        """Walks to within reach of a column: toward it until three before it, then, as a long walk slides on,
        short steps back or on until the player stands within two; the settled position, or None."""
        start = self.positions()[-1][0]
        key, reached = (("d", lambda x: x >= (column - 3) * 100) if start < column * 100
                        else ("a", lambda x: x < (column + 4) * 100))
        self.window.xdotool("windowfocus", "--sync", self.window.id)
        self.window.xdotool("keydown", key)
        try:
            walked = wait_until(lambda: reached(self.positions()[-1][0]))
        finally:
            self.window.xdotool("keyup", key)
        if not walked:
            return None
        # A loaded machine draws few frames a second, and a short step may then move the player little or not at all.
        for _ in range(30):
            position = self.settled_position()
            offset = position[0] // 100 - column
            if abs(offset) <= 2:
                return position
            self.hold("a" if offset > 0 else "d", 0.2)
        return None

    def press(self, key):
        self.window.xdotool("windowfocus", "--sync", self.window.id)
        self.window.xdotool("key", key)

    def inventory(self):
        """I opens the inventory window over the right of the view and closes it again."""
        self.window.xdotool("mousemove", "--sync", "--window", self.window.id, "700", "300")
        time.sleep(1.0)
        self.toggle("i", "inventory", WINDOW_AREA, 10)

    def map(self):
        """M opens the map window over the bottom of the view and closes it again; its shot is kept to find
        the markers in (see_markers)."""
        self.toggle("m", "map", MAP_AREA, 13, lambda: setattr(self, "map_shot", self.shot("14-map-open")))

    def see_markers(self, number):
        """The map opened again far from where it was first: the world shows through the map's picture, so the
        picture changes, but each named sign and the teleporter has an opaque marker that does not."""
        first = getattr(self, "map_shot", None)
        self.press("m")
        time.sleep(1.5)
        again = self.shot("%d-map-again" % number)
        self.press("m")
        time.sleep(1.0)
        if not self.check(first is not None, "the map was open before"):
            return
        marked = [cell for cell, data in MEADOW.meta.items() if data.get("n")] + [MEADOW.teleporter]
        row = marked[0][1]
        plain = min(box_difference(marker_box(first, (x, row)), marker_box(again, (x, row))) for x in MAP_PLAIN_COLUMNS)
        self.check(plain > 20, "the world shows through the map's picture (it changed by %.0f)" % plain)
        for cell in marked:
            changed = box_difference(marker_box(first, cell), marker_box(again, cell))
            self.check(changed < plain / 2, "the map marks %s at %s (it changed by %.0f)"
                       % (MEADOW.meta[cell].get("n", "the teleporter"), list(cell), changed))

    def toggle(self, key, name, area, number, between=None):
        """The key opens the window over the area and closes it again; between runs while it is open."""
        closed = self.shot("%d-%s-closed" % (number, name))
        self.press(key)
        opened = wait_until(lambda: changed_share(closed, self.shot("%d-%s-open" % (number + 1, name)), area) > 0.3,
                            pause=1.0)
        self.check(opened, "%s opens the %s window" % (key.upper(), name))
        open_shot = self.shot("%d-%s-open" % (number + 1, name))
        if opened and between:
            between()
        self.press(key)

        # The sky and the world behind keep moving: closed again is nearer the closed view than the open one.
        def closed_again():
            shot = self.shot("%d-%s-closed-again" % (number + 2, name))
            return changed_share(closed, shot, area) < changed_share(open_shot, shot, area)
        again = wait_until(closed_again, pause=1.0)
        self.check(again, "%s again closes the %s window" % (key.upper(), name))

    @staticmethod
    def bottom_colours(shot):
        return shot.colours(0, shot.height - 60, shot.width, 4)

    def quit(self):
        self.window.close()
        ended = wait_until(lambda: self.client.poll() is not None)
        self.check(ended and self.client.returncode == 0, "closing the window ends the program with code 0")
        self.check(not own_leaks(read(self.log)), "the leak checker finds nothing the program itself allocated")


def changed_share(before, after, area, step=8, tolerance=0):
    """The share of sampled points of an area (left, top, width, height) whose colour differs by more than the
    tolerance (the sum of the channels' differences)."""
    left, top, width, height = area
    points = [(x, y) for y in range(top, top + height, step) for x in range(left, left + width, step)]

    def differs(x, y):
        return sum(abs(a - b) for a, b in zip(before.pixel(x, y), after.pixel(x, y))) > tolerance
    return sum(1 for x, y in points if differs(x, y)) / float(len(points))


def cell_beside(position):
    """The ground cell right of the one the player stands on, from a reported position (its feet, in wire units:
    a block is 100 and y grows downwards)."""
    return int(position[0] // 100) + 1, int(position[1] // 100) + 1


def cell_on_screen(cell, position):
    """The window point of a cell's centre with the view settled on a player at the reported position: the
    camera holds the point 64 above the feet at the centre of the view, a block is 80 points at zoom 1 and
    the reported height is a block above the feet."""
    feet_x, feet_y = position[0] / 1.25, position[1] / 1.25 + 80
    x = (cell[0] + 0.5) * 80 - feet_x
    y = (cell[1] + 0.5) * 80 - (feet_y - 64)
    return int(WIDTH / 2 + x * ZOOM), int(HEIGHT / 2 + y * ZOOM)


def cell_area(point):
    """A block's square around its window point."""
    half = int(40 * ZOOM)
    return point[0] - half, point[1] - half, 2 * half, 2 * half


def find_cell(zone, test, nearest=None):
    """The cell of the zone that passes the test nearest a cell (the spawn point by default)."""
    x0, y0 = nearest or zone.spawn
    cells = [(x, y) for x in range(zone.width) for y in range(zone.height) if test(x, y)]
    return min(cells, key=lambda cell: (cell[0] - x0) ** 2 + (cell[1] - y0) ** 2) if cells else None


def open_cave(x, y):
    """Whether a cell of the first zone is an open cave cell: cave background, no block, no liquid."""
    if not MEADOW.inside(x, y):
        return False
    cell = MEADOW.cell(x, y)
    return cell[0] == world.CAVE and cell[3] == 0 and cell[5] == 0


def cave_to_visit():
    """The cave cell whose surroundings (nine cells across, five down) are open the most; nearest the spawn
    point among equals. The player fits: the cell above it is open too."""
    def openness(x, y):
        return sum(open_cave(x + dx, y + dy) for dx in range(-4, 5) for dy in range(-3, 2))
    cells = [(x, y) for x in range(MEADOW.width) for y in range(MEADOW.height)
             if open_cave(x, y) and open_cave(x, y - 1) and open_cave(x + 1, y) and open_cave(x + 1, y - 1)]
    spawn = MEADOW.spawn
    return max(cells, key=lambda c: (openness(*c), -abs(c[0] - spawn[0]) - abs(c[1] - spawn[1])))


def backdrop_points(first, second, margin=12, step=3):
    """Window points that show an open cave cell with both reported positions, away from the player and the
    cells' edges."""
    points = []
    for y in range(0, HEIGHT, step):
        for x in range(0, WIDTH, step):
            left, top, width, height = PLAYER_BOX
            if left <= x < left + width and top <= y < top + height:
                continue
            if all(open_cave(*inner_cell((x, y), position, margin)) for position in (first, second)):
                points.append((x, y))
    return points


def inner_cell(point, position, margin):
    """The cell under a window point with the view settled on a reported position, or (-1, -1) within the
    margin of its edges; the inverse of cell_on_screen."""
    feet_x, feet_y = position[0] / 1.25, position[1] / 1.25 + 80
    world_x = (point[0] - WIDTH / 2) / ZOOM + feet_x
    world_y = (point[1] - HEIGHT / 2) / ZOOM + feet_y - 64
    edge = margin / ZOOM
    if min(world_x % 80, 80 - world_x % 80, world_y % 80, 80 - world_y % 80) < edge:
        return -1, -1
    return int(world_x // 80), int(world_y // 80)


def marker_box(shot, cell):
    """The pixels just above where the map marks a cell: the anchor of its marker."""
    left, bottom, width, height = MAP_PICTURE
    x = int(left + cell[0] / float(MEADOW.width) * width)
    y = int(bottom - (MEADOW.height - cell[1]) / float(MEADOW.height) * height)
    return [shot.pixel(x + dx, y - dy) for dx in range(-2, 3) for dy in range(3, 8)]


def box_difference(first, second):
    """The mean difference of two pixel lists, the sum of the channels' differences per pixel."""
    return sum(sum(abs(a - b) for a, b in zip(p, q)) for p, q in zip(first, second)) / float(len(first))


def colours_at(shot, points):
    return {shot.pixel(x, y) for x, y in points}


def best_offset(before, after, points, widest):
    """The horizontal offset d (0 to widest, in points) for which the later shot at a point best matches the
    earlier one d points further right: what the view shows there moved d points left."""
    def cost(offset):
        compared = [(x, y) for x, y in points if x + offset < before.width]
        total = sum(sum(abs(a - b) for a, b in zip(before.pixel(x + offset, y), after.pixel(x, y))) for x, y in compared)
        return total / float(max(len(compared), 1))
    return min(range(0, widest + 1, 2), key=cost)


def whitened_share(before, after, area):
    """The share of an area's pixels that turned nearly white, as outlines drawn over it do."""
    left, top, width, height = area
    turned = sum(1 for y in range(top, top + height) for x in range(left, left + width)
                 if min(after.pixel(x, y)) > 220 >= min(before.pixel(x, y)))
    return turned / float(width * height)


def white_pixels(shot, areas):
    """How many pixels of the areas are nearly white, as text over the darkened world is."""
    return sum(1 for left, top, width, height in areas for y in range(top, top + height)
               for x in range(left, left + width) if min(shot.pixel(x, y)) > 180)


def own_leaks(log):
    """Leak reports with a frame in the program's own code; the driver's unloaded modules show as unknown."""
    reports = log.split("Direct leak of ")[1:] + log.split("Indirect leak of ")[1:]
    return [r for r in reports if any(mark in r.split("\n\n")[0] for mark in (" in kelvor::", " in ax::", "/work/"))]


def main(session_class=Session, title="play session"):
    """The command line both sessions share: --client PATH --artefacts DIR; exits 0 when every check passed."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--artefacts", required=True)
    arguments = parser.parse_args()
    session = session_class(arguments.client, arguments.artefacts)
    passed = session.run()
    print("%s %s; screenshots and logs in %s" % (title, "passed" if passed else "FAILED", arguments.artefacts))
    if not passed:
        print("failed: " + "; ".join(session.failures), file=sys.stderr)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
