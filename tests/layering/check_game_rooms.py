#!/usr/bin/env python3
"""Fails when a file of a game room includes a header of a room above its own, other than the crossings the
design makes on purpose. The rooms stand base <- world <- render <- gui <- shell."""
import pathlib
import re
import sys

ROOMS = ["base", "world", "render", "gui", "shell"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

# (room, header it reaches up to): why the design crosses there.
CROSSINGS = {
    ("world", "render/WorldRenderer.h"): "the zone makes its renderer; blocks, items and entities ask it for sprites and effects",
    ("world", "render/SceneRenderer.h"): "the zone makes the scene renderer that holds its layers",
    ("world", "render/Debris.h"): "the player and entities ask for debris effects",
    ("world", "shell/GameManager.h"): "the zone and the player tell the game manager",
    ("world", "shell/TcpClient.h"): "the player and its items send through the link",
    ("world", "gui/GameGui.h"): "the player and its items update the heads-up display",
    ("world", "gui/DefaultInputManager.h"): "the zone and the player enter and leave the input manager",
    ("world", "gui/items/ItemContainer.h"): "the player refreshes the open item windows",
    ("world", "gui/MultiLabel.h"): "entities are labelled with the interface's multi-label",
    ("render", "gui/GameGui.h"): "the scene renderer makes the interface layer; the vector layer reads it",
    ("render", "gui/MultiLabel.h"): "signs are labelled with the interface's multi-label",
    ("render", "shell/GameManager.h"): "the light map and the vector layer read the game manager's settings",
    ("gui", "shell/GameManager.h"): "the interface and the input manager tell the game manager",
}


def room_of(root, path):
    parts = path.relative_to(root).parts
    return parts[0] if len(parts) > 1 and parts[0] in ROOMS else None


def main():
    root = pathlib.Path(sys.argv[1]) / "game"
    rank = {room: index for index, room in enumerate(ROOMS)}
    faults = []
    for path in sorted(root.rglob("*")):
        room = room_of(root, path)
        if room is None or path.suffix not in (".h", ".cpp"):
            continue
        for header in INCLUDE.findall(path.read_text(errors="replace")):
            target = header.split("/")[0]
            if target not in rank or not (root / header).is_file() or rank[target] <= rank[room]:
                continue
            if (room, header) not in CROSSINGS:
                faults.append(f"game/{path.relative_to(root)} reaches up from {room} to {header}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
