#!/usr/bin/env python3
"""Writes the camera screen's bundle pictures (flash, timer, camera-switch, album and smoothing
switches, the filter strip's cover and selection frame, the focus marker with its full-width low
line, the white flash frames) as plain PNGs drawn here, and its smoothing chime "betterSkin.m4a"
(a synthesised two-note chime encoded as AAC by the ffmpeg command), so nothing is copied from
anywhere. Run it again after changing the list below."""
import math
import os
import struct
import subprocess
import tempfile

from make_app_pictures import CLEAR, WHITE, HERE, cell, sized, write_all

GREY = (150, 150, 150, 255)
YELLOW = (255, 205, 60, 255)
PINK = (240, 110, 150, 255)


def ring(x, y, w, h, r, width):
    d = math.hypot(x - (w - 1) / 2, y - (h - 1) / 2)
    return abs(d - r) <= width / 2


def bolt(colour, crossed):
    # A lightning bolt; crossed out when the flash is off.
    def pixel(x, y, w, h):
        u, v = x / (w - 1), y / (h - 1)
        if crossed and abs(u - v) < 0.05 and 0.15 < u < 0.85:
            return WHITE
        upper = 0.15 <= v <= 0.55 and abs(u - (0.62 - (v - 0.15) * 0.6)) < 0.09
        lower = 0.45 <= v <= 0.85 and abs(u - (0.58 - (v - 0.45) * 0.6)) < 0.09
        return colour if upper or lower else CLEAR
    return pixel


def clock(colour, three):
    # A clock face; "3" seconds marked by a filled quarter when the timer is on.
    def pixel(x, y, w, h):
        cx, cy = (w - 1) / 2, (h - 1) / 2
        r = min(w, h) * 0.38
        if ring(x, y, w, h, r, 2.2):
            return colour
        dx, dy = x - cx, y - cy
        if abs(dx) < 1.2 and -r * 0.7 < dy <= 0:
            return colour
        if abs(dy) < 1.2 and 0 <= dx < r * 0.5:
            return colour
        if three and dx > 0 and dy < 0 and math.hypot(dx, dy) < r - 2:
            return (colour[0], colour[1], colour[2], 110)
        return CLEAR
    return pixel


def camera_switch(x, y, w, h):
    # A camera body with a round arrow inside.
    u, v = x / (w - 1), y / (h - 1)
    if 0.1 <= u <= 0.9 and 0.3 <= v <= 0.8 and (u < 0.15 or u > 0.85 or v < 0.35 or v > 0.75):
        return WHITE
    if 0.35 <= u <= 0.55 and 0.22 <= v <= 0.3:
        return WHITE
    if ring(x, y, w, h * 1.1, min(w, h) * 0.16, 2) and not (0.45 < u < 0.55):
        return WHITE
    return CLEAR


def album(x, y, w, h):
    # A framed landscape: the photo album.
    u, v = x / (w - 1), y / (h - 1)
    if 0.12 <= u <= 0.88 and 0.2 <= v <= 0.8:
        if u < 0.17 or u > 0.83 or v < 0.25 or v > 0.75:
            return WHITE
        if v > 0.75 - (0.5 - abs(u - 0.45)) * 0.8:
            return (120, 200, 120, 255)
        if math.hypot(u - 0.7, v - 0.38) < 0.07:
            return YELLOW
    return CLEAR


def smoothing(on):
    # A face with a sparkle; pink when smoothing is on.
    colour = PINK if on else WHITE
    def pixel(x, y, w, h):
        u, v = x / (w - 1), y / (h - 1)
        d = math.hypot(u - 0.45, v - 0.55)
        if abs(d - 0.3) < 0.04:
            return colour
        if on and d < 0.26:
            return (colour[0], colour[1], colour[2], 90)
        if abs(v - 0.48) < 0.04 and (abs(u - 0.35) < 0.04 or abs(u - 0.55) < 0.04):
            return colour
        if abs(v - 0.66) < 0.03 and abs(u - 0.45) < 0.1:
            return colour
        if (abs(u - 0.82) < 0.03 and abs(v - 0.18) < 0.12) or (abs(v - 0.18) < 0.03 and abs(u - 0.82) < 0.12):
            return colour
        return CLEAR
    return pixel


def effect_cover(x, y, w, h):
    # The strip's cover: a dark band at the bottom under the filter's name.
    return (0, 0, 0, 120) if cell(y) >= h * 0.72 else CLEAR


def effect_frame(x, y, w, h):
    # The selection frame round the chosen thumbnail.
    edge = min(cell(x), cell(y), w - 1 - cell(x), h - 1 - cell(y))
    return YELLOW if edge < 3 else CLEAR


def focus(x, y, w, h):
    # A square focus marker with corner ticks and a full-width low line.
    edge = min(cell(x), cell(y), w - 1 - cell(x), h - 1 - cell(y))
    if cell(y) >= h - 3:
        return YELLOW
    if edge < 2:
        return YELLOW
    mid = (w - 1) / 2
    if (abs(x - mid) < 1 and (y < 8 or y > h - 12)) or (abs(y - (h - 1) / 2) < 1 and (x < 8 or x > w - 9)):
        return YELLOW
    return CLEAR


def white_flash(n):
    # The flash frames after smoothing: a white glow fading outwards, smaller at each step.
    def pixel(x, y, w, h):
        d = math.hypot(x - (w - 1) / 2, y - (h - 1) / 2) / (min(w, h) / 2)
        reach = 1.0 - 0.25 * (n - 1)
        if d > reach:
            return CLEAR
        a = int(230 * (1 - d / reach))
        return (255, 255, 255, a)
    return pixel


PICTURES = [
    ("zq_icon_light", 40, 40, sized(bolt(YELLOW, False))),
    ("zq_icon_stop light", 40, 40, sized(bolt(WHITE, True))),
    ("zq_icon_time off", 40, 40, sized(clock(WHITE, False))),
    ("zq_icon_time3", 40, 40, sized(clock(YELLOW, True))),
    ("zq_icon_camera_switch", 40, 40, sized(camera_switch)),
    ("zq_icon_camera_album", 44, 44, sized(album)),
    ("zq_icon_meifu_normal", 46, 46, sized(smoothing(False))),
    ("zq_icon_meifu_click", 46, 46, sized(smoothing(True))),
    ("pic_camera_effect", 55, 55, sized(effect_cover)),
    ("pic_camera_effect_frame", 55, 55, sized(effect_frame)),
    ("focus＿success", 80, 80, sized(focus)),
] + [("zq_whitephoto_%d@2x" % n, 320, 320, sized(white_flash(n))) for n in (1, 2, 3)]


def chime():
    """16-bit mono PCM at 44100 Hz: two bell notes, 0.6 s."""
    rate, seconds = 44100, 0.6
    samples = []
    for i in range(int(rate * seconds)):
        t = i / rate
        note = 1318.5 if t < 0.15 else 1760.0
        start = 0 if t < 0.15 else 0.15
        env = math.exp(-(t - start) * 9)
        samples.append(int(9000 * env * math.sin(2 * math.pi * note * t)))
    data = struct.pack("<%dh" % len(samples), *samples)
    header = (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data)))
    return header + data


def write_chime():
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "chime.wav")
        with open(wav, "wb") as f:
            f.write(chime())
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "64k",
                        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
                        os.path.join(HERE, "betterSkin.m4a")], check=True)


def main():
    write_all(PICTURES)
    write_chime()


if __name__ == "__main__":
    main()
