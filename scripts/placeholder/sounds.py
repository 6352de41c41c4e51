"""Short generated sounds: one soft tone per name, as Ogg Vorbis."""
import math
import os
import struct
import subprocess
import wave
import zlib

from .frames import MISSING_ON_PURPOSE

SOUNDS = ["theme-v1-loop", "jetpack", "wind_desert_01_30", "forest_rain_01_15", "rain_forest_02_15",
          "thunder_14", "click", "error", "respawn", "teleport", "footstep", "craft"]


def fixture_sounds(game):
    sounds = []
    for group in ("items", "emitters", "entities"):
        for definition in game.get(group, {}).values():
            for key in ("sound", "death sound", "ambient sound", "power on"):
                value = definition.get(key)
                sounds += value if isinstance(value, list) else [value]
    for tracks in game.get("audio", {}).get("ambient", {}).values():
        sounds += tracks
    return [s for s in dict.fromkeys(sounds) if isinstance(s, str) and not any(w in s for w in MISSING_ON_PURPOSE)]


def write_sound(folder, name, encoder):
    """A quarter second of a soft tone, as Ogg Vorbis."""
    rate, seconds = 22050, 0.25
    pitch = 220 + 40 * (sum(name.encode()) % 12)
    samples = b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * pitch * i / rate)))
                       for i in range(int(rate * seconds)))
    wav_path = os.path.join(folder, name + ".wav")
    with wave.open(wav_path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples)
    # A fixed stream serial keeps the file the same on every run.
    serial = str(zlib.crc32(name.encode()) & 0x7fffffff)
    subprocess.run([encoder, "-Q", "-s", serial, "-o", os.path.join(folder, name + ".ogg"), wav_path], check=True)
    os.remove(wav_path)
