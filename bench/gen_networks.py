#!/usr/bin/python3
"""Deterministic line networks for the benchmarks of --coverage on lines.

    bench/gen_networks.py DIR SIZE...     e.g. bench/gen_networks.py /tmp/bench-data 100k 1M

For every SIZE (about that many vertices over the layer; k and M suffixes) it
writes, in DIR:
  roads_SIZE.shp     a street grid: long wiggly avenues, and side streets
                     between them that start and end on an avenue, half of
                     them at the exact midpoint of one of its segments (a
                     T-junction on a segment), half at one of its vertices;
                     every fourth side street has a cul-de-sac branching off
                     one of its vertices. Nothing crosses.
  arcs_SIZE.shp      the boundary arcs of a jittered grid of cells, one line
                     per edge from node to node (three- and four-way nodes),
                     wiggly vertices between them.
  contours_SIZE.shp  gdal_contour of a synthetic terrain with steep peaks and
                     small wrinkles: closed contour rings and open contours
                     that leave the frame, tightly spaced on the flanks.
Coordinates of the roads and arcs lie on a grid of 1/64 m, so that a segment's
midpoint is exact and lies exactly on the segment. Needs Debian's
python3-gdal and numpy; run with /usr/bin/python3.
"""

import math
import os
import random
import subprocess
import sys
import tempfile

import numpy
from osgeo import gdal, ogr

ogr.UseExceptions()
gdal.UseExceptions()

ORIGIN = (500000.0, 5000000.0)


def parse_size(text):
    scale = {"k": 1000, "K": 1000, "m": 1000000, "M": 1000000}.get(text[-1:], 1)
    digits = text[:-1] if scale != 1 else text
    if not digits.isdigit():
        raise SystemExit("gen_networks: bad size %r" % text)
    return int(digits) * scale


def new_layer(path):
    driver = ogr.GetDriverByName("ESRI Shapefile")
    if os.path.exists(path):
        driver.DeleteDataSource(path)
    ds = driver.CreateDataSource(path)
    layer = ds.CreateLayer(os.path.splitext(os.path.basename(path))[0], geom_type=ogr.wkbLineString)
    layer.CreateField(ogr.FieldDefn("id", ogr.OFTInteger))
    return ds, layer


def add_line(layer, points, fid):
    g = ogr.Geometry(ogr.wkbLineString)
    for x, y in points:
        g.AddPoint_2D(x, y)
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetField("id", fid)
    f.SetGeometry(g)
    layer.CreateFeature(f)


def snap(v):
    return round(v * 64) / 64


