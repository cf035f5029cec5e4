#!/usr/bin/python3
"""Topology of a smoothed line network against its input, with GEOS (through
GDAL's OGR) as the independent judge.

    bench/network_check.py INPUT.shp OUTPUT.shp [--label NAME]

Every part of every line is a line of the network; output part k is taken as
the smoothed input part k (the order the smoothing keeps). Prints one
tab-separated line:
  label, lines, junctions (line ends lying on another line in the input),
  detached junctions (of those, off that line in the output), moved ends
  (ends of an open line not where the input has them, or a closed line
  opened), new contacts (points where two
  output lines meet that the same two input lines do not share), new
  overlaps (pairs of lines sharing a stretch in the output only), input
  lines that are not simple, and new self-crossings (lines simple in the
  input and not in the output).

The input's coordinates are taken as the output stores them (15 significant
digits). Needs Debian's python3-gdal; run with /usr/bin/python3.
"""

import argparse
import sys
from collections import defaultdict

from osgeo import gdal, ogr

ogr.UseExceptions()
gdal.PushErrorHandler("CPLQuietErrorHandler")


def stored(v):
    """A coordinate as the output's 15 significant digits hold it."""
    return float("%.15g" % v)


def read_lines(path, rounded=False):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    lines = []
    for feature in layer:
        g = feature.GetGeometryRef()
        if g is None:
            continue
        g = ogr.ForceTo(g.Clone(), ogr.wkbMultiLineString)
        for k in range(g.GetGeometryCount()):
            part = g.GetGeometryRef(k)
            line = ogr.Geometry(ogr.wkbLineString)
            for i in range(part.GetPointCount()):
                x, y = part.GetPoint_2D(i)
                if rounded:
                    x, y = stored(x), stored(y)
                line.AddPoint_2D(x, y)
            lines.append(line)
    return lines


class Grid:
    """Lines by the cells of a grid their boxes cover, for candidate pairs."""

    def __init__(self, lines):
        boxes = [l.GetEnvelope() for l in lines]
        x0 = min(b[0] for b in boxes)
        x1 = max(b[1] for b in boxes)
        y0 = min(b[2] for b in boxes)
        y1 = max(b[3] for b in boxes)
        cells = max(1, int(len(lines) ** 0.5))
        self.x0, self.y0 = x0, y0
        self.w = (x1 - x0) / cells or 1.0
        self.h = (y1 - y0) / cells or 1.0
        self.cells = defaultdict(list)
        self.boxes = boxes
        for i, b in enumerate(boxes):
            for c in self.covered(b):
                self.cells[c].append(i)

    def covered(self, b):
        c0 = int((b[0] - self.x0) / self.w)
        c1 = int((b[1] - self.x0) / self.w)
        r0 = int((b[2] - self.y0) / self.h)
        r1 = int((b[3] - self.y0) / self.h)
        for c in range(c0, c1 + 1):
            for r in range(r0, r1 + 1):
                yield (c, r)

    def near(self, b):
        seen = set()
        for c in self.covered(b):
            for j in self.cells.get(c, ()):
                if j in seen:
                    continue
                seen.add(j)
                o = self.boxes[j]
                if not (o[1] < b[0] or b[1] < o[0] or o[3] < b[2] or b[3] < o[2]):
                    yield j


PIECE = 64


def points_of(g):
    """The isolated points of an intersection."""
    t = ogr.GT_Flatten(g.GetGeometryType())
    if t == ogr.wkbPoint:
        if not g.IsEmpty():
            yield g
    elif t in (ogr.wkbMultiPoint, ogr.wkbGeometryCollection):
        for k in range(g.GetGeometryCount()):
            yield from points_of(g.GetGeometryRef(k))


def judge(inputs, outputs):
    if len(inputs) != len(outputs):
        raise SystemExit("part counts differ: %d in, %d out" % (len(inputs), len(outputs)))
    n = len(inputs)
    junctions = detached = moved = contacts = overlaps = complex_in = new_self = 0
    for a, b in zip(inputs, outputs):
        a0, a1 = a.GetPoint_2D(0), a.GetPoint_2D(a.GetPointCount() - 1)
        b0, b1 = b.GetPoint_2D(0), b.GetPoint_2D(b.GetPointCount() - 1)
        # A closed line without node is smoothed all round: it stays closed.
        if (a0 == a1 and b0 != b1) or (a0 != a1 and (a0 != b0 or a1 != b1)):
            moved += 1
        if not a.IsSimple():
            complex_in += 1
        elif not b.IsSimple():
            new_self += 1
    grid_in = Grid(inputs)
    for i, a in enumerate(inputs):
        for end in (a.GetPoint_2D(0), a.GetPoint_2D(a.GetPointCount() - 1)):
            p = ogr.Geometry(ogr.wkbPoint)
            p.AddPoint_2D(*end)
            for j in grid_in.near((end[0], end[0], end[1], end[1])):
                if j != i and inputs[j].Intersects(p):
                    junctions += 1
                    if not outputs[j].Intersects(p):
                        detached += 1
    # Lines meet pairwise through their pieces of at most PIECE segments,
    # so that a long avenue is not compared whole with every side street.
    pieces, owner = [], []
    for i, b in enumerate(outputs):
        m = b.GetPointCount()
        for k in range(0, m - 1, PIECE):
            piece = ogr.Geometry(ogr.wkbLineString)
            for q in range(k, min(k + PIECE, m - 1) + 1):
                piece.AddPoint_2D(*b.GetPoint_2D(q))
            pieces.append(piece)
            owner.append(i)
    grid_out = Grid(pieces)
    before = {}
    overlapping = set()
    for p_index, piece in enumerate(pieces):
        i = owner[p_index]
        for q_index in grid_out.near(grid_out.boxes[p_index]):
            j = owner[q_index]
            if j <= i or not piece.Intersects(pieces[q_index]):
                continue
            if (i, j) not in before:
                before[(i, j)] = inputs[i].Intersection(inputs[j])
            was = before[(i, j)]
            now = piece.Intersection(pieces[q_index])
            if now.Length() > 0 and was.Length() == 0:
                overlapping.add((i, j))
            for point in points_of(now):
                if not point.Intersects(was):
                    contacts += 1
    overlaps = len(overlapping)
    return [n, junctions, detached, moved, contacts, overlaps, complex_in, new_self]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--label", default="network")
    args = parser.parse_args()
    # The input as the output's digits hold it, so that a kept point counts
    # as kept.
    facts = judge(read_lines(args.input, rounded=True), read_lines(args.output))
    print("\t".join([args.label] + [str(f) for f in facts]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
