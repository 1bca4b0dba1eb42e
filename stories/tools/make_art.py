#!/usr/bin/env python3
"""Draws every picture of the sample stories and writes the sound and video files, and draws the few
interface pictures packaged with the game (assets/pictures/ui: the coin and diamond icons, the wardrobe's
mannequin; assets/Icons: the tab icons).

Standard library only: pictures are painted on an RGBA canvas and written as PNG with zlib.
Run from anywhere:  python3 stories/tools/make_art.py
The output is committed; run it again after changing a drawing.
"""
import math
import os
import struct
import wave
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---------------------------------------------------------------- canvas and PNG

class Canvas:
    def __init__(self, w, h, color=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = bytearray(bytes(color) * (w * h))

    def blend(self, x, y, color, cover=1.0):
        if x < 0 or y < 0 or x >= self.w or y >= self.h or cover <= 0:
            return
        r, g, b, a = color
        a = a / 255.0 * min(1.0, cover)
        i = (y * self.w + x) * 4
        p = self.px
        da = p[i + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k, c in enumerate((r, g, b)):
            p[i + k] = int((c * a + p[i + k] * da * (1 - a)) / oa + 0.5)
        p[i + 3] = int(oa * 255 + 0.5)

    def gradient(self, top, bottom, y0=0, y1=None):
        y1 = self.h if y1 is None else y1
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3)) + (255,)
            row = bytes(c) * self.w
            self.px[y * self.w * 4:(y + 1) * self.w * 4] = row

    def ellipse(self, cx, cy, rx, ry, color):
        for y in range(int(cy - ry - 1), int(cy + ry + 2)):
            for x in range(int(cx - rx - 1), int(cx + rx + 2)):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                d = math.sqrt(dx * dx + dy * dy)
                edge = (1 - d) * min(rx, ry)
                if edge > -0.5:
                    self.blend(x, y, color, edge + 0.5)

    def circle(self, cx, cy, r, color):
        self.ellipse(cx, cy, r, r, color)

    def arc(self, cx, cy, r, width, a0, a1, color):
        """Ring segment between angles a0..a1 (degrees, 0 = right, 90 = down)."""
        for y in range(int(cy - r - width), int(cy + r + width + 1)):
            for x in range(int(cx - r - width), int(cx + r + width + 1)):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                d = math.hypot(dx, dy)
                ang = math.degrees(math.atan2(dy, dx)) % 360
                lo, hi = a0 % 360, a1 % 360
                inside = lo <= ang <= hi if lo <= hi else (ang >= lo or ang <= hi)
                if inside:
                    edge = width / 2 - abs(d - r)
                    if edge > -0.5:
                        self.blend(x, y, color, edge + 0.5)

    def polygon(self, points, color):
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            n = len(points)
            for i in range(n):
                (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
                if (y1 <= yc < y2) or (y2 <= yc < y1):
                    xs.append(x1 + (yc - y1) * (x2 - x1) / (y2 - y1))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(round(xs[i])), int(round(xs[i + 1]))):
                    self.blend(x, y, color)

    def rect(self, x0, y0, x1, y1, color):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], color)

    def rounded(self, x0, y0, x1, y1, r, color):
        """Rounded rectangle, each pixel blended once so translucent colours stay even."""
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                px, py = x + 0.5, y + 0.5
                dx = max(x0 + r - px, 0, px - (x1 - r))
                dy = max(y0 + r - py, 0, py - (y1 - r))
                self.blend(x, y, color, r - math.hypot(dx, dy) + 0.5)

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], color)

    def star(self, cx, cy, r, color, points=5):
        pts = []
        for i in range(points * 2):
            rr = r if i % 2 == 0 else r * 0.45
            a = math.pi * i / points - math.pi / 2
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        self.polygon(pts, color)

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = bytearray()
        stride = self.w * 4
        prev = bytes(stride)
        for y in range(self.h):
            row = self.px[y * stride:(y + 1) * stride]
            sub = bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 255 for i in range(stride))
            up = bytes((row[i] - prev[i]) & 255 for i in range(stride))
            best = min(((0, bytes(row)), (1, sub), (2, up)),
                       key=lambda f: sum(v if v < 128 else 256 - v for v in f[1]))
            raw.append(best[0])
            raw += best[1]
            prev = row
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def rgba(hexcolor, a=255):
    h = hexcolor.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


def out(*parts):
    return os.path.join(ROOT, *parts)


