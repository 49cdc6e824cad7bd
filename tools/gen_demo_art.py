#!/usr/bin/env python3
"""Draws the demo's source art into examples/data/assets/: a mosaic tile (BMP), a gem with
its own alpha channel (PNG), a star with an alpha channel (run-length TGA), a coin with a
transparent colour (GIF) and a sunset landscape (PNG, which the asset tool turns into the
JPEG). Standard library only; the files are committed, so the build never runs this.

    python3 tools/gen_demo_art.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling per axis for smooth edges


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def hash2(x, y, seed=0):
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) / 0xFFFFFFFF


# --- writers --------------------------------------------------------------------------

def write_png(path, w, h, rows, alpha):
    """rows: list of lists of (r, g, b[, a]) tuples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw.extend(bytes(clamp(c) for c in p[: 4 if alpha else 3]))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_bmp(path, w, h, rows):
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((clamp(b), clamp(g), clamp(r)))
        pixels += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def write_tga_rle(path, w, h, rows):
    """32-bit true colour with 8 alpha bits, run-length (type 10), top-down."""
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, w, h, 32, 8 | 0x20))
    for row in rows:
        px = [bytes((clamp(b), clamp(g), clamp(r), clamp(a))) for r, g, b, a in row]
        i = 0
        while i < len(px):
            run = 1
            while i + run < len(px) and run < 128 and px[i + run] == px[i]:
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += px[i]
                i += run
                continue
            j = i + 1
            while j < len(px) and j - i < 128 and (j + 1 >= len(px) or px[j] != px[j + 1]):
                j += 1
            out.append(j - i - 1)
            for p in px[i:j]:
                out += p
            i = j
    out += b"\0" * 8 + b"TRUEVISION-XFILE.\0"
    with open(path, "wb") as f:
        f.write(out)


def lzw_gif(indices, min_code):
    clear, end = 1 << min_code, (1 << min_code) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, nxt = min_code + 1, end + 1
    bits, nbits, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    cur = b""
    for v in indices:
        nxt_str = cur + bytes([v])
        if nxt_str in table:
            cur = nxt_str
            continue
        emit(table[cur])
        if nxt < 4096:
            table[nxt_str] = nxt
            if nxt == (1 << size) and size < 12:
                size += 1
            nxt += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            size, nxt = min_code + 1, end + 1
        cur = bytes([v])
    if cur:
        emit(table[cur])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(path, w, h, palette, indices, transparent):
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF7, transparent, 0))
    for c in palette + [(0, 0, 0)] * (256 - len(palette)):
        out += bytes(clamp(v) for v in c)
    out += b"\x21\xF9\x04\x01\x00\x00" + bytes((transparent,)) + b"\x00"
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x08"
    data = lzw_gif(indices, 8)
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out += bytes((len(block),)) + block
    out += b"\x00\x3B"
    with open(path, "wb") as f:
        f.write(out)


# --- art ------------------------------------------------------------------------------

def mosaic_tile(size=64, cell=16, grout=2):
    """A square of tesserae: warm stones set in pale grout, each stone bevelled."""
    stones = [(183, 92, 58), (205, 140, 72), (160, 70, 52), (214, 170, 98), (120, 128, 96),
              (190, 112, 66)]
    grout_c = (222, 210, 188)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = x // cell, y // cell
            lx, ly = x % cell, y % cell
            if lx < grout or ly < grout:
                n = hash2(x, y, 7) * 14 - 7
                row.append(tuple(c + n for c in grout_c))
                continue
            base = stones[int(hash2(cx, cy, 3) * len(stones))]
            t = (lx - grout) / (cell - grout - 1)
            u = (ly - grout) / (cell - grout - 1)
            shade = 1.0 + 0.16 * (0.5 - (t + u) / 2)     # light from the top left
            if lx == grout or ly == grout:
                shade += 0.12
            if lx == cell - 1 or ly == cell - 1:
                shade -= 0.18
            grain = hash2(x, y, 11) * 16 - 8
            row.append(tuple(c * shade + grain for c in base))
        rows.append(row)
    return rows


