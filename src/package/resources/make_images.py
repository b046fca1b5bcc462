#!/usr/bin/env python3
"""Draws the package's palette bitmap TZANHTMLPARSER.bmp (24x24) and its icon MAINICON.ico
(32x32), both 4 bits per pixel, uncompressed, with the standard 16-colour palette.

The glyph: a white page with a folded corner and the markup brackets "</>" on it. The palette
bitmap's lower-left pixel (olive) is the colour the palette treats as transparent; the icon
uses its AND mask for transparency instead. Run it from this folder; the files it writes are
committed, so the build needs no Python.
"""
import struct

# Standard 16-colour palette, index order as the 4-bit DIBs use it: (R, G, B).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, OLIVE, NAVY, SILVER, GRAY, RED, BLUE, WHITE = 0, 3, 4, 7, 8, 9, 12, 15

# "</>" in a 5-row-high pixel font, one string per row, '#' set.
BRACKETS = [
    "..#.....#..#...",
    ".#.....#....#..",
    "#.....#......#.",
    ".#...#......#..",
    "..#.#......#...",
]


def draw(size, background):
    px = [[background] * size for _ in range(size)]
    # Page: a white sheet with a black outline and a folded upper right corner.
    m = size // 8
    left, right, top, bottom = m, size - 1 - m, m // 2, size - 1 - m // 2
    fold = size // 4
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x > right - fold + (y - top):
                continue  # cut away above the fold
            edge = x in (left, right) or y in (top, bottom) or x == right - fold + (y - top)
            px[y][x] = BLACK if edge else WHITE
    for i in range(fold + 1):  # the fold itself, grey
        for j in range(i + 1):
            px[top + i][right - fold + j] = GRAY if j < i else BLACK
    # The brackets, scaled to the page: "<" and ">" in navy, "/" in red.
    scale = 1
    gw, gh = len(BRACKETS[0]) * scale, len(BRACKETS) * scale
    ox = left + (right - left + 1 - gw) // 2
    oy = top + (bottom - top + 1 - gh) // 2 + 1
    for r, row in enumerate(BRACKETS):
        for c, ch in enumerate(row):
            if ch != "#":
                continue
            colour = RED if 5 <= c <= 9 else NAVY
            for dy in range(scale):
                for dx in range(scale):
                    px[oy + r * scale + dy][ox + c * scale + dx] = colour
    # Text lines under the brackets, in silver.
    for ly in range(oy + gh + 2, bottom - 1, 2):
        for x in range(left + 2, right - 1):
            px[ly][x] = SILVER
    return px


def dib(px, height_field, with_and_mask, transparent=None):
    size = len(px)
    row_bytes = ((size * 4 + 31) // 32) * 4
    pixels = b""
    for y in reversed(range(size)):  # bottom-up rows
        row = bytearray()
        for x in range(0, size, 2):
            a, b = px[y][x], px[y][x + 1]
            if with_and_mask:  # transparent pixels are black in an icon's XOR image
                a, b = (BLACK if a == transparent else a), (BLACK if b == transparent else b)
            row.append((a << 4) | b)
        pixels += bytes(row) + b"\0" * (row_bytes - len(row))
    mask = b""
    if with_and_mask:
        mask_row = ((size + 31) // 32) * 4
        for y in reversed(range(size)):
            bits = bytearray(mask_row)
            for x in range(size):
                if px[y][x] == transparent:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, height_field, 1, 4, 0,
                         len(pixels) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + pixels + mask


def main():
    bitmap = dib(draw(24, OLIVE), 24, False)
    with open("TZANHTMLPARSER.bmp", "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(bitmap), 0, 0, 14 + 40 + 64) + bitmap)

    icon = draw(32, OLIVE)
    image = dib(icon, 64, True, transparent=OLIVE)
    with open("MAINICON.ico", "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 6 + 16))
        f.write(image)


if __name__ == "__main__":
    main()