# ---------------------------------------------------------------- scenery

def stars(c, count, seed, area):
    s = seed
    for _ in range(count):
        s = (s * 1103515245 + 12345) & 0x7fffffff
        x = s % c.w
        s = (s * 1103515245 + 12345) & 0x7fffffff
        y = s % area
        c.circle(x, y, 1.2 + (s % 3) * 0.4, (255, 250, 230, 200))


def bg_observatory(night):
    c = Canvas(360, 640)
    if night:
        c.gradient(rgba("#0B1030"), rgba("#3A2B5C"))
        stars(c, 70, 7, 380)
        c.circle(290, 90, 34, rgba("#F4EBC8"))
        c.circle(278, 82, 30, rgba("#1A1A40", 120))
    else:
        c.gradient(rgba("#8EC5E8"), rgba("#F7D9B0"))
        c.circle(70, 110, 46, rgba("#FFF2B0"))
    hill = rgba("#1C2238") if night else rgba("#5F7F5A")
    c.polygon([(0, 470), (120, 430), (260, 450), (360, 420), (360, 640), (0, 640)], hill)
    wall = rgba("#D8D2E8") if not night else rgba("#6E6A8E")
    c.rect(120, 330, 240, 460, wall)
    c.ellipse(180, 330, 60, 52, wall)
    c.rect(176, 270, 236, 290, rgba("#3B3656"))
    c.line(190, 300, 250, 262, 10, rgba("#3B3656"))
    c.rounded(160, 390, 200, 460, 12, rgba("#FFD27A") if night else rgba("#7A5C3E"))
    c.polygon([(0, 560), (360, 540), (360, 640), (0, 640)], rgba("#0E1424") if night else rgba("#47684A"))
    return c


def bg_harbor():
    c = Canvas(360, 640)
    c.gradient(rgba("#10172E"), rgba("#2C4A6B"), 0, 380)
    c.gradient(rgba("#1B3550"), rgba("#0A1626"), 380, 640)
    stars(c, 30, 11, 200)
    for i in range(9):
        c.line(0, 420 + i * 26, 360, 416 + i * 26, 2, (120, 170, 220, 70))
    c.rect(150, 360, 210, 640, rgba("#3D2F2A"))
    for y in range(380, 640, 36):
        c.line(150, y, 210, y, 3, rgba("#2A201C"))
    c.rect(176, 220, 184, 360, rgba("#2A2A30"))
    c.circle(180, 214, 14, rgba("#FFE39A"))
    c.circle(180, 214, 40, (255, 227, 154, 60))
    c.polygon([(20, 380), (40, 300), (60, 380)], rgba("#222B3A"))
    return c


def bg_market(night):
    c = Canvas(360, 640)
    if night:
        c.gradient(rgba("#241445"), rgba("#C2577A"), 0, 420)
    else:
        c.gradient(rgba("#9AD3F0"), rgba("#FCE6C4"), 0, 420)
    c.gradient(rgba("#2D5E7A") if not night else rgba("#1E2E4F"), rgba("#133049"), 420, 640)
    for i, (x, w, h, col) in enumerate([(0, 90, 240, "#6B3F5E"), (80, 110, 300, "#874A62"),
                                         (180, 80, 220, "#5E3A6E"), (250, 110, 280, "#7D4468")]):
        top = 420 - h
        c.rect(x, top, x + w, 420, rgba(col))
        c.polygon([(x - 6, top), (x + w / 2, top - 40), (x + w + 6, top)], rgba("#3A2340"))
        for wy in range(top + 30, 400, 50):
            c.rounded(x + 18, wy, x + 38, wy + 26, 6, rgba("#FFD27A") if night else rgba("#F3F0E6"))
    for i in range(14):
        x = 20 + i * 25
        y = 120 + (i * 37) % 140
        glow = rgba("#FFB347", 200 if night else 150)
        c.ellipse(x, y, 9, 12, glow)
        if night:
            c.circle(x, y, 22, (255, 179, 71, 40))
    for i in range(6):
        c.line(0, 470 + i * 28, 360, 466 + i * 28, 2, (255, 255, 255, 50))
    c.polygon([(60, 560), (300, 560), (270, 600), (90, 600)], rgba("#5A3A2A"))
    return c


