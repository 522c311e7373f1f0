// Labels beside the wells of a map that do not cover one another: each label
// is moved up or down by whole lines until it clears the labels placed
// before it. Header-only and pure, as plot's plans and mc's maps use it alike.
#pragma once

#include <algorithm>
#include <vector>

namespace plumex::figures {

/// A label's place on the page, in millimetres: its left end, the middle of
/// its line and its width.
struct LabelPlace {
  double left = 0, middle = 0, width = 0;
};

/// The vertical shift of each label (millimetres, up positive): 0 when it
/// clears the labels before it (at their shifted places), else the first of
/// +line, -line, +2 line, -2 line, ... up to 6 lines that clears them (the
/// last one tried when none does).
inline std::vector<double> labelShifts(const std::vector<LabelPlace>& labels, double line) {
  struct Box {
    double left, right, bottom, top;
  };
  std::vector<Box> placed;
  std::vector<double> shifts;
  for (const LabelPlace& l : labels) {
    double shift = 0;
    auto boxAt = [&](double s) {
      return Box{l.left, l.left + l.width, l.middle + s - 0.5 * line, l.middle + s + 0.5 * line};
    };
    auto clear = [&](const Box& b) {
      return std::none_of(placed.begin(), placed.end(), [&](const Box& p) {
        return b.left < p.right && p.left < b.right && b.bottom < p.top && p.bottom < b.top;
      });
    };
    for (int n = 1; n <= 12 && !clear(boxAt(shift)); ++n) shift = (n % 2 ? 1 : -1) * ((n + 1) / 2) * line;
    placed.push_back(boxAt(shift));
    shifts.push_back(shift);
  }
  return shifts;
}

}  // namespace plumex::figures
