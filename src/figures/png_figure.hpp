// A figure of the Monte Carlo and calibration tools in the common palette, on
// a page that fits a 16 cm column: 16 x 10 cm, as a PNG of `dpi` pixels per
// inch (1890 x 1181 at 300 dpi) or, to read its text back, PLplot's plain SVG.
// PLplot ends the process on a fatal error unless its handler leaves by
// itself: `onPlotError` must throw the tool's own error. The file is opened
// here first, since PLplot would end the process when it cannot:
// `cannotWrite(path)` throws when it fails.
#pragma once

#include <plstream.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "figures/figure_style.hpp"
#include "figures/palette.hpp"
#include "figures/png_resolution.hpp"

namespace plumex::figures {

/// Character heights, in millimetres on the page.
inline constexpr double kTextMm = 2.6, kSmallTextMm = 2.1;

template <class CannotWrite>
std::unique_ptr<plstream> openPngFigure(const std::filesystem::path& path, const FigureStyle& page,
                                        int (*onPlotError)(PLCHAR_VECTOR), CannotWrite&& cannotWrite) {
  plsexit(onPlotError);
  if (!std::ofstream(path, std::ios::binary | std::ios::trunc)) cannotWrite(path);
  auto pls = std::make_unique<plstream>();
  const double perInch = page.svg ? 72.0 : page.dpi;
  pls->sdev(page.svg ? "svg" : "pngcairo");
  pls->sfnam(path.string().c_str());
  pls->spage(perInch, perInch, static_cast<PLINT>(std::lround(page.widthCm / 2.54 * perInch)),
             static_cast<PLINT>(std::lround(page.heightCm / 2.54 * perInch)), 0, 0);
  usePalette(*pls);
  pls->init();
  pls->adv(0);
  pls->col0(1);
  return pls;
}

/// Character height `mm` millimetres on the page of `pls` (PLplot's own
/// millimetres depend on the device).
inline void textHeight(plstream& pls, const FigureStyle& page, double mm) {
  PLFLT x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  pls.gspa(x0, x1, y0, y1);
  pls.schr(mm * (x1 - x0) / (10 * page.widthCm), 1.0);
}

/// Ends a figure: the stream goes first, so that the device has written and
/// let the file go; a PNG then gets its resolution.
inline void finishPngFigure(std::unique_ptr<plstream>& pls, const std::filesystem::path& path, const FigureStyle& page,
                            const std::string& shown) {
  pls.reset();
  if (!page.svg) addResolution(path, page.dpi, shown);
}

}  // namespace plumex::figures