def bg_workshop():
    c = Canvas(360, 640)
    c.gradient(rgba("#F2D6A8"), rgba("#C89A6A"))
    c.rect(0, 460, 360, 640, rgba("#7A5236"))
    for x in range(0, 360, 60):
        c.line(x, 460, x + 30, 640, 2, rgba("#5E3E28"))
    c.rounded(30, 90, 160, 250, 10, rgba("#9FD4EE"))
    c.line(95, 90, 95, 250, 6, rgba("#7A5236"))
    c.line(30, 170, 160, 170, 6, rgba("#7A5236"))
    c.rect(20, 380, 340, 410, rgba("#5E3E28"))
    c.rect(40, 410, 60, 470, rgba("#5E3E28"))
    c.rect(300, 410, 320, 470, rgba("#5E3E28"))
    for i, col in enumerate(["#E94B7B", "#FFB347", "#7BC47F", "#8F5BD7"]):
        x = 200 + i * 38
        c.line(x, 0, x, 110 + i * 12, 2, rgba("#5E3E28"))
        c.ellipse(x, 130 + i * 12, 15, 20, rgba(col))
    c.ellipse(120, 370, 22, 14, rgba("#FFD27A"))
    return c


def bg_bridge():
    c = Canvas(360, 640)
    c.gradient(rgba("#1A1240"), rgba("#6A3A7A"), 0, 400)
    c.gradient(rgba("#1E2A50"), rgba("#0B1226"), 400, 640)
    stars(c, 40, 23, 260)
    c.arc(180, 560, 220, 26, 200, 340, rgba("#8A6A5A"))
    c.rect(0, 400, 360, 412, rgba("#3A2A40"))
    for x in range(30, 360, 50):
        c.line(x, 300, x, 400, 4, rgba("#3A2A40"))
        c.circle(x, 296, 8, rgba("#FFC56B"))
        c.circle(x, 296, 20, (255, 197, 107, 50))
    for i in range(10):
        x, y = 40 + i * 32, 90 + (i * 53) % 150
        c.ellipse(x, y, 7, 10, rgba("#FFB347", 190))
    return c


def bg_sky():
    c = Canvas(360, 640)
    c.gradient(rgba("#0D0A2A"), rgba("#E8876F"))
    stars(c, 60, 31, 300)
    for x, h in ((0, 120), (50, 160), (110, 110), (170, 190), (240, 140), (300, 170)):
        c.rect(x, 640 - h, x + 60, 640, rgba("#2A1E36"))
        c.polygon([(x - 4, 640 - h), (x + 30, 640 - h - 30), (x + 64, 640 - h)], rgba("#3A2648"))
        c.rect(x + 40, 640 - h - 40, x + 50, 640 - h - 10, rgba("#2A1E36"))
    c.ellipse(200, 160, 22, 30, rgba("#FFC56B"))
    c.circle(200, 160, 60, (255, 197, 107, 50))
    return c


# ---------------------------------------------------------------- characters (240 x 480)

SKIN = rgba("#F1C7A5")
SKIN_DARK = rgba("#B9805C")


