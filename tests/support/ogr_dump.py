#!/usr/bin/python3
"""Dumps a shapefile as GDAL reads it, one tagged line per item, for the
job and command-line tests: an independent reader of what we write.

OPEN, GEOMTYPE <type>, FIELD <name>:<type>:<width>:<precision>,
FEATURE <geometry type>, PART <x y x y ...> (coordinates with 17 digits),
VALUE <text> (empty when unset or null), MSG <every GDAL warning or error>.
"""
import sys

from osgeo import gdal, ogr

messages = []


def handler(err_class, err_no, text):
    messages.append("%d %d %s" % (err_class, err_no, text.replace("\n", " ")))


gdal.PushErrorHandler(handler)
ogr.UseExceptions()
try:
    ds = ogr.Open(sys.argv[1])
    layer = ds.GetLayer(0)
    print("OPEN")
    print("GEOMTYPE\t" + ogr.GeometryTypeToName(layer.GetGeomType()).upper())
    defn = layer.GetLayerDefn()
    for i in range(defn.GetFieldCount()):
        f = defn.GetFieldDefn(i)
        print("FIELD\t%s:%s:%d:%d" % (f.GetName(), f.GetFieldTypeName(f.GetType()),
                                       f.GetWidth(), f.GetPrecision()))
    for feat in layer:
        geom = feat.GetGeometryRef()
        print("FEATURE\t" + ("NONE" if geom is None else geom.GetGeometryName()))
        if geom is not None:
            name = geom.GetGeometryName()
            if name in ("POLYGON", "LINESTRING"):
                parts = [geom] if name == "LINESTRING" else [geom.GetGeometryRef(i) for i in range(geom.GetGeometryCount())]
            else:
                parts = []
                for i in range(geom.GetGeometryCount()):
                    g = geom.GetGeometryRef(i)
                    if g.GetGeometryName() == "POLYGON":
                        parts += [g.GetGeometryRef(j) for j in range(g.GetGeometryCount())]
                    else:
                        parts.append(g)
            for p in parts:
                print("PART\t" + " ".join("%.17g %.17g" % (p.GetX(i), p.GetY(i)) for i in range(p.GetPointCount())))
        for i in range(defn.GetFieldCount()):
            if feat.IsFieldSetAndNotNull(i):
                print("VALUE\t" + feat.GetFieldAsString(i))
            else:
                print("VALUE\t")
    ds = None
except Exception as e:  # noqa: BLE001 - reported to the test as a message
    messages.append("exception " + str(e))
for m in messages:
    print("MSG\t" + m)
