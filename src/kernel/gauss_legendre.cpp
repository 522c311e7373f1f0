#include "kernel/gauss_legendre.hpp"

namespace plumex::kernel {

bool isSupportedGaussSize(int N) noexcept {
  switch (N) {
    case 4: case 5: case 6: case 10: case 15: case 20: case 60: case 104: case 256:
      return true;
    default:
      return false;
  }
}

}  // namespace plumex::kernel