def face(c, cx, cy, emotion, skin, hair, hair_style, eye="#3A2A2A"):
    """Head with hair and a face for one emotion, drawn on its own layer."""
    if hair_style == "long":
        c.ellipse(cx, cy + 20, 52, 70, hair)
    c.ellipse(cx, cy, 42, 50, skin)
    if hair_style == "long":
        c.ellipse(cx, cy - 34, 46, 24, hair)
    elif hair_style == "short":
        c.ellipse(cx, cy - 36, 44, 22, hair)
        c.ellipse(cx - 36, cy - 18, 12, 20, hair)
    elif hair_style == "bun":
        c.ellipse(cx, cy - 34, 45, 22, hair)
        c.circle(cx, cy - 62, 18, hair)
    elif hair_style == "cap":
        c.ellipse(cx, cy - 32, 46, 22, rgba("#4C7A9A"))
        c.rect(cx - 4, cy - 24, cx + 56, cy - 16, rgba("#3B6080"))
    e = rgba(eye)
    blush = (232, 120, 120, 90)
    brow_y = cy - 16
    if emotion in ("surprised",):
        brow_y -= 6
    ex = 16
    if emotion == "angry":
        c.line(cx - ex - 10, brow_y - 4, cx - ex + 8, brow_y + 3, 4, e)
        c.line(cx + ex + 10, brow_y - 4, cx + ex - 8, brow_y + 3, 4, e)
    elif emotion in ("worried", "sad"):
        c.line(cx - ex - 10, brow_y + 3, cx - ex + 8, brow_y - 4, 3, e)
        c.line(cx + ex + 10, brow_y + 3, cx + ex - 8, brow_y - 4, 3, e)
    else:
        c.line(cx - ex - 9, brow_y, cx - ex + 9, brow_y - 2, 3, e)
        c.line(cx + ex + 9, brow_y, cx + ex - 9, brow_y - 2, 3, e)
    if emotion in ("happy", "smile"):
        c.arc(cx - ex, cy - 2, 7, 3, 190, 350, e)
        c.arc(cx + ex, cy - 2, 7, 3, 190, 350, e)
    else:
        r = 6 if emotion == "surprised" else 5
        c.circle(cx - ex, cy - 2, r, e)
        c.circle(cx + ex, cy - 2, r, e)
        c.circle(cx - ex + 2, cy - 4, 1.6, (255, 255, 255, 230))
        c.circle(cx + ex + 2, cy - 4, 1.6, (255, 255, 255, 230))
    c.circle(cx - 26, cy + 12, 7, blush)
    c.circle(cx + 26, cy + 12, 7, blush)
    m = rgba("#9A3D4A")
    my = cy + 24
    if emotion in ("happy", "smile"):
        c.arc(cx, my - 8, 12, 4, 20, 160, m)
    elif emotion in ("sad", "worried"):
        c.arc(cx, my + 8, 10, 3.5, 205, 335, m)
    elif emotion == "surprised":
        c.ellipse(cx, my, 6, 8, m)
    elif emotion == "angry":
        c.line(cx - 10, my + 2, cx + 10, my - 2, 4, m)
    else:
        c.line(cx - 9, my, cx + 9, my, 3.5, m)


def body(c, skin):
    """Neck, arms, hands and legs: the layer under every outfit."""
    c.rect(108, 140, 132, 175, skin)
    c.line(70, 190, 48, 320, 22, skin)
    c.line(170, 190, 192, 320, 22, skin)
    c.circle(46, 326, 13, skin)
    c.circle(194, 326, 13, skin)
    c.line(100, 330, 94, 455, 26, skin)
    c.line(140, 330, 146, 455, 26, skin)
    c.ellipse(92, 462, 20, 10, rgba("#3A2A2A"))
    c.ellipse(148, 462, 20, 10, rgba("#3A2A2A"))


def top(c, color, trim, style):
    col, tr = rgba(color), rgba(trim)
    c.polygon([(72, 172), (168, 172), (182, 270), (178, 330), (62, 330), (58, 270)], col)
    c.line(72, 180, 52, 260, 26, col)
    c.line(168, 180, 188, 260, 26, col)
    if style == "apron":
        c.rounded(86, 200, 154, 330, 10, rgba("#EFE6D2"))
        c.line(90, 200, 100, 172, 5, rgba("#EFE6D2"))
        c.line(150, 200, 140, 172, 5, rgba("#EFE6D2"))
    elif style == "gown":
        for i in range(5):
            c.star(84 + i * 18, 230 + (i % 2) * 30, 6, tr)
    elif style == "coat":
        c.line(120, 176, 120, 330, 4, tr)
        for y in (210, 250, 290):
            c.circle(128, y, 4, tr)
        c.polygon([(72, 172), (110, 172), (120, 215)], tr)
        c.polygon([(168, 172), (130, 172), (120, 215)], tr)
    c.rect(62, 322, 178, 334, tr)


def bottom(c, color, style):
    col = rgba(color)
    if style == "skirt":
        c.polygon([(66, 330), (174, 330), (196, 420), (44, 420)], col)
    elif style == "silk":
        c.polygon([(66, 330), (174, 330), (206, 452), (34, 452)], col)
        for x in range(60, 190, 22):
            c.line(x, 350, x - 10 + (x % 3) * 6, 448, 2, (255, 255, 255, 60))
    else:
        c.polygon([(66, 330), (174, 330), (168, 455), (126, 455), (120, 372), (114, 455), (72, 455)], col)


def character(path, emotion, skin, hair, hair_style, outfit):
    c = Canvas(240, 480)
    body(c, skin)
    top(c, *outfit)
    bottom(c, outfit[1], "trousers")
    face(c, 120, 96, emotion, skin, hair, hair_style)
    c.save(path)


