"""Reads a screenshot (8-bit RGB or RGBA PNG) and counts the pixels of
given colours, so that a test can tell a rendered flash map from a blank
page. Usage: png_check.py FILE RRGGBB=MIN... [--at-most]; exit 1 naming
the colour that is short (with --at-most: that has more pixels than the
number, which is then a maximum), or when the picture is one colour."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, width, height, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype not in (2, 6):
                raise SystemExit(f"{path}: depth {depth} colour type {ctype} not handled")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    bpp = 3 if ctype == 2 else 4
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def main():
    width, height, bpp, rows = read_png(sys.argv[1])
    counts = {}
    for row in rows:
        for x in range(0, width * bpp, bpp):
            key = row[x:x + 3]
            counts[key] = counts.get(key, 0) + 1
    if len(counts) < 3:
        raise SystemExit(f"{sys.argv[1]}: the picture is blank ({len(counts)} colours)")
    failed = False
    at_most = "--at-most" in sys.argv[2:]
    for wanted in [a for a in sys.argv[2:] if a != "--at-most"]:
        colour, limit = wanted.split("=")
        have = counts.get(bytes.fromhex(colour), 0)
        if at_most:
            print(f"#{colour}: {have} pixels (at most {limit} wanted)")
            failed |= have > int(limit)
        else:
            print(f"#{colour}: {have} pixels (at least {limit} wanted)")
            failed |= have < int(limit)
    sys.exit(1 if failed else 0)


main()
