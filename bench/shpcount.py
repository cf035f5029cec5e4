#!/usr/bin/env python3
"""Record, part and vertex counts of a shapefile, read from the record headers.

  shpcount.py FILE.shp   ->  "records parts vertices shp_bytes" on one line

Standard library only, and only the record headers are read (the points are
seeked over), so a file of 40 million vertices takes well under a second. A
ring's closing vertex counts once, as it is stored.
"""
import os
import struct
import sys


def counts(path):
    records = parts = vertices = 0
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        header = f.read(100)
        if len(header) < 100:
            raise SystemExit("%s: shorter than a shapefile header" % path)
        end = min(size, struct.unpack(">i", header[24:28])[0] * 2)
        pos = 100
        while pos + 12 <= end:
            f.seek(pos)
            head = f.read(12)
            _, words = struct.unpack(">ii", head[:8])
            kind = struct.unpack("<i", head[8:12])[0]
            records += 1
            if kind in (3, 5, 13, 15, 23, 25):
                f.seek(pos + 12 + 32)
                p, v = struct.unpack("<ii", f.read(8))
                parts += p
                vertices += v
            elif kind in (1, 11, 21):
                vertices += 1
            elif kind in (8, 18, 28):
                f.seek(pos + 12 + 32)
                vertices += struct.unpack("<i", f.read(4))[0]
            if words < 2:
                break
            pos += 8 + words * 2
    return records, parts, vertices, size


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: shpcount.py FILE.shp")
    print(*counts(sys.argv[1]))
