// The colours every figure is drawn with, whichever tool draws it (plot and
// report, Monte Carlo, calibration): colour map 0 is the white background,
// black axes and text, ten curve colours (2 to 11) and two pale blues for
// bands (12 and 13); colour map 1 shades concentrations from pale yellow
// through orange and red to dark red.
#pragma once

#include <plstream.h>

namespace plumex::figures {

inline void usePalette(plstream& pls) {
  static constexpr PLINT r[] = {255, 0, 31, 255, 44, 214, 148, 140, 227, 127, 188, 23, 198, 158, 0, 0};
  static constexpr PLINT g[] = {255, 0, 119, 127, 160, 39, 103, 86, 119, 127, 189, 190, 219, 202, 0, 0};
  static constexpr PLINT b[] = {255, 0, 180, 14, 44, 40, 189, 75, 194, 127, 34, 207, 239, 225, 0, 0};
  pls.scmap0(r, g, b, 16);
  static constexpr PLFLT at[] = {0.0, 0.3, 0.6, 0.85, 1.0};
  static constexpr PLFLT cr[] = {1.0, 0.996, 0.988, 0.8, 0.4};
  static constexpr PLFLT cg[] = {1.0, 0.851, 0.42, 0.094, 0.0};
  static constexpr PLFLT cb[] = {0.8, 0.463, 0.2, 0.11, 0.05};
  pls.scmap1n(256);
  pls.scmap1l(true, 5, at, cr, cg, cb, nullptr);
}

}  // namespace plumex::figures
