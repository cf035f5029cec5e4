#pragma once
// Cuts the loops a smoothed ring makes where it crosses itself: at a sharp
// corner the moved vertices overshoot and the ring runs a small loop before
// it goes on. Each crossing splits the ring into two lobes; the ring is cut
// at the crossing point and the smaller lobe is dropped.

#include <span>
#include <vector>

#include "GisTypes.h"
#include "RingContactFinder.h"

namespace curvista {

// Removes vertices repeated at once and, as the shape reader does, every
// other copy of the ring's first vertex; ring stays closed.
void RemoveRepeatedVertices(std::vector<GeoPoint>& ring);

// Repairs one closed ring in place so that it neither crosses nor touches
// itself, keeping its direction. Inserted crossing points are stored
// coordinates (StoredCoordinate.h), and the ring is checked again on them.
// A lobe that runs the ring's way, lies outside the rest and holds more
// than a sliver of its area is not a loop but a part pinched off across a
// neck, and is never dropped. Gives up,
// leaving ring as it was, when only such lobes are left, when the lobes to
// drop add up to more than maxDroppedShare of the ring's area, or when the
// cuts do not settle it. known, when not empty, holds every contact of the
// ring with itself as the finder gives them (ring indices aside), which
// spares the first search.
bool CutRingLoops(std::vector<GeoPoint>& ring, RingContactFinder& finder, double maxDroppedShare,
                  std::span<const RingContact> known = {});

}  // namespace curvista
