/*
 * Draws counter-based random numbers with Philox-4x64. Each draw's key is built from the seed, and
 * its counter from the index, the parameter and the purpose. uniform01 and permutation both go
 * through draw, so results depend on no shared state or call order.
 */
#include "mc/random_stream.hpp"

#include <Random123/philox.h>

#include <numeric>

namespace plumex::mc {
namespace {

using Philox = r123::Philox4x64;

Philox::ctr_type draw(std::uint64_t seed, std::uint64_t index, std::uint64_t parameter, Purpose purpose) noexcept {
  // The second key word is fixed; only the seed varies the key.
  const Philox::key_type key = {{seed, 0x706c756d65786d63ULL}};
  const Philox::ctr_type counter = {{index, parameter, static_cast<std::uint64_t>(purpose), 0}};
  return Philox()(counter, key);
}

}  // namespace

std::uint64_t parameterId(std::string_view name) noexcept {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

double uniform01(std::uint64_t seed, std::uint64_t index, std::uint64_t parameter, Purpose purpose) noexcept {
  // The top 53 bits of the first output word are kept.
  const std::uint64_t k = draw(seed, index, parameter, purpose)[0] >> 11;
  // Adding 0.5 keeps the result inside (0, 1). Example: k = 0 gives 2^-54.
  return (static_cast<double>(k) + 0.5) * 0x1p-53;
}

std::vector<std::uint32_t> permutation(std::uint64_t seed, std::uint64_t parameter, Purpose purpose, std::uint32_t n) {
  std::vector<std::uint32_t> p(n);
  std::iota(p.begin(), p.end(), 0u);
  // The counter index is i, so each swap step uses its own draw. n of 0 or 1 returns the identity.
  for (std::uint32_t i = n; i > 1; --i) {
    // j uniform in [0, i): the high word of a 64 x 32-bit product; its bias
    // (below i / 2^64) is far below anything a sample can show.
    const std::uint64_t r = draw(seed, i, parameter, purpose)[0];
    // A 128-bit product avoids modulo.
    const auto j = static_cast<std::uint32_t>((static_cast<unsigned __int128>(r) * i) >> 64);
    std::swap(p[i - 1], p[j]);
  }
  return p;
}

}  // namespace plumex::mc
