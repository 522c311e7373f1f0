// A PNG figure of 1000 x 640 pixels in the common palette, as the Monte Carlo
// and calibration figures are drawn. PLplot ends the process on a fatal error
// unless its handler leaves by itself: `onPlotError` must throw the tool's own
// error. The file is opened here first, since PLplot would end the process
// when it cannot: `cannotWrite(path)` throws when it fails.
#pragma once

#include <plstream.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "figures/palette.hpp"

namespace plumex::figures {

template <class CannotWrite>
std::unique_ptr<plstream> openPngFigure(const std::filesystem::path& path, int (*onPlotError)(PLCHAR_VECTOR),
                                        CannotWrite&& cannotWrite) {
  plsexit(onPlotError);
  if (!std::ofstream(path, std::ios::binary | std::ios::trunc)) cannotWrite(path);
  auto pls = std::make_unique<plstream>();
  pls->sdev("pngcairo");
  pls->sfnam(path.string().c_str());
  pls->spage(0, 0, 1000, 640, 0, 0);
  usePalette(*pls);
  pls->init();
  pls->adv(0);
  pls->schr(0, 0.9);
  pls->col0(1);
  return pls;
}

}  // namespace plumex::figures
