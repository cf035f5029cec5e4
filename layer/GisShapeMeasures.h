#pragma once
// The measures a shape answers as the GIS_AREA and GIS_LENGTH fields, in the
// units of its coordinates.

namespace curvista {

class TGIS_Shape;

// A polygon's area: the signed areas of its rings (shoelace, each halved)
// added, so that holes wound the other way are taken off, and the total made
// positive. 0 for every other type.
double GisShapeArea(const TGIS_Shape& shape);

// The length of a line's parts, or the perimeter of a polygon's rings; 0 for
// points.
double GisShapeLength(const TGIS_Shape& shape);

}  // namespace curvista
