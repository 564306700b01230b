#!/usr/bin/env python3
"""Renders a console's menu icon from its picture source to the PNG sizes a
desktop asks for, in the window icon's pixel-art style: each size is the 16
or 32 pixel picture enlarged by whole pixels (16 x3 = 48, 32 x2 = 64,
x4 = 128, x8 = 256), so no pixel is blurred. Run it after changing a source:

    tools/icons/make_icons.py SOURCE OUT_DIR NAME

writes OUT_DIR/hicolor/<size>x<size>/apps/NAME.png (an icon theme tree) for
16, 32, 48, 64, 128 and 256. SOURCE holds a 16 and a 32 pixel picture, each
after a line with its size; '#' starts a comment line. With --check instead
of writing, it exits 1 when a PNG under OUT_DIR differs from what SOURCE
renders (the console folders' tests run it that way)."""
import pathlib
import struct
import sys
import zlib

PALETTE = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
SIZES = ((16, 16), (32, 32), (48, 16), (64, 32), (128, 32), (256, 32))


def pictures(source):
    """The pictures of SOURCE by size, each a list of rows of palette characters."""
    found, current = {}, None
    for number, line in enumerate(source.read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line in ("16", "32"):
            current = found.setdefault(int(line), [])
            continue
        if current is None or any(c not in ".0123456789abcdef" for c in line):
            sys.exit(f"{source}:{number}: not a picture row: {line}")
        current.append(line)
    for size in (16, 32):
        rows = found.get(size)
        if rows is None or len(rows) != size or any(len(row) != size for row in rows):
            sys.exit(f"{source}: the {size} pixel picture must be {size} rows of {size} characters")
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
    check = "--check" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if a != "--check"]
    if len(args) != 3:
        sys.exit(__doc__)
    source, out, name = pathlib.Path(args[0]), pathlib.Path(args[1]), args[2]
    art = pictures(source)
    stale = []
    for size, base in SIZES:
        path = out / "hicolor" / f"{size}x{size}" / "apps" / f"{name}.png"
        image = png(render(art[base], size // base), size)
        if check:
            if not path.is_file() or path.read_bytes() != image:
                stale.append(str(path))
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(image)
    for path in stale:
        print(f"{path} is not what {source} renders: run tools/icons/make_icons.py")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
