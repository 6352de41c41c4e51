#!/usr/bin/python3
"""Plays the real client against the fake servers on an X server of its own and drives the zone's keys with
xdotool: the digit keys move the hotbar's highlighted slot; free movement ('[') with D held moves the player,
so the ground under the camera moves on screen; '.' shows the white outlines of the physics shapes and hides them;
Escape opens the game menu over the world and closes it again. Screenshots of each step stay in the
artefact folder. Exits 0 when every check passed, 1 otherwise.

Usage: hud_keys.py --client PATH --artefacts DIR"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from play_session import WIDTH, Session, Window, main, wait_until  # noqa: E402

# A strip of the game menu's panel between its two items.
MENU_PANEL = (560, 420, 110, 30)


class KeysSession(Session):
    def play(self):
        self.start_client()
        if not self.wait_log("[MainMenu] Play menu"):
            return
        self.window = Window(self.display.name, self.client.pid)
        time.sleep(2)
        self.sign_in()
        if not self.wait_log("[WorldZone] Beginning zone!"):
            return
        if not self.check(wait_until(lambda: len(self.bottom_colours(self.shot("keys-1-zone"))) > 2, pause=1.0),
                          "ground is drawn at the bottom of the view"):
            return
        self.hotbar()
        self.walk()
        self.debug_keys()
        self.game_menu()
        self.quit()

    def keys(self, *arguments):
        self.window.xdotool("windowfocus", "--sync", self.window.id)
        self.window.xdotool(*arguments)

    @staticmethod
    def slot_pixels(shot, slot):
        """Pixels of a hotbar slot's rim, round the item and opaque whatever lies behind: 70-point slots 2 apart
        from 10 below the top right, their rim 30 from their centre."""
        x, y = WIDTH - 10 - 35, 10 + 35 + 72 * slot
        return [shot.pixel(x + dx, y + dy) for dx, dy in ((-30, 0), (30, 0), (0, -30), (0, 30))]

    def hotbar(self):
        self.window.xdotool("mousemove", "--sync", "--window", self.window.id, "700", "300")
        self.keys("key", "1")
        time.sleep(1.0)
        first = self.shot("keys-2-hotbar-1")
        self.keys("key", "3")
        time.sleep(1.0)
        third = self.shot("keys-2-hotbar-3")
        self.check(self.slot_pixels(first, 0) != self.slot_pixels(third, 0)
                   and self.slot_pixels(first, 2) != self.slot_pixels(third, 2)
                   and self.slot_pixels(first, 5) == self.slot_pixels(third, 5),
                   "the digit keys move the hotbar's highlighted slot")

    def walk(self):
        # The pointer rests over the world, away from the display's buttons.
        self.window.xdotool("mousemove", "--sync", "--window", self.window.id, "700", "300")
        before = self.shot("keys-2-before-walk")
        self.keys("key", "bracketleft")
        self.keys("keydown", "d", "sleep", "1.5", "keyup", "d")
        time.sleep(1.0)
        after = self.shot("keys-3-after-walk")
        band = (0, before.height - 200, before.width, 120)
        moved = sum(1 for y in range(band[1], band[1] + band[3], 4) for x in range(0, band[2], 4)
                    if before.pixel(x, y) != after.pixel(x, y))
        self.check(moved > 100, "holding D in free movement moves the player and the view with it")

    @staticmethod
    def white_pixels(shot):
        """Near-white pixels over the ground left of the hotbar, every other one."""
        return sum(1 for y in range(450, shot.height - 100, 2) for x in range(0, shot.width - 160, 2)
                   if min(shot.pixel(x, y)) > 235)

    def debug_keys(self):
        """'.' draws the collision shapes' white outlines over the blocks and hides them again."""
        self.window.xdotool("mousemove", "--sync", "--window", self.window.id, "700", "300")
        plain = self.white_pixels(self.shot("keys-4-debug-hidden"))
        self.keys("key", "period")
        self.check(wait_until(lambda: self.white_pixels(self.shot("keys-4-debug-shown")) > plain + 500, pause=1.0),
                   "'.' draws the white outlines of the physics shapes over the blocks")
        self.keys("key", "period")
        self.check(wait_until(lambda: self.white_pixels(self.shot("keys-4-debug-hidden-again")) < plain + 100,
                              pause=1.0),
                   "a second '.' hides them again")

    def game_menu(self):
        before = dark_share(self.shot("keys-4-menu-closed"))
        self.keys("key", "Escape")
        # The menu's panel lays its dark ground over the middle of the view; the daylit world there is lighter.
        self.check(before < 0.9 and wait_until(lambda: dark_share(self.shot("keys-5-menu-open")) >= 0.9, pause=1.0),
                   "Escape opens the game menu over the world")
        self.keys("key", "Escape")
        self.check(wait_until(lambda: dark_share(self.shot("keys-6-menu-closed-again")) <= before + 0.1, pause=1.0),
                   "Escape again closes the game menu")


def dark_share(shot):
    """The share of the menu panel's strip that is dark, as the panel's translucent ground is over any world."""
    left, top, width, height = MENU_PANEL
    dark = sum(1 for y in range(top, top + height) for x in range(left, left + width) if max(shot.pixel(x, y)) < 72)
    return dark / float(width * height)


if __name__ == "__main__":
    sys.exit(main(KeysSession, "hud keys session"))
