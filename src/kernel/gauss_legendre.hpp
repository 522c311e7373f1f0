// Gauss-Legendre rules of nine sizes (4, 5, 6, 10, 15, 20, 60, 104, 256),
// mapped onto [A, B], or onto a semi-infinite interval by a logarithmic change
// of variable. Entry order: for even N +x1, -x1, +x2, -x2, ...; for odd N the
// centre first. Callers sum in this order.
#pragma once

#include <array>

#include "plumex/limits.hpp"

namespace plumex::records {
class TextOutput;
}

namespace plumex::kernel {

constexpr int MAXGAUSS = plumex::MAXGAUSS;

struct GaussRule {
  std::array<double, MAXGAUSS> X{};  // abscissae, entries 0 .. N-1
  std::array<double, MAXGAUSS> W{};  // weights
};

// An invalid call: it ends the run with its console message and status 0.
struct GaussRuleStop {
  enum class Kind { LimitsOutOfOrder, UnsupportedSize, BothLimitsInfinite };
  Kind kind;
  double A, B;
  int N;
};

bool isSupportedGaussSize(int N) noexcept;

// Fills X and W in positions 1..N of `rule`; throws GaussRuleStop on an invalid call.
void gaussLegendreRule(double A, double B, int N, GaussRule& rule);

// Writes the console message of a GaussRuleStop (one write call).
void writeGaussRuleMessage(records::TextOutput& console, const GaussRuleStop& stop);

}  // namespace plumex::kernel
