#!/usr/bin/env python3
"""Draws the sandbox's images (browser and action icons, text-ad images,
banners, flex assets) as PNG files under sandbox/data/static/iphone/.

Plain python3, no extra packages: shapes are signed-distance functions,
sampled 4 x 4 per pixel for smooth edges, and written with zlib.
Run it again after changing a drawing; the PNGs are committed."""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "static", "iphone")
SAMPLES = 4

# --- PNG -------------------------------------------------------------------

def write_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            r, g, b, a = pixels[y * width + x]
            raw += bytes((clamp8(r), clamp8(g), clamp8(b), clamp8(a)))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)

def clamp8(v):
    return max(0, min(255, int(round(v * 255))))

# --- shapes (distance < 0 inside) -----------------------------------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r

def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    def d(x, y):
        qx, qy = abs(x - cx) - hw, abs(y - cy) - hh
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d

def rect(x0, y0, x1, y1):
    return rounded_rect(x0, y0, x1, y1, 0.0001)

def polygon(points):
    def d(x, y):
        inside = False
        best = 1e9
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
            ex, ey = bx - ax, by - ay
            t = max(0, min(1, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
        return -best if inside else best
    return d

def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2

def segment(ax, ay, bx, by, width):
    def d(x, y):
        ex, ey = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
        return math.hypot(x - ax - t * ex, y - ay - t * ey) - width / 2
    return d

def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)

def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))

# --- painting ---------------------------------------------------------------

class Canvas:
    def __init__(self, width, height, background=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [background] * (width * height)

    def fill(self, shape, color):
        """color: an RGBA tuple or a function (x, y) -> RGBA."""
        step = 1.0 / SAMPLES
        for py in range(self.height):
            for px in range(self.width):
                # Quick reject: far outside the shape.
                if shape(px + 0.5, py + 0.5) > 1.0:
                    continue
                covered = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if shape(px + (sx + 0.5) * step, py + (sy + 0.5) * step) < 0:
                            covered += 1
                if covered:
                    c = color(px + 0.5, py + 0.5) if callable(color) else color
                    self.blend(px, py, c, covered / (SAMPLES * SAMPLES))

    def blend(self, x, y, color, coverage):
        r, g, b, a = color
        a *= coverage
        dr, dg, db, da = self.pixels[y * self.width + x]
        out_a = a + da * (1 - a)
        if out_a == 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / out_a
        self.pixels[y * self.width + x] = (mix(r, dr), mix(g, dg), mix(b, db), out_a)

    def text(self, x, y, message, scale, color):
        """Block capitals from a 5 x 7 grid, `scale` points per cell."""
        for ch in message:
            glyph = FONT.get(ch.upper())
            if glyph is None:
                x += 3 * scale
                continue
            for row, bits in enumerate(glyph):
                for col in range(5):
                    if bits[col] == "#":
                        self.fill(rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale), color)
            x += 6 * scale
        return x

    def save(self, relative):
        write_png(os.path.join(OUT, relative), self.width, self.height, self.pixels)

def text_width(message, scale):
    return sum((6 if ch.upper() in FONT else 3) * scale for ch in message) - scale

def vertical(top, bottom, height):
    def color(x, y):
        t = max(0.0, min(1.0, y / height))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
    return color

FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    ".": [".....", ".....", ".....", ".....", ".....", ".....", "..#.."],
    "-": [".....", ".....", ".....", ".###.", ".....", ".....", "....."],
}

WHITE = (1, 1, 1, 1)
GRAY = (0.55, 0.55, 0.58, 1)

# --- the images -------------------------------------------------------------

def browser_icons():
    # Toolbar arrows: white when enabled, gray when not, on transparency.
    for name, color in (("back", WHITE), ("back_disable", GRAY), ("forward", WHITE), ("forward_disable", GRAY)):
        c = Canvas(20, 20)
        left = polygon([(3, 10), (15, 2.5), (15, 17.5)])
        right = polygon([(17, 10), (5, 2.5), (5, 17.5)])
        c.fill(left if name.startswith("back") else right, color)
        c.save("browser/%s.png" % name)

def action_icon(name, glyph):
    # A glossy round button with a white glyph, drawn on classic text ads.
    c = Canvas(30, 30)
    c.fill(circle(15, 15, 13.5), vertical((0.35, 0.55, 0.95, 1), (0.1, 0.25, 0.6, 1), 30))
    c.fill(ring(15, 15, 13.5, 1.2), (1, 1, 1, 0.8))
    c.fill(subtract(circle(15, 9, 11), circle(15, 20, 14)), (1, 1, 1, 0.25))
    c.fill(glyph, WHITE)
    c.save("img/%s.png" % name)

def action_icons():
    action_icon("url", union(ring(15, 15, 7, 1.6), segment(8, 15, 22, 15, 1.4), segment(15, 8, 15, 22, 1.4),
                             ring(15, 15, 3.5, 1.2)))
    action_icon("canvas", union(subtract(rect(8, 9, 22, 21), rect(10, 11, 20, 19)), polygon([(12, 18), (15, 14), (18, 18)])))
    action_icon("call", union(rounded_rect(9, 8, 14, 13, 2), rounded_rect(16, 17, 21, 22, 2), segment(10.5, 11, 18.5, 20, 3.2)))
    action_icon("contact", union(circle(15, 11.5, 3.8), subtract(circle(15, 23, 7.5), rect(6, 21, 24, 31))))
    action_icon("app", union(rounded_rect(9, 9, 21, 21, 3.5)))
    action_icon("store", union(subtract(rounded_rect(8, 12, 22, 23, 2), rect(0, 0, 0, 0)), ring(15, 12, 3.5, 1.5)))
    action_icon("video", polygon([(11, 8.5), (22, 15), (11, 21.5)]))

