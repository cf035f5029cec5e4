"""count_vertices.py LAYER [FIELD | --z]: prints "FEATURES VERTICES" as OGR
reads the layer (every part and ring counted), then, with FIELD, that
field's values in feature order, one per line, or with --z one line "2D",
or "Z LOW HIGH" with the range of the Z values. Exits 1 when OGR cannot
open it or reports an error."""

import sys

from osgeo import gdal, ogr

gdal.UseExceptions()


def points(geometry):
    if geometry is None:
        return 0
    if geometry.GetGeometryCount() > 0:
        return sum(points(geometry.GetGeometryRef(i)) for i in range(geometry.GetGeometryCount()))
    return geometry.GetPointCount()


def z_values(geometry):
    if geometry is None:
        return []
    if geometry.GetGeometryCount() > 0:
        return [z for i in range(geometry.GetGeometryCount()) for z in z_values(geometry.GetGeometryRef(i))]
    return [geometry.GetZ(i) for i in range(geometry.GetPointCount())]


def main():
    source = ogr.Open(sys.argv[1])
    if source is None:
        print("cannot open " + sys.argv[1], file=sys.stderr)
        return 1
    layer = source.GetLayer(0)
    features = 0
    vertices = 0
    values = []
    zs = []
    three_d = False
    want = sys.argv[2] if len(sys.argv) > 2 else None
    for feature in layer:
        features += 1
        geometry = feature.GetGeometryRef()
        vertices += points(geometry)
        if want == "--z":
            if geometry is not None and geometry.Is3D():
                three_d = True
                zs.extend(z_values(geometry))
        elif want:
            values.append(str(feature.GetField(want)))
    print(features, vertices)
    if want == "--z":
        print("Z %g %g" % (min(zs), max(zs)) if three_d and zs else "2D")
    for value in values:
        print(value)
    return 0


sys.exit(main())
