#!/usr/bin/python3
"""Writes the bundled sample layers under examples/:

  rzeki.shp    polylines (some of several parts)
  jeziora.shp  polygons, some with holes (islands), one of two outer rings

Both carry one field of each dBASE kind the tool reads (C, N, F, L, D), a
.prj (PL-1992, EPSG:2180, so that a GIS places them in Poland) and a .cpg
(the names are Polish, stored in code page 1250).

The files are written byte by byte here rather than through a GIS library,
because the float column (F) and the logical column (L) are not something
the usual writers produce. The output is deterministic: running the script
again gives identical files. Run it with /usr/bin/python3 from the repository
root: scripts/make-examples.py [folder]
"""
import math
import os
import struct
import sys

# WKT of PL-1992 (EPSG:2180) as ESRI software writes .prj files.
PRJ_PL1992 = (
    'PROJCS["ETRS_1989_Poland_CS92",GEOGCS["GCS_ETRS_1989",DATUM["D_ETRS_1989",'
    'SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],'
    'UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],'
    'PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",-5300000.0],'
    'PARAMETER["Central_Meridian",19.0],PARAMETER["Scale_Factor",0.9993],'
    'PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]'
)

FIELDS = [  # name, type, width, decimals
    ("NAZWA", "C", 24, 0),
    ("NUMER", "N", 6, 0),
    ("DLUGOSC", "F", 12, 2),
    ("ZEGLOWNA", "L", 1, 0),
    ("POMIAR", "D", 8, 0),
]

X0, Y0 = 640000.0, 480000.0  # near Warsaw in PL-1992


def wiggle(x, y, dx, dy, count, amplitude, phase):
    """A meandering run of vertices from (x, y) along (dx, dy)."""
    length = math.hypot(dx, dy)
    nx, ny = -dy / length, dx / length
    pts = []
    for i in range(count):
        t = i / (count - 1)
        off = amplitude * math.sin(phase + t * 3.0 * math.pi) * math.sin(t * math.pi)
        pts.append((round(x + dx * t + nx * off, 2), round(y + dy * t + ny * off, 2)))
    return pts


def ring(cx, cy, radius, count, clockwise, lumpiness, phase):
    """A closed blob ring; shapefiles want outer rings clockwise, holes not."""
    pts = []
    for i in range(count):
        a = 2.0 * math.pi * i / count
        if clockwise:
            a = -a
        r = radius * (1.0 + lumpiness * math.sin(3.0 * a + phase))
        pts.append((round(cx + r * math.cos(a), 2), round(cy + r * math.sin(a), 2)))
    pts.append(pts[0])
    return pts


def lines():
    return [
        ([wiggle(X0, Y0, 4000, 1500, 12, 300, 0.0)],
         ["Wisła", 1, 4272.50, True, "20110921"]),
        ([wiggle(X0 + 500, Y0 + 2500, 3000, -800, 9, 200, 1.0),
          wiggle(X0 + 3600, Y0 + 1600, 1200, 900, 6, 120, 2.0)],
         ["Świder", 2, 4603.75, False, "20110615"]),
        ([wiggle(X0 - 800, Y0 - 1500, 2500, 2500, 10, 250, 0.5)],
         ["Jeziorka", 3, 3612.00, False, "20100304"]),
        ([wiggle(X0 + 4200, Y0 - 900, -1500, 3200, 8, 180, 2.5),
          wiggle(X0 + 2500, Y0 + 3000, 800, 600, 5, 60, 0.2),
          wiggle(X0 + 3400, Y0 + 3700, 600, -300, 4, 40, 1.7)],
         ["Rządza", 4, 5021.30, True, "20090812"]),
        ([[(X0 + 100.0, Y0 + 4200.0), (X0 + 1400.0, Y0 + 4300.0)]],
         ["Kanał Żerański", 5, 1303.85, True, "20111001"]),
    ]


def polygons():
    return [
        ([ring(X0 + 1000, Y0 + 1000, 700, 14, True, 0.15, 0.0),
          ring(X0 + 1050, Y0 + 980, 180, 7, False, 0.10, 1.0)],
         ["Jezioro Zegrzyńskie", 1, 1650.00, True, "20110921"]),
        ([ring(X0 + 3000, Y0 + 1200, 900, 18, True, 0.12, 0.7),
          ring(X0 + 2800, Y0 + 1300, 160, 6, False, 0.1, 0.0),
          ring(X0 + 3300, Y0 + 1000, 140, 6, False, 0.1, 2.0)],
         ["Łebsko", 2, 5120.40, True, "20100517"]),
        ([ring(X0 + 1200, Y0 + 3200, 500, 10, True, 0.2, 1.3)],
         ["Staw Młyński", 3, 310.25, False, "20090101"]),
        ([ring(X0 + 3200, Y0 + 3300, 400, 9, True, 0.18, 0.4),
          ring(X0 + 4200, Y0 + 3600, 250, 8, True, 0.18, 2.2)],
         ["Oczka Wodne", 4, 95.50, False, "20111231"]),
    ]


def write_layer(base, shape_type, features):
    records = b""
    index = b""
    box = None
    for number, (parts, _values) in enumerate(features, start=1):
        pts = [p for part in parts for p in part]
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        rbox = (min(xs), min(ys), max(xs), max(ys))
        box = rbox if box is None else (min(box[0], rbox[0]), min(box[1], rbox[1]),
                                        max(box[2], rbox[2]), max(box[3], rbox[3]))
        content = struct.pack("<i4d2i", shape_type, *rbox, len(parts), len(pts))
        start = 0
        for part in parts:
            content += struct.pack("<i", start)
            start += len(part)
        for x, y in pts:
            content += struct.pack("<2d", x, y)
        index += struct.pack(">2i", (100 + len(records)) // 2, len(content) // 2)
        records += struct.pack(">2i", number, len(content) // 2) + content

    def header(length_bytes):
        return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_bytes // 2)
                + struct.pack("<2i4d4d", 1000, shape_type, *box, 0.0, 0.0, 0.0, 0.0))

    with open(base + ".shp", "wb") as f:
        f.write(header(100 + len(records)) + records)
    with open(base + ".shx", "wb") as f:
        f.write(header(100 + len(index)) + index)

    record_bytes = 1 + sum(w for _n, _t, w, _d in FIELDS)
    dbf = struct.pack("<4BIHH20x", 3, 111, 9, 21, len(features),
                      32 + 32 * len(FIELDS) + 1, record_bytes)
    for name, kind, width, decimals in FIELDS:
        dbf += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"),
                           width, decimals)
    dbf += b"\r"
    for _parts, (name, number, length, navigable, date) in features:
        dbf += b" "
        dbf += name.encode("cp1250").ljust(24, b" ")
        dbf += str(number).rjust(6).encode("ascii")
        dbf += ("%.2f" % length).rjust(12).encode("ascii")
        dbf += b"T" if navigable else b"F"
        dbf += date.encode("ascii")
    dbf += b"\x1a"
    with open(base + ".dbf", "wb") as f:
        f.write(dbf)
    with open(base + ".prj", "w", encoding="ascii") as f:
        f.write(PRJ_PL1992)
    with open(base + ".cpg", "w", encoding="ascii") as f:
        f.write("1250")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "examples"
    os.makedirs(folder, exist_ok=True)
    write_layer(os.path.join(folder, "rzeki"), 3, lines())
    write_layer(os.path.join(folder, "jeziora"), 5, polygons())


if __name__ == "__main__":
    main()
