#!/usr/bin/env python3
"""Draws the product's 256 x 256 logo (kivo_frontend/logo.png): a rose
rounded square with a white play mark. Only the standard library is used,
so the picture can be drawn again anywhere: python3 make_logo.py OUT.png"""
import struct
import sys
import zlib

SIZE = 256
RADIUS = 56
ROSE = (244, 63, 94)
DEEP = (190, 18, 60)


def inside_rounded(x, y):
    cx = min(max(x, RADIUS), SIZE - 1 - RADIUS)
    cy = min(max(y, RADIUS), SIZE - 1 - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def inside_play(x, y):
    # A triangle pointing right, centred a little right of the middle.
    left, right, top, bottom = 100, 180, 84, 172
    if x < left or x > right:
        return False
    half = (bottom - top) / 2 * (right - x) / (right - left)
    mid = (top + bottom) / 2
    return mid - half <= y <= mid + half


def pixel(x, y):
    if not inside_rounded(x, y):
        return (0, 0, 0, 0)
    if inside_play(x, y):
        return (255, 255, 255, 255)
    t = (x + y) / (2 * (SIZE - 1))
    return tuple(round(a + (b - a) * t) for a, b in zip(ROSE, DEEP)) + (255,)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
