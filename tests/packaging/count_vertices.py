"""count_vertices.py LAYER [FIELD]: prints "FEATURES VERTICES" as OGR reads
the layer (every part and ring counted), then, with FIELD, that field's
values in feature order, one per line. Exits 1 when OGR cannot open it or
reports an error."""

import sys

from osgeo import gdal, ogr

gdal.UseExceptions()


def points(geometry):
    if geometry is None:
        return 0
    if geometry.GetGeometryCount() > 0:
        return sum(points(geometry.GetGeometryRef(i)) for i in range(geometry.GetGeometryCount()))
    return geometry.GetPointCount()


def main():
    source = ogr.Open(sys.argv[1])
    if source is None:
        print("cannot open " + sys.argv[1], file=sys.stderr)
        return 1
    layer = source.GetLayer(0)
    features = 0
    vertices = 0
    values = []
    for feature in layer:
        features += 1
        vertices += points(feature.GetGeometryRef())
        if len(sys.argv) > 2:
            values.append(str(feature.GetField(sys.argv[2])))
    print(features, vertices)
    for value in values:
        print(value)
    return 0


sys.exit(main())
