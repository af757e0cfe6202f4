#include "viewer/document/PageTransform.h"

namespace {

// A device area large enough that its whole-pixel corners place the page
// precisely; the transform is the same at any size.
constexpr int kProbeSize = 1 << 14;

}  // namespace

pagegeom::PageTransform EnginePageTransform(FPDF_PAGE page) {
  pagegeom::PagePoint corners[3];
  const int probes[3][2] = {{0, 0}, {kProbeSize, 0}, {0, kProbeSize}};
  for (int i = 0; i < 3; ++i) {
    if (page == nullptr || !FPDF_DeviceToPage(page, 0, 0, kProbeSize, kProbeSize, 0, probes[i][0],
                                              probes[i][1], &corners[i].x, &corners[i].y))
      return {};
  }
  return {corners[0],
          {corners[1].x - corners[0].x, corners[1].y - corners[0].y},
          {corners[2].x - corners[0].x, corners[2].y - corners[0].y}};
}
