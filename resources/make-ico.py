#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon file, each as a PNG entry (Windows Vista on):
    make-ico.py <out.ico> <picture.png>...
Every picture must be square, at most 256 pixels wide, 8-bit RGBA."""
import os
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    # The IHDR chunk comes first: length, "IHDR", width, height, bit depth, colour type.
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        sys.exit(f"make-ico: {name} is not a PNG picture")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if width != height or not 1 <= width <= 256 or depth != 8 or colour != 6:
        sys.exit(f"make-ico: {name} is {width}x{height}, depth {depth}, colour type {colour}; "
                 "an icon needs a square 8-bit RGBA picture of at most 256 pixels")
    return width


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, names = sys.argv[1], sys.argv[2:]
    pictures = []
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        pictures.append((png_size(data, name), data))
    pictures.sort(key=lambda p: p[0])

    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, images = b"", b""
    for size, data in pictures:
        # Width and height 0 stand for 256; no palette; one plane of 32 bits per pixel.
        side = size % 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        images += data
        offset += len(data)
    with open(out + ".part", "wb") as f:
        f.write(header + entries + images)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
