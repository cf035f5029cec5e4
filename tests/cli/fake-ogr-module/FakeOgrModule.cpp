// Stand-ins for curvista-cli's GDAL module that a program must refuse: one
// built for another release (FAKE_OTHER_RELEASE), one without the entry.
// Nothing in them is ever called beyond the entry.

#include "OgrModule.h"

#ifdef FAKE_OTHER_RELEASE
namespace {
int32_t neverCalled(const char*, const char*, CurvistaOgrText, CurvistaOgrText) {
  return 0;
}
int32_t neverRun(const CurvistaOgrRequest*, CurvistaOgrResult*, CurvistaOgrText) {
  return CurvistaOgrFailed;
}
// The layout of today's table, from a release that is not this one.
constexpr CurvistaOgrModule otherRelease{CURVISTA_OGR_MODULE_VERSION,
                                         sizeof(CurvistaOgrModule),
                                         "0.0.1",
                                         neverCalled,
                                         neverRun,
                                         nullptr,
                                         nullptr,
                                         nullptr};
}  // namespace

extern "C" const CurvistaOgrModule* curvista_ogr_module(uint32_t) {
  return &otherRelease;
}
#else
extern "C" int curvista_ogr_something_else() {
  return 0;
}
#endif
