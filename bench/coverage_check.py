#!/usr/bin/python3
"""Topology of a smoothed polygon coverage against its input, with GEOS (through
GDAL's OGR) as the independent judge.

    bench/coverage_check.py INPUT.shp OUTPUT.shp [--label NAME]

Prints one tab-separated line:
  label, polygons, input overlapping pairs, output overlapping pairs, input
  gaps, output gaps (interior rings of the union), new gaps (output union
  holes whose area the input union does not have as a hole), shared boundary
  kept (length of the boundary that neighbours share in the output over the
  length they share in the input, divided by the ratio of the output's total
  perimeter to the input's, since smoothing shortens every boundary), invalid
  input polygons, invalid output polygons that were valid in the input,
  new overlapping pairs (output pairs that overlap where their input
  polygons do not: on a damaged input, the overlaps it had are not counted),
  and the seam ratio: the length of the output's edges that no other ring
  walks the other way, over the length of the output union's boundary
  (1.000 when neighbours share every boundary point for point; more where
  a seam is split).

A gap is new when it has some area and neither covers most of an input gap
nor lies within NEAR_SHARE of the layer's extent from one or from a place
where input polygons share area, however little (an overlap too small to
count as one above still is one): on a damaged input the slivers and overlaps
come out as gaps of their own, shifted by the smoothing and the rounding,
which is no seam the smoothing opened.

Output shape i is taken as the smoothed input shape i (the order the
smoothing keeps). Needs Debian's python3-gdal; run with /usr/bin/python3.
"""

import argparse
import math
import sys

from osgeo import gdal, ogr

ogr.UseExceptions()
# GEOS's notes on invalid outputs are counted, not printed.
gdal.PushErrorHandler("CPLQuietErrorHandler")

# Two polygons overlap when their intersection has more area than this share
# of the smaller one: a shared boundary alone has none, and rounding to 15
# digits gives far less.
OVERLAP_SHARE = 1e-9
NEAR_SHARE = 1e-9


def read(path):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    shapes = []
    for feature in layer:
        g = feature.GetGeometryRef()
        shapes.append(g.Clone() if g is not None else None)
    return shapes


def neighbour_pairs(shapes):
    """Pairs whose boxes touch, found with a grid of boxes."""
    boxes = [g.GetEnvelope() if g is not None else None for g in shapes]  # minx maxx miny maxy
    live = [b for b in boxes if b is not None]
    if not live:
        return []
    xmin = min(b[0] for b in live)
    xmax = max(b[1] for b in live)
    ymin = min(b[2] for b in live)
    ymax = max(b[3] for b in live)
    n = max(1, int(len(live) ** 0.5))
    cw = (xmax - xmin) / n or 1.0
    ch = (ymax - ymin) / n or 1.0
    cells = {}
    for i, b in enumerate(boxes):
        if b is None:
            continue
        for cx in range(int((b[0] - xmin) / cw), int((b[1] - xmin) / cw) + 1):
            for cy in range(int((b[2] - ymin) / ch), int((b[3] - ymin) / ch) + 1):
                cells.setdefault((cx, cy), []).append(i)
    pairs = set()
    for members in cells.values():
        for a in range(len(members)):
            for b in range(a + 1, len(members)):
                i, j = members[a], members[b]
                bi, bj = boxes[i], boxes[j]
                if bi[0] <= bj[1] and bj[0] <= bi[1] and bi[2] <= bj[3] and bj[2] <= bi[3]:
                    pairs.add((min(i, j), max(i, j)))
    return sorted(pairs)


def overlapping(shapes, pairs):
    """The pairs that overlap (an intersection GEOS cannot compute counts),
    and every place where two polygons share some area, however little."""
    found = set()
    places = []
    for i, j in pairs:
        a, b = shapes[i], shapes[j]
        if a is None or b is None:
            continue
        try:
            inter = a.Intersection(b)
        except RuntimeError:
            found.add((i, j))
            try:
                inter = a.Buffer(0).Intersection(b.Buffer(0))
            except RuntimeError:
                continue
        if inter is None or not inter.GetArea() > 0:
            continue
        places.append(inter)
        if inter.GetArea() > OVERLAP_SHARE * min(a.GetArea(), b.GetArea()):
            found.add((i, j))
    return found, places


def union(shapes):
    collection = ogr.Geometry(ogr.wkbMultiPolygon)
    for g in shapes:
        if g is None:
            continue
        g = g if g.IsValid() else g.Buffer(0)
        if ogr.GT_Flatten(g.GetGeometryType()) == ogr.wkbPolygon:
            collection.AddGeometry(g)
        else:
            for k in range(g.GetGeometryCount()):
                part = g.GetGeometryRef(k)
                if ogr.GT_Flatten(part.GetGeometryType()) == ogr.wkbPolygon:
                    collection.AddGeometry(part)
    return collection.UnionCascaded()


