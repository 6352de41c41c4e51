#!/usr/bin/python3
"""Plays the real client against the fake gateway and game server on an X server of its own, driving it with
xdotool as a player would, and keeps a screenshot of every step in the artefact folder, checked for what the
step must show. Exits 0 when every step passed, 1 otherwise, naming the failed checks.

Steps: the title screen; signing in through the login form; the zone arriving (ground drawn at the bottom,
the sky's colour across the top, the status block and the hotbar of the heads-up display, no missing
frame, sheet or command error in the client's log); walking right for 2 s (the position messages move right,
the player stays near the centre of the view); a jump (the positions rise and land); a respawn with F4
(message 26 and the server's placement); mining the ground block beside the player with the pickaxe (message
11 for that cell, its pixels change) and placing earth back there (message 12, the pixels come back); K for
the crafting window, where clicking the lit workbench crafts it (message 19 and the server's inventory
update); the inventory window opening and closing with I, the map window with M; walking to the teleporter,
clicking it (message 23 "Popular") and the other zone's icon in the teleport panel (message 24), then
arriving in "Fake Tundra" (the server's configuration of it, its ground and another status block); leaving
through the window's close button (the program ends with code 0, leaking nothing of its own).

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
PYTHON = "/usr/bin/python3"
# Waits against a hang: a loaded CI machine is slow, never this slow.
HANG = 300.0
WIDTH, HEIGHT = 1536, 864
# Window points of the title screen's play menu without a stored user.
MENU_X, LOG_IN_Y = 1240, 598
# Where the inventory window stands at the window's own size: the right of the view.
WINDOW_AREA = (1000, 80, 400, 560)
# The heads-up display's status block: the player's and the zone's names, right of the corner bubble.
STATUS_AREA = (130, 8, 200, 60)
# The upper half of a player standing at the centre of the view (the avatar is two blocks of 80 points high).
PLAYER_AREA = (WIDTH // 2 - 30, HEIGHT // 2 - 40, 60, 60)
# The hotbar's column of ten slots down the right edge.
HOTBAR_AREA = (1466, 26, 50, 700)
# Where the map window stands: across the bottom of the view.
MAP_AREA = (250, 540, 900, 240)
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
SESSION_FILES = {"client.log", "game-server.log", "game-server.out", "gateway.log", "gateway.out"}
BAD_LOG_LINES = ("can not find", "Missing frame", "missing frame", "Command error in", "arriving early",
                 "CRITICAL ERROR")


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
        self.teleport()
        self.quit()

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
        shot = self.shot("3-zone")
        self.first_zone = shot
        self.check((shot.width, shot.height) == (WIDTH, HEIGHT), "the window keeps its size of %dx%d" % (WIDTH, HEIGHT))
        self.check(ground, "ground is drawn at the bottom of the view")
        # The sky's gradient runs down the view: its top row is mostly one colour, clouds aside, and never black.
        self.check(shot.dominant_share(0, 0, shot.width, 1) >= 0.6 and shot.dominant_colour(0, 0, shot.width, 1) != (0, 0, 0),
                   "the sky's colour fills the top of the view")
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
        shot = self.shot("4-walked")
        self.check(end > start + 100, "walking right for 2 s moves the reported position right (%d to %d)"
                   % (start, end))
        # The view follows the player: its avatar covers the middle of the view, where the sky would be.
        sky = shot.dominant_colour(0, 0, shot.width, 4)
        left, top, width, height = PLAYER_AREA
        covered = sum(1 for y in range(top, top + height) for x in range(left, left + width) if shot.pixel(x, y) != sky)
        self.check(covered > 0.3 * width * height, "the player stands near the centre of the view")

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
            self.shot("16-teleport-panel")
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
        ground = wait_until(lambda: len(self.bottom_colours(self.shot("17-tundra"))) > 2, pause=1.0)
        self.check(ground, "the second zone's ground is drawn")
        shot = self.shot("17-tundra")
        self.check(changed_share(self.first_zone, shot, STATUS_AREA, 2) > 0.02,
                   "the status block names another zone than the first")

    def walk_near(self, column):
        """Walks to within reach of a column: right until two before it, back left if the player slid past;
        the settled position, or None."""
        for key, reached in (("d", lambda x: x >= (column - 2) * 100), ("a", lambda x: x < (column + 2) * 100)):
            self.window.xdotool("windowfocus", "--sync", self.window.id)
            self.window.xdotool("keydown", key)
            try:
                walked = wait_until(lambda: reached(self.positions()[-1][0]))
            finally:
                self.window.xdotool("keyup", key)
            if not walked:
                return None
            position = self.settled_position()
            if abs(position[0] // 100 - column) <= 2:
                return position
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
        """M opens the map window over the bottom of the view and closes it again."""
        self.toggle("m", "map", MAP_AREA, 13)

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