def tile(relative, size, top, bottom, glyph, glyph_color=WHITE):
    c = Canvas(size, size, (0, 0, 0, 0))
    c.fill(rect(0, 0, size, size), vertical(top, bottom, size))
    c.fill(subtract(rect(0, 0, size, size * 0.5), rect(0, size * 0.5, size, size)), (1, 1, 1, 0.18))
    c.fill(glyph, glyph_color)
    c.save(relative)

def text_ad_images():
    s = 40
    tile("ads/globe.png", s, (0.3, 0.7, 1, 1), (0.05, 0.35, 0.7, 1),
         union(ring(20, 20, 12, 2.2), segment(8, 20, 32, 20, 2), ring(20, 20, 6, 2), segment(20, 8, 20, 32, 2)))
    tile("ads/canvas.png", s, (1, 0.6, 0.3, 1), (0.8, 0.25, 0.1, 1),
         union(subtract(rect(9, 11, 31, 29), rect(12, 14, 28, 26)), polygon([(14, 25), (19, 18), (24, 25)]), circle(25, 18, 2)))
    tile("ads/phone.png", s, (0.45, 0.9, 0.45, 1), (0.1, 0.55, 0.2, 1),
         union(rounded_rect(10, 9, 17, 16, 3), rounded_rect(23, 24, 30, 31, 3), segment(13, 13, 26.5, 27.5, 5)))
    tile("ads/card.png", s, (0.75, 0.55, 0.95, 1), (0.4, 0.2, 0.65, 1),
         union(subtract(rounded_rect(7, 11, 33, 29, 3), rounded_rect(9, 13, 31, 27, 2)), circle(15, 18, 3),
               segment(21, 17, 28, 17, 1.6), segment(21, 22, 28, 22, 1.6), segment(11, 25, 19, 25, 2)))
    tile("ads/soundpad.png", s, (1, 0.85, 0.3, 1), (0.9, 0.5, 0.05, 1),
         union(*[rounded_rect(9 + 8 * (i % 3), 9 + 8 * (i // 3), 15 + 8 * (i % 3), 15 + 8 * (i // 3), 1.5) for i in range(9)]))
    tile("ads/video.png", s, (0.95, 0.35, 0.4, 1), (0.6, 0.05, 0.15, 1), polygon([(14, 10), (30, 20), (14, 30)]))
    tile("ads/search.png", 36, (0.35, 0.75, 0.95, 1), (0.1, 0.4, 0.75, 1),
         union(ring(15, 15, 7, 3), segment(20, 20, 28, 28, 4)))
    # The picture on the contact card that the "contact" ad adds.
    tile("ads/contact.png", 64, (0.75, 0.55, 0.95, 1), (0.4, 0.2, 0.65, 1),
         union(circle(32, 24, 10), subtract(circle(32, 58, 20), rect(0, 64, 64, 80))))

def banner(relative, top, bottom, title, subtitle, icon):
    c = Canvas(320, 48)
    c.fill(rect(0, 0, 320, 48), vertical(top, bottom, 48))
    c.fill(rect(0, 0, 320, 22), (1, 1, 1, 0.15))
    c.fill(icon, WHITE)
    c.text(52, 9, title, 2, WHITE)
    c.text(52, 30, subtitle, 1, (1, 1, 1, 0.85))
    c.fill(rounded_rect(252, 12, 312, 36, 6), (1, 1, 1, 0.95))
    label = "GET IT"
    c.text(282 - text_width(label, 1) / 2, 20.5, label, 1, bottom)
    c.save(relative)

def banners():
    banner("banners/store.png", (0.98, 0.62, 0.15, 1), (0.85, 0.32, 0.05, 1), "SOUNDPAD", "24 NEW SOUNDS - FREE",
           union(*[rounded_rect(8 + 11 * (i % 3), 7 + 11 * (i // 3), 17 + 11 * (i % 3), 16 + 11 * (i // 3), 2) for i in range(9)]))
    banner("banners/demo.png", (0.2, 0.55, 0.95, 1), (0.05, 0.25, 0.6, 1), "DEMO WEB", "NEWS. MAPS. VIDEO.",
           union(ring(24, 24, 14, 2.4), segment(10, 24, 38, 24, 2.2), ring(24, 24, 7, 2.2)))

def flex_assets():
    s = 36
    c = Canvas(s, s)
    c.fill(rounded_rect(0, 0, s, s, 7), vertical((0.4, 0.85, 1, 1), (0.1, 0.45, 0.85, 1), s))
    c.fill(union(*[rounded_rect(6 + 9 * (i % 3), 6 + 9 * (i // 3), 12 + 9 * (i % 3), 12 + 9 * (i // 3), 1.5) for i in range(9)]), WHITE)
    c.save("flex/logo.png")
    c = Canvas(s, s)
    points = []
    for k in range(10):
        r = 16 if k % 2 == 0 else 7
        angle = -math.pi / 2 + k * math.pi / 5
        points.append((18 + r * math.cos(angle), 18.5 + r * math.sin(angle)))
    c.fill(polygon(points), vertical((1, 0.92, 0.4, 1), (1, 0.6, 0.05, 1), s))
    c.save("flex/star.png")
    c = Canvas(s, s)
    c.fill(union(circle(11, 27, 5), circle(27, 23, 5), rect(14, 7, 16.5, 27), rect(30, 4, 32.5, 23),
                 polygon([(14, 7), (32.5, 3), (32.5, 8), (14, 12)])), (0.95, 0.95, 1, 1))
    c.save("flex/note.png")

if __name__ == "__main__":
    browser_icons()
    action_icons()
    text_ad_images()
    banners()
    flex_assets()
    print("images written under", os.path.normpath(OUT))