def gem(size=64):
    """A glassy blue sphere with a soft glow: alpha falls off smoothly at the rim."""
    rows = []
    r0 = size * 0.40
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    px = x + (sx + 0.5) / SS - size / 2
                    py = y + (sy + 0.5) / SS - size / 2
                    d = math.hypot(px, py)
                    if d <= r0:
                        nz = math.sqrt(max(0.0, 1 - (d / r0) ** 2))
                        nx, ny = px / r0, py / r0
                        light = max(0.0, -0.45 * nx - 0.55 * ny + 0.70 * nz)
                        spec = max(0.0, -0.35 * nx - 0.45 * ny + 0.82 * nz) ** 40
                        base = mix((10, 40, 120), (60, 170, 255), light)
                        col = mix(base, (255, 255, 255), min(1.0, spec * 1.6))
                        rim = (1 - nz) ** 3
                        col = mix(col, (120, 230, 255), rim * 0.6)
                        a = 255
                    else:
                        g = max(0.0, 1 - (d - r0) / (size / 2 - r0))
                        col, a = (90, 200, 255), 150 * g * g
                    acc[0] += col[0] * a
                    acc[1] += col[1] * a
                    acc[2] += col[2] * a
                    acc[3] += a
            n = SS * SS
            a = acc[3] / n
            row.append((acc[0] / acc[3] if acc[3] else 0, acc[1] / acc[3] if acc[3] else 0,
                        acc[2] / acc[3] if acc[3] else 0, a))
        rows.append(row)
    return rows


