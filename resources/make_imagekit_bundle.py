#!/usr/bin/env python3
"""Writes the image kit's resource bundle, SXImageProcessingKitBundle.bundle: the curve files
(four 256-byte tables: master, red, green, blue), the texture layers (PNG pictures whose first 30
bytes are scrambled by the kit's scheme, read from src/imagekit/KitLayerScheme.inc) and the cover
pictures (plain PNG or baseline JPEG). Everything is drawn here, so nothing is copied from
anywhere. Each preset gets a deliberate look; run it again after changing a definition below."""
import math
import os
import re
import struct
import zlib

from make_app_pictures import png

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLE = os.path.join(HERE, "SXImageProcessingKitBundle.bundle")
SCHEME = os.path.join(HERE, "..", "src", "imagekit", "KitLayerScheme.inc")


def layer_key():
    text = "\n".join(l for l in open(SCHEME).read().splitlines() if not l.strip().startswith("//"))
    key = [int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]{2}", text)]
    assert len(key) == 30, "the layer scheme has 30 bytes"
    return key


# ---------------------------------------------------------------- curves

def spline(points):
    """256 values through the control points (x, y) by a monotone cubic (Fritsch-Carlson)."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    n = len(points)
    d = [(ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) for i in range(n - 1)]
    m = [d[0]] + [(d[i - 1] + d[i]) / 2 if d[i - 1] * d[i] > 0 else 0 for i in range(1, n - 1)] + [d[-1]]
    for i in range(n - 1):
        if d[i] == 0:
            m[i] = m[i + 1] = 0
            continue
        a, b = m[i] / d[i], m[i + 1] / d[i]
        s = a * a + b * b
        if s > 9:
            t = 3 / math.sqrt(s)
            m[i], m[i + 1] = t * a * d[i], t * b * d[i]
    out = []
    for x in range(256):
        i = max(j for j in range(n - 1) if xs[j] <= x) if x < xs[-1] else n - 2
        h = xs[i + 1] - xs[i]
        t = (x - xs[i]) / h
        h00, h10 = 2 * t ** 3 - 3 * t ** 2 + 1, t ** 3 - 2 * t ** 2 + t
        h01, h11 = -2 * t ** 3 + 3 * t ** 2, t ** 3 - t ** 2
        y = h00 * ys[i] + h10 * h * m[i] + h01 * ys[i + 1] + h11 * h * m[i + 1]
        out.append(max(0, min(255, int(round(y)))))
    return out


IDENT = [(0, 0), (255, 255)]


def s_curve(k):
    """Contrast around the middle: k > 0 steeper."""
    return [(0, 0), (64, max(0, 64 - k)), (192, min(255, 192 + k)), (255, 255)]


def lift(black, white=255, mid=None):
    """Faded ends: black raised, white lowered, the middle optionally moved."""
    pts = [(0, black)]
    if mid is not None:
        pts.append((128, mid))
    pts.append((255, white))
    return pts


# name: (master, red, green, blue) as control points.
CURVES = {
    "jingdianHDR.hhsl": (s_curve(14), [(0, 0), (128, 132), (255, 255)], IDENT, [(0, 0), (128, 124), (255, 250)]),
    "bluetone.curve": (s_curve(8), [(0, 0), (128, 112), (255, 235)], [(0, 0), (128, 128), (255, 250)], lift(30, 255, 152)),
    "qingxin.hhsl": ([(0, 10), (128, 150), (255, 255)], [(0, 0), (128, 120), (255, 245)], lift(8, 255, 136), lift(16, 255, 140)),
    # Applied between the two halves of the kit's luma/chroma pair: R is luma, G and B chroma
    # (128 neutral), so the chroma tables stay close to the identity.
    "dreamy.curve": ([(0, 0), (255, 255)], [(0, 24), (96, 128), (255, 252)], [(0, 4), (128, 131), (255, 251)], [(0, 2), (128, 126), (255, 250)]),
    "sunny.amp": ([(0, 6), (128, 142), (255, 255)], [(0, 10), (128, 146), (255, 255)], [(0, 4), (128, 132), (255, 250)], [(0, 0), (128, 112), (255, 228)]),
    "ClassicLomo.hhsl": (s_curve(26), [(0, 0), (100, 92), (200, 214), (255, 255)], [(0, 0), (128, 136), (255, 255)], [(0, 40), (128, 120), (255, 200)]),
    "xuancaiLOMO.hhsl": (s_curve(22), [(0, 0), (128, 140), (255, 255)], [(0, 0), (128, 128), (255, 255)], [(0, 20), (128, 116), (255, 235)]),
    "banbo.hhsl": (lift(36, 236, 132), [(0, 10), (128, 136), (255, 250)], IDENT, [(0, 20), (128, 118), (255, 222)]),
    "jiushiguang.hhsl": (lift(26, 242, 130), [(0, 20), (128, 146), (255, 255)], [(0, 10), (128, 130), (255, 240)], [(0, 0), (128, 104), (255, 206)]),
    "laozhaopian.hhsl": (lift(30, 232, 126), [(0, 24), (128, 150), (255, 252)], [(0, 16), (128, 132), (255, 236)], [(0, 8), (128, 100), (255, 196)]),
    "xuanguang.hhsl": ([(0, 0), (96, 112), (200, 228), (255, 255)], [(0, 0), (128, 134), (255, 255)], [(0, 0), (128, 122), (255, 248)], [(0, 0), (128, 140), (255, 255)]),
    "xuehua.hhsl": ([(0, 16), (128, 150), (255, 255)], [(0, 0), (128, 118), (255, 240)], [(0, 0), (128, 128), (255, 250)], [(0, 24), (128, 148), (255, 255)]),
    "nihong.hhsl": (s_curve(18), [(0, 20), (128, 140), (255, 255)], [(0, 0), (128, 108), (255, 236)], [(0, 40), (128, 150), (255, 255)]),
    "strong_constract.amp": (s_curve(40), IDENT, IDENT, IDENT),
    "youhua.hhsl": (s_curve(16), [(0, 8), (128, 142), (255, 255)], [(0, 0), (128, 130), (255, 246)], [(0, 0), (128, 110), (255, 224)]),
    "E_yellow.amp": ([(0, 0), (128, 134), (255, 255)], [(0, 10), (128, 140), (255, 255)], [(0, 6), (128, 136), (255, 252)], [(0, 0), (128, 96), (255, 200)]),
    "xinguang.hhsl": (s_curve(12), [(0, 0), (128, 112), (255, 236)], [(0, 0), (128, 122), (255, 246)], [(0, 30), (128, 150), (255, 255)]),
    "old_with_frame.amp": (lift(20, 240, 128), [(0, 18), (128, 146), (255, 250)], [(0, 12), (128, 130), (255, 236)], [(0, 4), (128, 104), (255, 204)]),
    "autumn.curve": ([(0, 0), (128, 126), (255, 255)], [(0, 12), (128, 152), (255, 255)], [(0, 4), (128, 124), (255, 236)], [(0, 0), (128, 92), (255, 196)]),
    "HDR.hhsl": ([(0, 0), (48, 40), (128, 136), (208, 222), (255, 255)], IDENT, IDENT, IDENT),
    "mofangjingdianHDR.hhsl": ([(0, 0), (48, 34), (128, 138), (208, 230), (255, 255)], [(0, 0), (128, 134), (255, 255)], IDENT, [(0, 0), (128, 120), (255, 245)]),
    "shiguang.hhsl": (lift(28, 240, 134), [(0, 12), (128, 142), (255, 252)], [(0, 6), (128, 130), (255, 242)], [(0, 18), (128, 112), (255, 214)]),
    "nashiv.hhsl": (lift(30, 250, 138), [(0, 40), (128, 150), (255, 255)], [(0, 20), (128, 132), (255, 246)], [(0, 60), (128, 134), (255, 220)]),
    "Memory.hhsl": (lift(40, 236, 130), [(0, 10), (128, 130), (255, 245)], [(0, 16), (128, 134), (255, 245)], [(0, 34), (128, 138), (255, 240)]),
    "Lake.hhsl": (s_curve(10), [(0, 0), (128, 114), (255, 236)], [(0, 10), (128, 138), (255, 252)], [(0, 26), (128, 146), (255, 255)]),
    "amaro.hhsl": ([(0, 20), (128, 148), (255, 255)], [(0, 10), (128, 132), (255, 250)], [(0, 10), (128, 136), (255, 252)], [(0, 30), (128, 140), (255, 240)]),
    "lightleak.hhsl": ([(0, 10), (128, 138), (255, 255)], [(0, 16), (128, 146), (255, 255)], [(0, 6), (128, 128), (255, 244)], [(0, 0), (128, 110), (255, 220)]),
    "Ansel.hhsl": ([(0, 0), (60, 36), (128, 132), (196, 222), (255, 255)], IDENT, IDENT, IDENT),
    "menglong.hhsl": (lift(30, 250, 146), [(0, 6), (128, 134), (255, 255)], IDENT, [(0, 10), (128, 136), (255, 255)]),
    "lomopath.hhsl": (s_curve(24), [(0, 0), (128, 124), (255, 250)], [(0, 10), (128, 140), (255, 255)], [(0, 24), (128, 116), (255, 220)]),
    "Castle.hhsl": (lift(24, 238, 124), [(0, 0), (128, 120), (255, 240)], [(0, 12), (128, 132), (255, 248)], [(0, 22), (128, 136), (255, 246)]),
    "Gothic.hhsl": ([(0, 0), (80, 48), (160, 150), (255, 240)], [(0, 0), (128, 118), (255, 240)], [(0, 0), (128, 124), (255, 246)], [(0, 20), (128, 140), (255, 255)]),
}


def curve_bytes(tables):
    data = bytearray()
    for pts in tables:
        data.extend(spline(pts))
    assert len(data) == 1024
    return bytes(data)


# ---------------------------------------------------------------- pictures

class Grain:
    """A small deterministic generator, so the files come out the same on every run."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (self.s * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.s >> 8

    def unit(self):
        return self.next() / float(1 << 24)


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(x + (y - x) * t) for x, y in zip(a, b))