def thumb(path, skin, hair, hair_style, bg):
    c = Canvas(128, 128)
    c.circle(64, 64, 63, rgba(bg))
    face(c, 64, 70, "smile", skin, hair, hair_style)
    c.save(path)


# ---------------------------------------------------------------- objects and covers

def item(path, kind):
    c = Canvas(128, 128)
    c.rounded(4, 4, 124, 124, 18, rgba("#FFF7EA"))
    if kind == "glass":
        c.polygon([(40, 30), (88, 30), (100, 100), (28, 100)], rgba("#5FA8E8", 200))
        c.line(48, 40, 40, 90, 5, (255, 255, 255, 150))
    elif kind == "wire":
        for i in range(5):
            c.arc(64, 64, 14 + i * 7, 4, 0, 300, rgba("#C8773A"))
    elif kind == "feather":
        c.ellipse(64, 60, 18, 44, rgba("#F06A3C"))
        c.ellipse(64, 50, 10, 30, rgba("#FFC04A"))
        c.line(64, 30, 64, 112, 3, rgba("#8A3A1A"))
    elif kind == "candle":
        c.rounded(48, 50, 80, 110, 6, rgba("#F4E2B0"))
        c.ellipse(64, 36, 8, 14, rgba("#FFB347"))
    elif kind == "bell":
        c.polygon([(44, 86), (50, 44), (64, 34), (78, 44), (84, 86)], rgba("#B8BEC8"))
        c.rect(38, 84, 90, 94, rgba("#9AA0AC"))
        c.circle(64, 100, 7, rgba("#9AA0AC"))
    elif kind == "paper":
        c.polygon([(30, 34), (98, 28), (92, 100), (34, 96)], rgba("#E9E0F4"))
        c.ellipse(64, 64, 20, 12, rgba("#B59AD8", 160))
    c.save(path)


def cover(path, title_colors, motif):
    c = Canvas(360, 540)
    c.gradient(rgba(title_colors[0]), rgba(title_colors[1]))
    motif(c)
    c.rounded(24, 420, 336, 500, 16, (0, 0, 0, 110))
    c.line(60, 446, 300, 446, 8, (255, 255, 255, 220))
    c.line(100, 474, 260, 474, 6, (255, 255, 255, 160))
    c.save(path)


def signal_motif(c):
    stars(c, 50, 5, 300)
    for r in (40, 70, 100):
        c.arc(180, 250, r, 6, 220, 320, (255, 230, 170, 200))
    c.rounded(150, 230, 210, 350, 10, rgba("#22223A"))
    c.rounded(156, 240, 204, 330, 6, rgba("#8FD0FF"))
    c.circle(180, 340, 4, rgba("#8FD0FF"))


def lantern_motif(c):
    for i in range(9):
        x, y = 40 + i * 36, 90 + (i * 61) % 250
        c.circle(x, y, 26, (255, 179, 71, 50))
        c.ellipse(x, y, 12, 16, rgba("#FFB347"))
    c.ellipse(180, 260, 40, 54, rgba("#FFD27A"))
    c.rect(160, 200, 200, 210, rgba("#6B3F5E"))
    c.rect(160, 310, 200, 320, rgba("#6B3F5E"))


def photo(path, draw, w=300, h=220, preview=None):
    """The picture at `path`; with `preview`, also its locked preview: the same picture pixelated into
    coarse blocks and dimmed, so the shapes show but nothing in it can be read."""
    c = Canvas(w, h)
    c.rounded(0, 0, w - 1, h - 1, 10, rgba("#F8F4EC"))
    draw(c)
    c.save(path)
    if preview:
        pixelate(c, 20, 0.55).save(preview)


def pixelate(src, block, light):
    """A copy of `src` in `block`-sized squares of their average colour, scaled by `light`; alpha kept."""
    c = Canvas(src.w, src.h)
    p, q = src.px, c.px
    for by in range(0, src.h, block):
        for bx in range(0, src.w, block):
            cells = [((y * src.w + x) * 4) for y in range(by, min(by + block, src.h))
                     for x in range(bx, min(bx + block, src.w))]
            covered = [i for i in cells if p[i + 3] > 0]
            weight = sum(p[i + 3] for i in covered) or 1
            mean = [sum(p[i + k] * p[i + 3] for i in covered) / weight * light for k in range(3)]
            for i in cells:
                q[i:i + 3] = bytes(int(v + 0.5) for v in mean)
                q[i + 3] = p[i + 3]
    return c