def holes(geometry):
    found = []
    if geometry is None:
        return found
    t = ogr.GT_Flatten(geometry.GetGeometryType())
    if t == ogr.wkbPolygon:
        for k in range(1, geometry.GetGeometryCount()):
            ring = geometry.GetGeometryRef(k)
            poly = ogr.Geometry(ogr.wkbPolygon)
            poly.AddGeometry(ring.Clone())
            found.append(poly)
    elif t in (ogr.wkbMultiPolygon, ogr.wkbGeometryCollection):
        for k in range(geometry.GetGeometryCount()):
            found.extend(holes(geometry.GetGeometryRef(k)))
    return found


def new_gaps(input_holes, output_holes, input_overlaps, near):
    """Output holes with area that lie neither mostly in an input hole nor
    within `near` of an input hole or of a place where input polygons share
    area."""
    count = 0
    defects = [d.Buffer(near) for d in input_holes + input_overlaps]
    for h in output_holes:
        # Within() refuses rings that fold back on themselves; no area left
        # outside is the test.
        if not h.GetArea() > 0 or any(
            h.Intersects(d) and not h.Difference(d).GetArea() > 0 for d in defects
        ):
            continue
        matched = False
        for g in input_holes:
            if h.Intersects(g):
                inter = h.Intersection(g).GetArea()
                if inter > 0.5 * max(h.GetArea(), 1e-300) or inter > 0.5 * g.GetArea():
                    matched = True
                    break
        if not matched:
            count += 1
    return count


def line_length(geometry):
    """Length of the line parts of an intersection (points count nothing)."""
    if geometry is None:
        return 0.0
    t = ogr.GT_Flatten(geometry.GetGeometryType())
    if t in (ogr.wkbLineString, ogr.wkbMultiLineString):
        return geometry.Length()
    if t == ogr.wkbGeometryCollection:
        return sum(line_length(geometry.GetGeometryRef(k)) for k in range(geometry.GetGeometryCount()))
    return 0.0


def shared_length(shapes, pairs):
    total = 0.0
    for i, j in pairs:
        a, b = shapes[i], shapes[j]
        if a is None or b is None:
            continue
        try:
            total += line_length(a.GetBoundary().Intersection(b.GetBoundary()))
        except RuntimeError:
            pass
    return total


def ring_points(geometry):
    t = ogr.GT_Flatten(geometry.GetGeometryType())
    if t == ogr.wkbPolygon:
        for k in range(geometry.GetGeometryCount()):
            yield geometry.GetGeometryRef(k).GetPoints()
    elif t in (ogr.wkbMultiPolygon, ogr.wkbGeometryCollection):
        for k in range(geometry.GetGeometryCount()):
            yield from ring_points(geometry.GetGeometryRef(k))


def untwinned_length(shapes):
    """Length of the edges whose reverse no ring has."""
    edges = {}
    for g in shapes:
        if g is None:
            continue
        for points in ring_points(g):
            for a, b in zip(points, points[1:]):
                key = (a[:2], b[:2])
                if key[0] != key[1]:
                    edges[key] = edges.get(key, 0) + 1
    return sum(n * math.dist(a, b) for (a, b), n in edges.items() if (b, a) not in edges)


def extent(shapes):
    boxes = [g.GetEnvelope() for g in shapes if g is not None]  # minx maxx miny maxy
    if not boxes:
        return 0.0
    return max(max(b[1] for b in boxes) - min(b[0] for b in boxes),
               max(b[3] for b in boxes) - min(b[2] for b in boxes))


def perimeter(shapes):
    return sum(g.GetBoundary().Length() for g in shapes if g is not None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--label", default="")
    args = parser.parse_args()
    before = read(args.input)
    after = read(args.output)
    if len(before) != len(after):
        sys.exit("coverage_check: %d input and %d output polygons" % (len(before), len(after)))
    pairs = neighbour_pairs(before)
    pairs_after = neighbour_pairs(after)
    input_holes = holes(union(before))
    union_after = union(after)
    output_holes = holes(union_after)
    shared_in = shared_length(before, pairs)
    shared_out = shared_length(after, pairs)
    shrink = perimeter(after) / perimeter(before) if perimeter(before) > 0 else 1.0
    outline = union_after.GetBoundary().Length() if union_after is not None else 0.0
    invalid_in = [g is not None and not g.IsValid() for g in before]
    invalid_new = sum(
        1 for k, g in enumerate(after) if g is not None and not invalid_in[k] and not g.IsValid()
    )
    overlapping_in, shared_area_in = overlapping(before, pairs)
    overlapping_out, _ = overlapping(after, pairs_after)
    print(
        "\t".join(
            str(x)
            for x in (
                args.label or args.output,
                len(before),
                len(overlapping_in),
                len(overlapping_out),
                len(input_holes),
                len(output_holes),
                new_gaps(
                    input_holes, output_holes, shared_area_in,
                    NEAR_SHARE * extent(before),
                ),
                "%.3f" % (shared_out / shared_in / shrink if shared_in > 0 else 1.0),
                sum(invalid_in),
                invalid_new,
                len(overlapping_out - overlapping_in),
                "%.3f" % (untwinned_length(after) / outline if outline > 0 else 1.0),
            )
        )
    )


if __name__ == "__main__":
    main()
