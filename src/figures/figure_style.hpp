// How the Monte Carlo and calibration figures are drawn: a page that fits a
// 16 cm column (16 x 10 cm), as a PNG of `dpi` pixels per inch that states
// it (1890 x 1181 pixels at 300 dpi) or, to read its text back, PLplot's
// plain SVG; curves on a linear or a log concentration axis.
#pragma once

#include <string>

namespace plumex::figures {

struct FigureStyle {
  double dpi = 300;  // pixels per inch of a PNG
  bool log = false;  // log concentration axes on the curves and bands
  bool svg = false;  // PLplot's plain svg device instead of the PNG (its text can be read back)
  double widthCm = 16, heightCm = 10;
  /// ".png" or ".svg": the extension of the figures' files.
  std::string extension() const { return svg ? ".svg" : ".png"; }
};

}  // namespace plumex::figures