def note_photo(c):
    c.polygon([(30, 20), (270, 30), (262, 200), (24, 190)], rgba("#FFF9E0"))
    for i in range(4):
        c.line(50, 60 + i * 32, 240 - i * 20, 62 + i * 32, 5, rgba("#3A4A7A", 200))
    c.circle(220, 160, 14, rgba("#E94B7B", 160))


def lamp_photo(c):
    c.gradient(rgba("#0E1A30"), rgba("#24405E"), 8, 212)
    c.rect(146, 60, 154, 200, rgba("#2A2A30"))
    c.circle(150, 56, 12, rgba("#FFE39A"))
    c.polygon([(150, 110), (190, 120), (180, 150), (150, 130)], rgba("#D8434A"))
    c.rounded(120, 170, 136, 196, 4, rgba("#C9A64A"))


def sunrise_photo(c):
    c.gradient(rgba("#F6B98A"), rgba("#7EB5D8"), 8, 150)
    c.gradient(rgba("#4C7FA6"), rgba("#1F3E5E"), 150, 212)
    c.circle(150, 150, 40, rgba("#FFE07A"))
    c.polygon([(230, 150), (250, 110), (262, 150)], rgba("#2A2F3A"))


def icon(path, kind, selected, white=False):
    """A tab icon; `white` draws both looks white, for icons that the bar colours itself."""
    c = Canvas(96, 96)
    col = (255, 255, 255, 255) if selected or white else rgba("#9A93B5")
    if kind == "homepage":
        c.polygon([(48, 14), (84, 46), (74, 46), (74, 82), (22, 82), (22, 46), (12, 46)], col)
        c.rect(42, 58, 54, 82, (0, 0, 0, 0) if not selected else rgba("#E94B7B"))
    elif kind == "news":
        c.rounded(16, 16, 80, 80, 10, col)
        for y in (32, 48, 64):
            c.line(28, y, 68, y, 5, rgba("#1E1B2E"))
    elif kind == "settings":
        c.circle(48, 48, 30, col)
        for i in range(8):
            a = i * math.pi / 4
            c.circle(48 + 32 * math.cos(a), 48 + 32 * math.sin(a), 8, col)
        c.circle(48, 48, 12, rgba("#1E1B2E"))
    c.save(path)


def reward(path, kind):
    c = Canvas(160, 160)
    c.rounded(6, 6, 154, 154, 24, rgba("#2B2540"))
    if kind == "gift":
        c.rounded(36, 70, 124, 130, 8, rgba("#E94B7B"))
        c.rect(30, 56, 130, 76, rgba("#F47AA0"))
        c.rect(72, 56, 88, 130, rgba("#FFD27A"))
        c.ellipse(64, 48, 16, 10, rgba("#FFD27A"))
        c.ellipse(96, 48, 16, 10, rgba("#FFD27A"))
    else:
        c.rounded(28, 46, 132, 114, 12, rgba("#8F5BD7"))
        c.polygon([(66, 60), (104, 80), (66, 100)], (255, 255, 255, 255))
    c.save(path)


def currency_icon(path, kind):
    """The coin (soft currency) and the diamond (hard currency) of the balances and price badges."""
    c = Canvas(96, 96)
    if kind == "coin":
        c.circle(48, 50, 40, rgba("#B8860B"))
        c.circle(48, 46, 40, rgba("#FFC83D"))
        c.circle(48, 46, 29, rgba("#F2A71B"))
        c.rect(43, 30, 53, 62, rgba("#FFE28A"))
    else:
        c.polygon([(48, 86), (8, 36), (24, 14), (72, 14), (88, 36)], rgba("#2FA7E0"))
        c.polygon([(48, 86), (28, 36), (68, 36)], rgba("#7FD6FF"))
        c.polygon([(24, 14), (36, 36), (8, 36)], rgba("#1F7FB8"))
        c.polygon([(72, 14), (88, 36), (60, 36)], rgba("#1F7FB8"))
        c.polygon([(36, 14), (60, 14), (68, 36), (28, 36)], rgba("#B9ECFF"))
    c.save(path)


def mannequin(path):
    """A soft silhouette of the avatar's body, drawn behind the wardrobe's preview of the pieces."""
    c = Canvas(240, 480)
    shade = (255, 255, 255, 46)
    c.ellipse(120, 96, 44, 52, shade)
    c.rounded(104, 140, 136, 170, 10, shade)
    c.rounded(70, 160, 170, 300, 40, shade)
    c.rounded(82, 290, 158, 450, 30, shade)
    c.save(path)


