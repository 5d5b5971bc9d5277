#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon (.ico), each stored as PNG (Windows Vista on).

    cmake/make_ico.py OUT.ico PICTURE.png...

The pictures are the Debian package's menu icons (packaging/icons/SIZExSIZE/NAME.png), so the
.exe shows the same icon as the menu entry on Linux. Each must be a square of at most 256 pixels.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        sys.exit(f"make_ico: {name} is not a PNG file")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"make_ico: {name} is {width}x{height}; an icon is a square of 1 to 256 pixels")
    return width


def main(out, pictures):
    if not pictures:
        sys.exit("usage: make_ico.py OUT.ico PICTURE.png...")
    images = []
    for name in pictures:
        with open(name, "rb") as f:
            data = f.read()
        images.append((png_size(data, name), data))
    images.sort(key=lambda image: image[0])
    header = struct.pack("<HHH", 0, 1, len(images))  # reserved, type 1 (icon), count
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in images:
        side = size % 256  # 256 is written as 0
        # width, height, colours (0: none), reserved, planes, bits per pixel, bytes, offset
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
