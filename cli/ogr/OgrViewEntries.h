#pragma once
// The module's C entries for what the window reads of a source (its
// layers, a layer's shapes for the map view): each turns the C call into
// OgrViewSource's and catches everything, as nothing may unwind into the
// program.

#include "OgrModule.h"

namespace curvista {

int32_t OgrModuleListLayers(const char* source, CurvistaOgrLayers layers, CurvistaOgrText error);
int32_t OgrModuleReadLayer(const char* source, const char* layerName, CurvistaOgrShapes shapes,
                           const std::atomic<bool>* stop, CurvistaOgrText error);

}  // namespace curvista