# ---------------------------------------------------------------- sound and video

def chime(path, seconds=1.6, rate=22050):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = bytearray()
    for i in range(int(seconds * rate)):
        t = i / rate
        env = math.exp(-2.6 * t)
        v = env * (0.55 * math.sin(2 * math.pi * 523.25 * t) + 0.3 * math.sin(2 * math.pi * 784 * t)
                   + 0.15 * math.sin(2 * math.pi * 1046.5 * t))
        frames += struct.pack("<h", int(v * 22000))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def empty_mp4(path):
    """A well-formed MP4 container without tracks: the video panels only show their own still."""
    def box(kind, data):
        return struct.pack(">I", 8 + len(data)) + kind + data
    ftyp = box(b"ftyp", b"isom" + struct.pack(">I", 512) + b"isomiso2mp41")
    mvhd = box(b"mvhd", struct.pack(">B3xIIII", 0, 0, 0, 1000, 10000) + struct.pack(">IH10x", 0x00010000, 0x0100)
               + struct.pack(">9I", 0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000) + bytes(24)
               + struct.pack(">I", 2))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(ftyp + box(b"moov", mvhd))


# ---------------------------------------------------------------- everything

def main():
    s1 = out("01-signal-at-midnight", "images")
    bg_observatory(True).save(os.path.join(s1, "bg_observatory_night.png"))
    bg_observatory(False).save(os.path.join(s1, "bg_observatory_day.png"))
    bg_harbor().save(os.path.join(s1, "bg_harbor_night.png"))
    juno = (SKIN, rgba("#4A2C2A"), "long", ("#5B6FB5", "#2E3A70", "coat"))
    for emo in ("stay", "smile", "worried"):
        character(os.path.join(s1, "juno_%s.png" % emo), emo, juno[0], juno[1], juno[2], juno[3])
    thumb(os.path.join(s1, "juno_thumb.png"), SKIN, rgba("#4A2C2A"), "long", "#8F5BD7")
    character(os.path.join(s1, "theo_stay.png"), "stay", SKIN, rgba("#4A2C2A"), "cap", ("#C8A24A", "#5E4A2A", "coat"))
    thumb(os.path.join(s1, "theo_thumb.png"), SKIN, rgba("#4A2C2A"), "cap", "#4C7A9A")
    c = Canvas(128, 128)
    c.circle(64, 64, 63, rgba("#3A3A4A"))
    c.circle(64, 50, 22, rgba("#9A9AAA"))
    c.ellipse(64, 108, 38, 28, rgba("#9A9AAA"))
    c.save(os.path.join(s1, "unknown_thumb.png"))
    photo(os.path.join(s1, "theo_note.png"), note_photo, preview=os.path.join(s1, "theo_note_preview.png"))
    photo(os.path.join(s1, "lamp_photo.png"), lamp_photo, preview=os.path.join(s1, "lamp_photo_preview.png"))
    photo(os.path.join(s1, "sunrise.png"), sunrise_photo)
    cover(os.path.join(s1, "cover.png"), ("#0B1030", "#5A3A7A"), signal_motif)
    c = Canvas(160, 160)
    c.gradient(rgba("#0B1030"), rgba("#5A3A7A"))
    for r in (22, 40, 58):
        c.arc(80, 100, r, 5, 220, 320, (255, 230, 170, 220))
    c.save(os.path.join(s1, "thumb.png"))
    chime(out("01-signal-at-midnight", "sounds", "ship_bell.wav"))
    empty_mp4(out("01-signal-at-midnight", "videos", "pier_lamp.mp4"))

    s2 = out("02-lantern-market", "images")
    bg_market(True).save(os.path.join(s2, "bg_market_night.png"))
    bg_market(False).save(os.path.join(s2, "bg_market_day.png"))
    bg_workshop().save(os.path.join(s2, "bg_workshop_day.png"))
    bg_bridge().save(os.path.join(s2, "bg_bridge_night.png"))
    bg_sky().save(os.path.join(s2, "bg_sky_night.png"))
    ilse = (SKIN_DARK, rgba("#D8D8E0"), "bun", ("#6B3F5E", "#3A2340", "gown"))
    for emo in ("stay", "smile", "angry"):
        character(os.path.join(s2, "ilse_%s.png" % emo), emo, *ilse)
    thumb(os.path.join(s2, "ilse_thumb.png"), SKIN_DARK, rgba("#D8D8E0"), "bun", "#E94B7B")
    for emo in ("stay", "smile"):
        character(os.path.join(s2, "pip_%s.png" % emo), emo, SKIN, rgba("#C8773A"), "cap",
                  ("#7BC47F", "#3A6A3E", "coat"))
    thumb(os.path.join(s2, "pip_thumb.png"), SKIN, rgba("#C8773A"), "cap", "#7BC47F")
    for kind in ("glass", "wire", "feather", "candle", "bell", "paper"):
        item(os.path.join(s2, "item_%s.png" % kind), kind)
    cover(os.path.join(s2, "cover.png"), ("#241445", "#C2577A"), lantern_motif)
    c = Canvas(160, 160)
    c.gradient(rgba("#241445"), rgba("#C2577A"))
    c.ellipse(80, 80, 26, 34, rgba("#FFD27A"))
    c.save(os.path.join(s2, "thumb.png"))

    ch = out("02-lantern-market", "characters")
    for name, skin in (("avatar", SKIN), ("rowan", SKIN_DARK)):
        c = Canvas(240, 480)
        body(c, skin)
        c.save(os.path.join(ch, "%s_body.png" % name))
    for emo in ("default", "happy", "sad", "surprised"):
        c = Canvas(240, 480)
        face(c, 120, 96, emo, SKIN, rgba("#2A1A3A"), "long")
        c.save(os.path.join(ch, "avatar_face_%s.png" % emo))
    for emo in ("default", "smile", "serious"):
        c = Canvas(240, 480)
        face(c, 120, 96, emo, SKIN_DARK, rgba("#1A1A1A"), "short")
        c.save(os.path.join(ch, "rowan_face_%s.png" % emo))
    for name, color, trim, style in (("apron", "#B07A4A", "#7A5236", "apron"), ("rose", "#E94B7B", "#FFD27A", "gown"),
                                     ("starlight", "#2E3A70", "#FFE39A", "gown")):
        c = Canvas(240, 480)
        top(c, color, trim, style)
        c.save(os.path.join(ch, "avatar_top_%s.png" % name))
    for name, color, style in (("skirt", "#6B3F5E", "skirt"), ("trousers", "#3A4A6A", "trousers"),
                               ("silk", "#8F5BD7", "silk")):
        c = Canvas(240, 480)
        bottom(c, color, style)
        c.save(os.path.join(ch, "avatar_bottom_%s.png" % name))
    for name, color, trim in (("brown", "#7A5236", "#C8A24A"), ("navy", "#2E3A70", "#D8D8E0"),
                              ("gold", "#C8A24A", "#6B3F5E")):
        c = Canvas(240, 480)
        top(c, color, trim, "coat")
        bottom(c, "#2A2A30", "trousers")
        c.save(os.path.join(ch, "rowan_coat_%s.png" % name))

    ui = out("ui")
    for kind in ("homepage", "news", "settings"):
        icon(os.path.join(ui, "tab_%s.png" % kind), kind, False, white=True)
        icon(os.path.join(ui, "tab_%s_selected.png" % kind), kind, True)
    reward(os.path.join(ui, "gift.png"), "gift")
    reward(os.path.join(ui, "video.png"), "video")
    thumb(os.path.join(ui, "avatar.png"), SKIN, rgba("#2A1A3A"), "long", "#2B2540")

    # The tab icons packaged with the game ("Icons/<name>"), for bars whose items name an icon instead of
    # giving an address.
    icons = os.path.join(os.path.dirname(ROOT), "assets", "Icons")
    os.makedirs(icons, exist_ok=True)
    for kind in ("homepage", "news", "settings"):
        icon(os.path.join(icons, "%s.png" % kind), kind, False, white=True)
        icon(os.path.join(icons, "%s_selected.png" % kind), kind, True, white=True)

    packaged = os.path.join(os.path.dirname(ROOT), "assets", "pictures", "ui")
    os.makedirs(packaged, exist_ok=True)
    currency_icon(os.path.join(packaged, "coin.png"), "coin")
    currency_icon(os.path.join(packaged, "gem.png"), "gem")
    mannequin(os.path.join(packaged, "mannequin.png"))


if __name__ == "__main__":
    main()
