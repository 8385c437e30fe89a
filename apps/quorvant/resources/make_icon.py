#!/usr/bin/env python3
"""Draws the program's 1024x1024 RGBA icon (icon.png): a rounded tile with a page whose corner
is folded, lines of text and an accent wing. Run again after changing the drawing."""
import struct
import zlib

N = 1024
SS = 3  # supersampling per axis, for smooth edges


def rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_page(x, y):
    # A page with its top-right corner cut off for the fold.
    if not rounded_rect(x, y, 262, 170, 762, 854, 36):
        return False
    return (x - 612) + (170 - y) <= 0 or y >= 320 or x <= 612


def fold(x, y):
    return 612 <= x <= 762 and 170 <= y <= 320 and (x - 612) >= (y - 170)


def wing(x, y):
    # Two arcs between circles make a swept wing across the lower page.
    d1 = (x - 420) ** 2 + (y - 1010) ** 2
    d2 = (x - 470) ** 2 + (y - 1090) ** 2
    return d1 <= 360 ** 2 and d2 >= 380 ** 2 and x >= 300 and y <= 800


def sample(x, y):
    tile = rounded_rect(x, y, 64, 64, 960, 960, 200)
    if not tile:
        return (0, 0, 0, 0)
    t = y / N
    bg = (int(22 + 20 * t), int(74 + 30 * t), int(120 + 40 * t), 255)
    if fold(x, y):
        return (196, 210, 226, 255)
    if inside_page(x, y):
        if wing(x, y):
            return (236, 120, 40, 255)
        for ly in (380, 450, 520, 590):
            width = 340 if ly != 590 else 220
            if rounded_rect(x, y, 332, ly, 332 + width, ly + 26, 13):
                return (120, 140, 165, 255)
        return (250, 251, 253, 255)
    return bg


def main():
    rows = []
    for py in range(N):
        row = bytearray([0])
        for px in range(N):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = sample(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    a = c[3]
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            a = acc[3]
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // (SS * SS)))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open("icon.png", "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
