#pragma once

namespace plumex::kernel {

// The complementary error function by its own power and asymptotic series,
// switching at 3.4 and saturating beyond 14. Its truncation error near the
// switch point is part of the system's results.
double erfcSeries(double x) noexcept;

}  // namespace plumex::kernel