def star(size=64, points=5):
    """A golden five-pointed star with a dark outline, anti-aliased into its alpha."""
    outer, inner = size * 0.47, size * 0.20
    verts = []
    for i in range(points * 2):
        ang = -math.pi / 2 + i * math.pi / points
        rad = outer if i % 2 == 0 else inner
        verts.append((size / 2 + rad * math.cos(ang), size / 2 + 1 + rad * math.sin(ang)))

    def inside(px, py, shrink):
        # Even-odd test against the polygon scaled about the centre.
        c = False
        vs = [(size / 2 + (vx - size / 2) * shrink, size / 2 + 1 + (vy - size / 2 - 1) * shrink)
              for vx, vy in verts]
        j = len(vs) - 1
        for i in range(len(vs)):
            xi, yi = vs[i]
            xj, yj = vs[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cov = body = 0
            for sy in range(SS):
                for sx in range(SS):
                    px, py = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
                    if inside(px, py, 1.0):
                        cov += 1
                        if inside(px, py, 0.86):
                            body += 1
            n = SS * SS
            if not cov:
                row.append((0, 0, 0, 0))
                continue
            t = body / cov
            shine = max(0.0, 1 - math.hypot(x - size * 0.42, y - size * 0.36) / (size * 0.5))
            fill = mix((230, 150, 20), (255, 240, 140), shine)
            row.append(mix((110, 50, 0), fill, t) + (255 * cov / n,))
        rows.append(row)
    return rows


def coin(size=48):
    """A red jewel on a key colour: hard edges, 8-bit palette, index 0 transparent."""
    palette = [(255, 0, 255)]
    ramp = []
    for i in range(64):
        t = i / 63
        ramp.append(mix((60, 0, 10), (255, 90, 80), t) if t < 0.8
                    else mix((255, 90, 80), (255, 240, 230), (t - 0.8) / 0.2))
    palette += ramp
    indices = bytearray()
    c = size / 2 - 0.5
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            # An octagon with facets.
            r = max(abs(dx), abs(dy), (abs(dx) + abs(dy)) / 1.38)
            if r > size * 0.46:
                indices.append(0)
                continue
            facet = math.atan2(dy, dx)
            k = int((facet + math.pi) / (math.pi / 4)) % 8
            light = 0.5 + 0.4 * math.cos(k * math.pi / 4 + 2.4)
            if r < size * 0.22:
                light = 0.75 - 0.25 * (dx + dy) / (size * 0.44)
            if r > size * 0.42:
                light *= 0.55
            light = max(0.0, min(1.0, light))
            indices.append(1 + int(light * 63))
    return palette, bytes(indices)


def landscape(w=256, h=160):
    """A sunset over hills and water."""
    rows = []
    horizon = int(h * 0.62)
    sun = (w * 0.68, h * 0.42, h * 0.12)

    def ridge(x, base, amp, f, seed):
        return base + amp * (math.sin(x * f + seed) * 0.6 + math.sin(x * f * 2.3 + seed * 2) * 0.3 +
                             math.sin(x * f * 5.1 + seed * 3) * 0.1)

    for y in range(h):
        row = []
        for x in range(w):
            if y < horizon:
                t = y / horizon
                col = mix((40, 30, 90), (250, 120, 60), t ** 1.3)
                col = mix(col, (255, 200, 110), max(0.0, t - 0.75) * 2)
                d = math.hypot(x - sun[0], y - sun[1])
                if d < sun[2]:
                    col = mix((255, 230, 150), (255, 250, 220), 1 - d / sun[2])
                else:
                    col = mix(col, (255, 210, 130), max(0.0, 1 - (d - sun[2]) / (h * 0.35)) * 0.5)
                far = ridge(x, horizon - h * 0.16, h * 0.07, 0.035, 1.0)
                near = ridge(x, horizon - h * 0.06, h * 0.06, 0.05, 4.0)
                if y > near:
                    col = mix((50, 25, 45), (80, 40, 60), (y - near) / (horizon - near + 1))
                elif y > far:
                    col = mix(col, (110, 60, 100), 0.85)
            else:
                t = (y - horizon) / (h - horizon)
                col = mix((200, 100, 70), (30, 20, 60), t)
                if abs(x - sun[0]) < sun[2] * (1 - t * 0.5) and int(y * 1.7) % 3:
                    col = mix(col, (255, 220, 150), 0.6 * (1 - t))
            row.append(col)
        rows.append(row)
    return rows


def rosette(size=64):
    """A round mosaic of tesserae in rings on black (the key colour its picture is drawn with)."""
    colours = [(214, 170, 60), (40, 120, 130), (180, 60, 50), (230, 215, 170), (60, 90, 150)]
    grout = (52, 40, 30)
    c = size / 2 - 0.5
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            if r > size / 2 - 1:
                row.append((0, 0, 0))
                continue
            if r < 4.5:
                row.append((250, 230, 150) if r < 3.5 else grout)
                continue
            ring = int((r - 4.5) / 5.5)
            count = 6 + ring * 6
            angle = (math.atan2(dy, dx) + math.pi + ring * 0.3) / (2 * math.pi) * count
            edge_r = (r - 4.5) - ring * 5.5
            edge_a = (angle - math.floor(angle)) * 2 * math.pi * r / count
            if edge_r < 1.0 or edge_a < 1.0:
                row.append(grout)
                continue
            base = colours[(ring + (int(angle) % 2) * 2) % len(colours)]
            light = 1.08 - 0.16 * edge_r / 5.5 + (hash2(ring, int(angle), 5) - 0.5) * 0.16
            row.append(tuple(v * light for v in base))
        rows.append(row)
    return rows


def weave(size=32):
    """A basket weave: strands over and under in 8-pixel cells; it tiles seamlessly."""
    light, dark = (70, 150, 160), (30, 70, 100)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = x // 8, y // 8
            lx, ly = x % 8, y % 8
            horizontal = (cx + cy) % 2 == 0
            across = ly if horizontal else lx
            along = lx if horizontal else ly
            shade = 0.75 + 0.35 * math.sin(math.pi * (across + 0.5) / 8)
            shade *= 0.85 + 0.15 * math.cos(math.pi * (along + 0.5) / 8 - math.pi / 2)
            base = light if horizontal else dark
            if across in (0, 7):
                shade *= 0.6
            row.append(tuple(v * shade for v in base))
        rows.append(row)
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples", "data", "assets")
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "mosaic.bmp"), 64, 64, mosaic_tile())
    write_png(os.path.join(out, "gem.png"), 64, 64, gem(), alpha=True)
    write_tga_rle(os.path.join(out, "star.tga"), 64, 64, star())
    palette, indices = coin()
    write_gif(os.path.join(out, "jewel.gif"), 48, 48, palette, indices, 0)
    write_png(os.path.join(out, "sunset.png"), 256, 160, landscape(), alpha=False)
    write_png(os.path.join(out, "rosette.png"), 64, 64, rosette(), alpha=False)
    write_png(os.path.join(out, "weave.png"), 32, 32, weave(), alpha=False)


if __name__ == "__main__":
    main()