def radial(w, h, x, y):
    """0 at the centre, about 1 at the corners."""
    dx, dy = (x - (w - 1) / 2) / (w / 2), (y - (h - 1) / 2) / (h / 2)
    return min(1.0, math.sqrt(dx * dx + dy * dy) / math.sqrt(2))


def smooth(e0, e1, v):
    t = max(0.0, min(1.0, (v - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def vignette(centre, edge, start=0.45, end=1.0):
    def make(w, h):
        return lambda x, y: mix(centre, edge, smooth(start, end, radial(w, h, x, y))) + (255,)
    return make


def gradient(top, bottom, grain=0, seed=1):
    def make(w, h):
        g = Grain(seed)
        def pixel(x, y):
            n = (g.unit() - 0.5) * grain
            return tuple(clamp(c + n) for c in mix(top, bottom, y / max(1, h - 1))) + (255,)
        return pixel
    return make


def diagonal(a, b, grain=0, seed=3):
    def make(w, h):
        g = Grain(seed)
        def pixel(x, y):
            n = (g.unit() - 0.5) * grain
            t = (x / max(1, w - 1) + y / max(1, h - 1)) / 2
            return tuple(clamp(c + n) for c in mix(a, b, t)) + (255,)
        return pixel
    return make


def spots(base, spot, count, radius, seed, edge=None):
    """Soft blotches of `spot` over `base` (mottled film, paper stains); an optional dark edge."""
    def make(w, h):
        g = Grain(seed)
        blobs = [(g.unit() * w, g.unit() * h, radius * (0.4 + g.unit()), 0.3 + 0.7 * g.unit()) for _ in range(count)]
        def pixel(x, y):
            t = 0.0
            for bx, by, r, k in blobs:
                d = math.hypot(x - bx, y - by)
                if d < r:
                    t = max(t, k * (1 - d / r) ** 2)
            c = mix(base, spot, t)
            if edge is not None:
                c = mix(c, edge, smooth(0.55, 1.0, radial(w, h, x, y)))
            return c + (255,)
        return pixel
    return make


def sparkles(colours, count, radius, seed, glow=0.0):
    """Points of light on black, for the screen blends (black leaves the picture alone)."""
    def make(w, h):
        g = Grain(seed)
        dots = [(g.unit() * w, g.unit() * h, radius * (0.3 + g.unit()), colours[g.next() % len(colours)]) for _ in range(count)]
        def pixel(x, y):
            acc = [0.0, 0.0, 0.0]
            for bx, by, r, col in dots:
                d = math.hypot(x - bx, y - by)
                if d < r:
                    k = (1 - d / r) ** 2
                    for i in range(3):
                        acc[i] += col[i] * k
            if glow:
                k = glow * (1 - smooth(0.0, 0.8, radial(w, h, x, y)))
                acc = [a + 60 * k for a in acc]
            return tuple(clamp(a) for a in acc) + (255,)
        return pixel
    return make


def scratches(count, seed):
    """Old-film dust and vertical scratches on black."""
    def make(w, h):
        g = Grain(seed)
        lines = [(g.unit() * w, 0.6 + g.unit(), 40 + g.next() % 80) for _ in range(count)]
        dust = [(g.unit() * w, g.unit() * h, 0.8 + 1.5 * g.unit()) for _ in range(count * 6)]
        def pixel(x, y):
            v = 0.0
            for lx, width, level in lines:
                d = abs(x - lx - 3 * math.sin(y / 23.0 + lx))
                if d < width:
                    v = max(v, level * (1 - d / width))
            for dx, dy, r in dust:
                d = math.hypot(x - dx, y - dy)
                if d < r:
                    v = max(v, 150 * (1 - d / r))
            return (clamp(v), clamp(v * 0.95), clamp(v * 0.85), 255)
        return pixel
    return make


def canvas_weave(base, seed):
    """Oil-painting canvas: a fine weave around mid grey (soft light keeps the picture's tones)."""
    def make(w, h):
        g = Grain(seed)
        def pixel(x, y):
            v = 6 * math.sin(x * 1.9) * math.sin(y * 0.35) + 6 * math.sin(y * 1.9) * math.sin(x * 0.35)
            v += (g.unit() - 0.5) * 6
            return tuple(clamp(c + v) for c in base) + (255,)
        return pixel
    return make


def frame(colour, inner, rough=0.0, seed=5, corner=0.0):
    """A border of `colour` `inner` (fraction of the short side) wide, clear inside; the inner
    edge softened, rounded or roughened."""
    def make(w, h):
        g = Grain(seed)
        jitter = [g.unit() for _ in range(512)]
        side = min(w, h)
        def pixel(x, y):
            b = inner * side
            r = corner * side
            # Distance inside the clear window, rounded at its corners.
            cx = min(max(x, b + r), w - 1 - b - r)
            cy = min(max(y, b + r), h - 1 - b - r)
            d = r - math.hypot(x - cx, y - cy) if r else min(x - b, y - b, w - 1 - b - x, h - 1 - b - y)
            d += rough * side * (jitter[(x * 7 + y * 13) % 512] - 0.5) * 0.05
            a = 1 - smooth(-1.5, 1.5, d)
            return tuple(colour[:3]) + (clamp(255 * a * (colour[3] / 255.0)),)
        return pixel
    return make


def flare(centre, colour, size, seed=9):
    """A soft sun flare on black with a few rings along its axis."""
    def make(w, h):
        cx, cy = centre[0] * w, centre[1] * h
        def pixel(x, y):
            d = math.hypot(x - cx, y - cy) / (size * min(w, h))
            v = math.exp(-d * d * 3)
            for k, t in ((0.35, 0.9), (0.2, 1.5)):
                rx, ry = cx + (w / 2 - cx) * t * 2, cy + (h / 2 - cy) * t * 2
                dd = math.hypot(x - rx, y - ry) / (0.12 * min(w, h))
                v += k * math.exp(-dd * dd * 4)
            return tuple(clamp(c * v) for c in colour) + (255,)
        return pixel
    return make


def leak(colours, seed=11):
    """Light leaking in from one edge: warm bands fading into black (for a lighten blend)."""
    def make(w, h):
        def pixel(x, y):
            u, v = x / max(1, w - 1), y / max(1, h - 1)
            t = max(0.0, 1 - (u * 1.4 + 0.3 * math.sin(v * 4.0)))
            c = colours[0] if t > 0.6 else colours[1]
            return tuple(clamp(cc * t) for cc in c) + (255,)
        return pixel
    return make


def foam(seed=13):
    """Sea spray: faint streaks and drops, mostly near black (an added blend only lightens)."""
    def make(w, h):
        g = Grain(seed)
        drops = [(g.unit() * w, g.unit() * h, 1 + 4 * g.unit()) for _ in range(140)]
        def pixel(x, y):
            v = 18 + 14 * math.sin(x / 9.0 + 2 * math.sin(y / 17.0))
            for dx, dy, r in drops:
                d = math.hypot(x - dx, y - dy)
                if d < r:
                    v = max(v, 200 * (1 - d / r))
            return (clamp(v * 0.92), clamp(v * 0.97), clamp(v), 255)
        return pixel
    return make


def haze():
    def make(w, h):
        def pixel(x, y):
            v = 70 * (1 - smooth(0.1, 1.0, radial(w, h, x, y))) + 20
            return (clamp(v), clamp(v), clamp(v * 1.05), 255)
        return pixel
    return make


WARM_WHITE = (255, 244, 226)
PAPER = (246, 236, 214)

# Layers (scrambled, no extension): name, width, height, maker. Every layer is opaque: the modes
# that take them divide by the layer's alpha.
LAYERS = [
    ("ClassicLomo", 192, 192, vignette((255, 255, 255), (70, 60, 40), 0.35)),
    ("xuancailayer", 192, 192, vignette((255, 255, 255), (90, 70, 80), 0.4)),
    ("xuancailayer2", 192, 192, diagonal((200, 150, 110), (110, 150, 200))),
    ("banbolayer", 192, 192, spots((128, 128, 128), (180, 170, 150), 30, 26, 21)),
    ("banbolayer2", 192, 192, spots(PAPER, (214, 196, 168), 18, 30, 22, edge=(180, 160, 130))),
    ("jiushiguanglayer", 192, 192, vignette((255, 250, 240), (110, 80, 50), 0.4)),
    ("laozhaopianlayer1", 192, 192, scratches(9, 31)),
    ("xuanguanglayer", 192, 192, sparkles([(255, 210, 150), (180, 200, 255), (255, 170, 200)], 14, 40, 33, glow=1.0)),
    ("xuehualayer", 128, 320, sparkles([(255, 255, 255), (230, 240, 255)], 90, 5, 41)),
    ("nihonglayer", 128, 320, sparkles([(255, 60, 180), (60, 200, 255), (180, 80, 255)], 40, 14, 43)),
    ("youhualayer1", 192, 192, canvas_weave((128, 124, 118), 51)),
    ("xinguanglayer", 128, 320, sparkles([(255, 255, 230), (200, 220, 255)], 60, 6, 47)),
    ("shiguanglayer1", 192, 192, gradient((190, 160, 120), (120, 120, 150))),
    ("shiguanglayer2", 192, 192, vignette((255, 255, 255), (200, 190, 175), 0.5)),
    ("memorylayer1", 192, 192, spots(WARM_WHITE, (230, 214, 190), 12, 40, 61, edge=(190, 180, 170))),
    ("Lakelayer", 192, 192, gradient((210, 235, 240), (230, 245, 225), grain=4, seed=63)),
    ("amarolayer", 192, 192, vignette((255, 250, 235), (200, 170, 150), 0.3)),
    ("ansellayer", 192, 192, vignette((255, 255, 255), (120, 120, 120), 0.4)),
    ("lomopathlayer", 192, 192, vignette((255, 255, 250), (60, 70, 50), 0.35)),
    ("castlelayer1", 192, 192, spots((250, 242, 228), (226, 212, 190), 10, 44, 71, edge=(150, 140, 130))),
    ("gothiclayer", 192, 192, vignette((235, 238, 245), (30, 30, 40), 0.25)),
]

# Covers (plain files): name, width, height, maker. The frames laid over with the normal blend
# carry transparency; the rest are opaque.
COVERS = [
    ("sunny.jpg", 256, 256, flare((0.2, 0.18), (255, 200, 120), 0.45)),
    ("texture_frame.png", 320, 320, frame((24, 20, 18, 255), 0.035, rough=1.0)),
    ("ClassicLomoLayer2.png", 192, 192, vignette((200, 190, 170), (60, 50, 40), 0.1)),
    ("jiushiguanglayer2.png", 192, 192, diagonal((220, 170, 110), (120, 90, 70))),
    ("laozhaopianlayercover.png", 320, 320, frame((238, 230, 212, 255), 0.05, rough=2.0, seed=7)),
    ("youhualayercover.png", 320, 320, frame((92, 58, 30, 255), 0.06, corner=0.02)),
    ("e_yellow.jpg", 256, 256, gradient((90, 70, 10), (50, 30, 0))),
    ("spoondrift.png", 192, 192, foam()),
    ("old_with_frame.png", 320, 320, frame((250, 248, 240, 255), 0.045, corner=0.06)),
    ("amarolayer2.png", 192, 192, gradient((170, 150, 130), (120, 130, 150))),
    ("lightleaklayer.png", 192, 192, leak([(255, 140, 40), (230, 60, 60)])),
    ("menglong.png", 192, 192, haze()),
    ("castlelayer2.png", 192, 192, canvas_weave((128, 128, 128), 73)),
]


# ---------------------------------------------------------------- baseline JPEG

def jpeg(width, height, pixel, q=3):
    """Baseline JPEG bytes (4:4:4, a flat quantiser of q, simple fixed-length Huffman codes)."""
    zz = sorted(((r, c) for r in range(8) for c in range(8)),
                key=lambda p: (p[0] + p[1], p[0] if (p[0] + p[1]) % 2 else -p[0]))
    cos = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1) / 2 for x in range(8)] for u in range(8)]
    rows = [[pixel(x, y) for x in range(width)] for y in range(height)]
    planes = []
    for y in range(height):
        line = []
        for x in range(width):
            r, g, b = rows[y][x][:3]
            line.append((0.299 * r + 0.587 * g + 0.114 * b - 128,
                         -0.168736 * r - 0.331264 * g + 0.5 * b,
                         0.5 * r - 0.418688 * g - 0.081312 * b))
        planes.append(line)
    ac_symbols = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
    ac_code = {s: i for i, s in enumerate(ac_symbols)}
    out = bytearray()
    acc, nbits = 0, 0

    def put(value, bits):
        nonlocal acc, nbits
        acc = (acc << bits) | (value & ((1 << bits) - 1))
        nbits += bits
        while nbits >= 8:
            byte = (acc >> (nbits - 8)) & 0xFF
            out.append(byte)
            if byte == 0xFF:
                out.append(0)
            nbits -= 8
        acc &= (1 << nbits) - 1

    def magnitude(v):
        size = abs(v).bit_length()
        return size, (v if v >= 0 else v + (1 << size) - 1)

    previous = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for comp in range(3):
                block = [[planes[min(height - 1, by + y)][min(width - 1, bx + x)][comp] for x in range(8)] for y in range(8)]
                tmp = [[sum(cos[u][x] * block[y][x] for x in range(8)) for u in range(8)] for y in range(8)]
                coef = [[sum(cos[v][y] * tmp[y][u] for y in range(8)) for u in range(8)] for v in range(8)]
                quant = [int(round(coef[r][c] / q)) for r, c in zz]
                size, bits = magnitude(quant[0] - previous[comp])
                previous[comp] = quant[0]
                put(size, 4)
                put(bits, size)
                run = 0
                for v in quant[1:]:
                    if v == 0:
                        run += 1
                        continue
                    while run > 15:
                        put(ac_code[0xF0], 8)
                        run -= 16
                    size, bits = magnitude(v)
                    put(ac_code[(run << 4) | size], 8)
                    put(bits, size)
                    run = 0
                if run:
                    put(ac_code[0x00], 8)
    if nbits:
        put((1 << (8 - nbits)) - 1, 8 - nbits)

    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    dc_table = bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12))
    ac_table = bytes([0] * 7 + [len(ac_symbols)] + [0] * 8) + bytes(ac_symbols)
    return (b"\xff\xd8" +
            segment(0xDB, bytes([0]) + bytes([q] * 64)) +
            segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0])) +
            segment(0xC4, bytes([0x00]) + dc_table + bytes([0x10]) + ac_table) +
            segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])) +
            bytes(out) + b"\xff\xd9")


def opaque_rgb(make, w, h):
    px = make(w, h)
    return lambda x, y: px(x, y)[:3]


def write(name, data):
    with open(os.path.join(BUNDLE, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(BUNDLE, exist_ok=True)
    for name, tables in CURVES.items():
        write(name, curve_bytes(tables))
    key = layer_key()
    for name, w, h, make in LAYERS:
        data = bytearray(png(w, h, opaque_rgb(make, w, h), channels=3))
        for i in range(30):
            data[i] ^= key[i]
        write(name, bytes(data))
    for name, w, h, make in COVERS:
        if name.endswith(".jpg"):
            write(name, jpeg(w, h, make(w, h)))
        elif make.__qualname__.startswith("frame"):
            write(name, png(w, h, make(w, h)))
        else:
            write(name, png(w, h, opaque_rgb(make, w, h), channels=3))


if __name__ == "__main__":
    main()
