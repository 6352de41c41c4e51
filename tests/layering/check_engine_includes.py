#!/usr/bin/env python3
"""Fails when a file under engine/ or extensions/ includes a header that only the game provides."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def resolves(root, header, folders):
    return any((root / folder / header).is_file() for folder in folders)


def main():
    root = pathlib.Path(sys.argv[1])
    faults = []
    for area in ("engine", "extensions"):
        for path in sorted((root / area).rglob("*")):
            if path.suffix not in (".h", ".hpp", ".cpp", ".cc", ".inl"):
                continue
            for header in INCLUDE.findall(path.read_text(errors="replace")):
                local = (path.parent / header).is_file()
                if not local and not resolves(root, header, ("engine", "extensions")) \
                        and resolves(root, header, ("game",)):
                    faults.append(f"{path.relative_to(root)} includes the game's {header}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