def write_roads(path, total):
    rng = random.Random(0x726F616473 ^ total)
    step = 8.0  # metres between vertices
    block = 160.0
    # Avenues of length L = columns * block, side streets of height block:
    # per block one side street (block / step vertices) and the avenue's
    # share (block / step).
    per_block = 2 * block / step + 3
    blocks = max(4, int(total / per_block))
    columns = max(2, int(math.sqrt(blocks)))
    rows = max(1, blocks // columns)
    ds, layer = new_layer(path)
    fid = 0
    avenues = []
    for j in range(rows + 1):
        y0 = ORIGIN[1] + j * block
        pts = []
        x = ORIGIN[0]
        end = ORIGIN[0] + columns * block
        while x < end:
            pts.append((snap(x), snap(y0 + rng.uniform(-2.0, 2.0))))
            x += step * rng.uniform(0.7, 1.3)
        pts.append((snap(end), snap(y0)))
        avenues.append(pts)
        add_line(layer, pts, fid)
        fid += 1

    def junction(avenue, x, on_segment):
        # The avenue's segment or vertex nearest x.
        k = min(range(len(avenue) - 1), key=lambda i: abs(avenue[i][0] - x))
        a, b = avenue[k], avenue[k + 1]
        if on_segment:
            return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        return a

    for j in range(rows):
        for i in range(1, columns):
            x0 = ORIGIN[0] + i * block + rng.uniform(-20, 20)
            on_segment = rng.random() < 0.5
            start = junction(avenues[j], x0, on_segment)
            stop = junction(avenues[j + 1], x0 + rng.uniform(-10, 10), rng.random() < 0.5)
            pts = [start]
            n = int(block / step)
            for k in range(1, n):
                t = k / n
                x = start[0] + (stop[0] - start[0]) * t + rng.uniform(-2.5, 2.5)
                y = start[1] + (stop[1] - start[1]) * t
                pts.append((snap(x), snap(y)))
            pts.append(stop)
            add_line(layer, pts, fid)
            fid += 1
            if (i + j) % 4 == 0:
                # A cul-de-sac off one of the side street's vertices.
                at = pts[n // 2]
                side = 1 if rng.random() < 0.5 else -1
                dead = [at] + [(snap(at[0] + side * 6 * k), snap(at[1] + rng.uniform(-1.5, 1.5)))
                               for k in range(1, 7)]
                add_line(layer, dead, fid)
                fid += 1
    ds = None


def write_arcs(path, total):
    inner = 24
    cells = max(2, int(math.sqrt(total / (2 * (inner + 2)))))
    size = 1000.0
    rnd = random.Random(0x61726373 ^ total)
    nodes = {}
    for j in range(cells + 1):
        for i in range(cells + 1):
            nodes[(i, j)] = (snap(ORIGIN[0] + i * size + rnd.uniform(-200, 200)),
                             snap(ORIGIN[1] + j * size + rnd.uniform(-200, 200)))
    ds, layer = new_layer(path)
    fid = 0
    for j in range(cells + 1):
        for i in range(cells + 1):
            for di, dj in ((1, 0), (0, 1)):
                if i + di > cells or j + dj > cells:
                    continue
                a = nodes[(i, j)]
                b = nodes[(i + di, j + dj)]
                pts = [a]
                for k in range(1, inner + 1):
                    t = k / (inner + 1)
                    # Straight out of the nodes, so that no two edges cross there.
                    off = 0.06 * rnd.uniform(-0.5, 0.5) * min(1.0, 4 * min(t, 1 - t))
                    pts.append((snap(a[0] + (b[0] - a[0]) * t - (b[1] - a[1]) * off),
                                snap(a[1] + (b[1] - a[1]) * t + (b[0] - a[0]) * off)))
                pts.append(b)
                add_line(layer, pts, fid)
                fid += 1
    ds = None


def terrain(n, seed):
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:n, 0:n].astype(float) / n
    z = numpy.zeros((n, n))
    for _ in range(12):
        cx, cy = rng.uniform(0.1, 0.9, 2)
        height = rng.uniform(200, 600)
        width = rng.uniform(0.03, 0.09)
        r = numpy.hypot(x - cx, y - cy) / width
        # Steep flanks, a flat top; every other peak a cliff, where the
        # contours crowd closer than the raster's cells.
        z += height / (1 + r ** (3 if _ % 2 else 10))
    z += 3.0 * numpy.sin(x * 173) * numpy.cos(y * 151)  # small wrinkles
    z += 1.5 * numpy.sin((x + y) * 311)
    return z


def write_contours(path, total):
    n = 1000
    z = terrain(n, total)
    with tempfile.TemporaryDirectory() as tmp:
        dem = os.path.join(tmp, "dem.tif")
        drv = gdal.GetDriverByName("GTiff")
        ds = drv.Create(dem, n, n, 1, gdal.GDT_Float32)
        ds.SetGeoTransform((ORIGIN[0], 10.0, 0, ORIGIN[1] + n * 10.0, 0, -10.0))
        ds.GetRasterBand(1).WriteArray(z)
        ds = None
        interval = 5.0
        for _ in range(4):
            if os.path.exists(path):
                ogr.GetDriverByName("ESRI Shapefile").DeleteDataSource(path)
            subprocess.run(["gdal_contour", "-q", "-i", str(interval), "-a", "elev", dem, path],
                           check=True)
            src = ogr.Open(path)
            vertices = sum(f.GetGeometryRef().GetPointCount() for f in src.GetLayer(0))
            src = None
            if abs(vertices - total) < 0.1 * total:
                break
            interval *= vertices / total


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for text in sys.argv[2:]:
        total = parse_size(text)
        write_roads(os.path.join(out, "roads_%s.shp" % text), total)
        write_arcs(os.path.join(out, "arcs_%s.shp" % text), total)
        write_contours(os.path.join(out, "contours_%s.shp" % text), total)
        print("%s: roads_%s.shp arcs_%s.shp contours_%s.shp" % (out, text, text, text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
