#pragma once
// Test helpers for the storage tests: running GDAL's tools (ogr2ogr,
// ogrinfo) and a dump of a layer as GDAL reads it, so our reader and writer
// are checked against an independent one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "TempDir.h"

namespace curvista::testing {

inline bool HaveOgr() {
  static const bool have = RunShell(
                               "command -v ogr2ogr >/dev/null && command -v ogrinfo >/dev/null && "
                               "/usr/bin/python3 -c 'from osgeo import ogr'")
                               .exitCode == 0;
  return have;
}

#define CURVISTA_REQUIRE_OGR() \
  if (!::curvista::testing::HaveOgr()) GTEST_SKIP() << "GDAL tools or python3-gdal missing"

// ogr2ogr with text passed through as bytes (no recoding).
inline ChildResult Ogr2Ogr(const std::string& arguments) {
  return RunShell("ogr2ogr --config SHAPE_ENCODING '' " + arguments);
}

// A layer as GDAL reads it, text bytes untouched:
//   D <name> <type> <width> <precision>      per field
//   F <fid+1> <kind>|null                    per feature (kind: point, multipoint, line, polygon)
//   R <n> <x y>...                           per part or ring, %.17g
//   V <value>|null                           per field value (strings in hex)
//   MSG <text>                               every GDAL warning or error
inline const char* kOgrDumpScript = R"PY(
import sys
from osgeo import gdal, ogr
gdal.SetConfigOption('SHAPE_ENCODING', '')
messages = []
gdal.PushErrorHandler(lambda c, n, t: messages.append(t.replace('\n', ' ')))
ds = ogr.Open(sys.argv[1])
if ds is None:
    print('MSG cannot open')
    sys.exit(0)
layer = ds.GetLayer(0)
defn = layer.GetLayerDefn()
out = []
for i in range(defn.GetFieldCount()):
    f = defn.GetFieldDefn(i)
    out.append('D %s %s %d %d' % (f.GetName(), f.GetFieldTypeName(f.GetType()), f.GetWidth(), f.GetPrecision()))
kinds = {ogr.wkbPoint: 'point', ogr.wkbMultiPoint: 'multipoint', ogr.wkbLineString: 'line',
         ogr.wkbMultiLineString: 'line', ogr.wkbPolygon: 'polygon', ogr.wkbMultiPolygon: 'polygon'}
def leaves(g):
    if g.GetGeometryCount() == 0:
        return [g]
    if ogr.GT_Flatten(g.GetGeometryType()) == ogr.wkbMultiPoint:
        return [g]
    r = []
    for i in range(g.GetGeometryCount()):
        r += leaves(g.GetGeometryRef(i))
    return r
for feat in layer:
    g = feat.GetGeometryRef()
    if g is None:
        out.append('F %d null' % (feat.GetFID() + 1))
    else:
        out.append('F %d %s' % (feat.GetFID() + 1, kinds.get(ogr.GT_Flatten(g.GetGeometryType()), '?')))
        for p in leaves(g):
            if ogr.GT_Flatten(p.GetGeometryType()) == ogr.wkbMultiPoint:
                pts = [(p.GetGeometryRef(i).GetX(), p.GetGeometryRef(i).GetY()) for i in range(p.GetGeometryCount())]
            else:
                pts = [(p.GetX(i), p.GetY(i)) for i in range(p.GetPointCount())]
            out.append('R %d' % len(pts) + ''.join(' %.17g %.17g' % xy for xy in pts))
    for i in range(defn.GetFieldCount()):
        if not feat.IsFieldSetAndNotNull(i):
            out.append('V null')
            continue
        t = defn.GetFieldDefn(i).GetType()
        if t == ogr.OFTString:
            out.append('V ' + feat.GetFieldAsBinary(i).hex())
        elif t in (ogr.OFTInteger, ogr.OFTInteger64):
            out.append('V %d' % feat.GetFieldAsInteger64(i))
        elif t == ogr.OFTReal:
            out.append('V %.17g' % feat.GetFieldAsDouble(i))
        elif t == ogr.OFTDate:
            y, m, d = feat.GetFieldAsDateTime(i)[:3]
            out.append('V %04d%02d%02d' % (y, m, d))
        else:
            out.append('V ' + feat.GetFieldAsString(i))
for m in messages:
    out.append('MSG ' + m)
print('\n'.join(out))
)PY";

inline std::string OgrDump(const TempDir& dir, const std::string& shpPath) {
  const std::string script = dir / "ogr_dump_storage.py";
  if (!std::filesystem::exists(script)) WriteBytes(script, kOgrDumpScript);
  const ChildResult r = RunChild({"/usr/bin/python3", script, shpPath});
  return r.out + r.err;
}

}  // namespace curvista::testing
