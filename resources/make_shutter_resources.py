#!/usr/bin/env python3
"""Writes the shutter iris's and the self-timer's resources: the closed-iris picture, the blades'
pattern tile and the countdown's turning ring as plain PNGs drawn here, and the tick "timer.caf"
(a short click as 16-bit stereo 44100 Hz PCM in a CAF file), so nothing is copied from anywhere.
Run it again after changing anything below."""
import math
import os
import struct

from make_app_pictures import CLEAR, HERE, cell, sized, write_all


def static_iris(x, y, w, h):
    # A dark lens mount with eight closed blades meeting in the middle: each blade is a slice of
    # the disc, shaded by its angle, with a thin lighter seam between neighbours.
    cx, cy = (w - 1) / 2, (h - 1) / 2
    d = math.hypot(x - cx, y - cy)
    r = min(w, h) / 2 - 6
    if d > r + 4:
        return (18, 18, 20, 255)
    if d > r:
        return (70, 70, 74, 255)
    # Blades are bent: the angle drifts with the distance so the seams spiral in.
    a = (math.atan2(y - cy, x - cx) + d / r * 0.9) % (2 * math.pi)
    k = a / (2 * math.pi / 8)
    part = k - math.floor(k)
    if part < 0.03:
        return (120, 120, 126, 255)
    shade = 38 + int(30 * part) + int(14 * math.cos(a))
    return (shade, shade, shade + 4, 255)


def iris_background(x, y, w, h):
    # The blades' brushed-metal tile: fine diagonal stripes on dark grey; repeats seamlessly.
    # Drawn on whole points, so the tile still repeats seamlessly at 2x.
    x, y = cell(x), cell(y)
    t = (x + y) % w
    stripe = 8 if t % 4 < 2 else 0
    grain = ((x * 7 + y * 13) % 5) - 2
    v = 52 + stripe + grain
    return (v, v, v + 3, 255)


def rotation_ring(x, y, w, h):
    # A white ring with a bright head and a fading tail, so its turning shows.
    cx, cy = (w - 1) / 2, (h - 1) / 2
    d = math.hypot(x - cx, y - cy)
    r = min(w, h) / 2 - 2
    if not (r - 4 <= d <= r):
        return CLEAR
    a = (math.atan2(y - cy, x - cx) + math.pi / 2) % (2 * math.pi)
    alpha = int(60 + 195 * a / (2 * math.pi))
    return (255, 255, 255, alpha)


PICTURES = [
    ("is_camera_static_iris", 320, 426, sized(static_iris)),
    ("is_camera_iris_background", 32, 32, sized(iris_background)),
    ("icon_rotation_time", 90, 90, sized(rotation_ring)),
]


def caf(frames, rate=44100, channels=2):
    """A CAF file of 16-bit little-endian signed PCM; `frames` is a list of sample tuples."""
    desc = struct.pack(">dIIIIII", float(rate), 0x6C70636D,  # 'lpcm'
                       0x2,  # little-endian integers
                       2 * channels, 1, channels, 16)
    data = b"".join(struct.pack("<" + "h" * channels, *f) for f in frames)
    out = b"caff" + struct.pack(">HH", 1, 0)
    out += b"desc" + struct.pack(">q", len(desc)) + desc
    out += b"data" + struct.pack(">q", len(data) + 4) + struct.pack(">I", 0) + data
    return out


def tick(rate=44100):
    # 60 ms of a 2 kHz tone under a fast decay: a clock's tick.
    frames = []
    for n in range(int(rate * 0.06)):
        t = n / rate
        v = int(12000 * math.exp(-t * 90) * math.sin(2 * math.pi * 2000 * t))
        frames.append((v, v))
    return frames


def main():
    write_all(PICTURES)
    with open(os.path.join(HERE, "timer.caf"), "wb") as f:
        f.write(caf(tick()))


if __name__ == "__main__":
    main()
