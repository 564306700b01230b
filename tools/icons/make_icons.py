#!/usr/bin/env python3
"""Renders icon 128 (startup/resources/ApplicationIcon.cpp) to the PNG sizes a
desktop asks for, in the same pixel-art style: each size is the 16 or 32
pixel picture enlarged by whole pixels (16 x3 = 48, 32 x2 = 64, x4 = 128,
x8 = 256), so no pixel is blurred. Run it after changing the icon:

    tools/icons/make_icons.py OUT_DIR NAME

writes OUT_DIR/hicolor/<size>x<size>/apps/NAME.png (an icon theme tree) for 16, 32, 48, 64, 128 and 256."""
import pathlib
import re
import struct
import sys
import zlib

PALETTE = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
SOURCE = pathlib.Path(__file__).resolve().parents[2] / "startup" / "resources" / "ApplicationIcon.cpp"


def pictures():
    text = SOURCE.read_text()
    found = {}
    for name, body in re.findall(r"kTelephone(\d+) = \{(.*?)\};", text, re.S):
        found[int(name)] = re.findall(r'"([^"]*)"', body)
    return found


def png(rows, size):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def render(picture, scale):
    rows = []
    for line in picture:
        row = []
        for char in line:
            if char == ".":
                row += [0, 0, 0, 0] * scale
            else:
                colour = PALETTE[int(char, 16)]
                row += [colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, 255] * scale
        rows += [row] * scale
    return rows


def main():
    out, name = pathlib.Path(sys.argv[1]), sys.argv[2]
    art = pictures()
    for size, base in ((16, 16), (32, 32), (48, 16), (64, 32), (128, 32), (256, 32)):
        folder = out / "hicolor" / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"{name}.png").write_bytes(png(render(art[base], size // base), size))


if __name__ == "__main__":
    main()
