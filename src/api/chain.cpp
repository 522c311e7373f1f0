/*
 * Checks the job's species and turns them into a Chain, then splits one set of species source
 * levels into weights per decay rate. makeChain validates the species, orders them parents first,
 * and fills the weight matrix in that order, so a parent's row is complete before its children
 * read it. It then groups equal rates. rateWeights uses the same order to transform the levels
 * before summing them per rate.
 */
#include "api/chain.hpp"

#include <cmath>
#include <string>

namespace plumex::detail {
namespace {

[[noreturn]] void refuse(const std::string& message) { throw JobError("species", message); }

std::size_t indexOf(std::span<const Species> species, const std::string& name) {
  for (std::size_t i = 0; i < species.size(); ++i) {
    if (species[i].name == name) return i;
  }
  return species.size();
}

void checkValues(std::span<const Species> species, double defaultRetardation) {
  // A retardation of 0 stands for the default, so a species given 0 and one given the default
  // value count as equal.
  const auto retardation = [&](const Species& s) { return s.retardation == 0 ? defaultRetardation : s.retardation; };
  for (std::size_t i = 0; i < species.size(); ++i) {
    const Species& s = species[i];
    if (s.name.empty()) refuse("species[" + std::to_string(i) + "] has no name");
    // indexOf returns the first match, so only a later copy of a name reaches this refusal.
    if (indexOf(species, s.name) != i) refuse("species " + s.name + " is named twice");
    if (s.name.find_first_of(" /") != std::string::npos) {
      refuse("species " + s.name + ": a name holds no blank or slash (it names the results' variables)");
    }
    if (!(std::isfinite(s.decay) && s.decay >= 0)) refuse("species " + s.name + ": decay must be a finite number >= 0");
    if (!(std::isfinite(s.yield) && s.yield >= 0)) refuse("species " + s.name + ": yield must be a finite number >= 0");
    if (!s.parent.empty() && indexOf(species, s.parent) == species.size()) {
      refuse("species " + s.name + ": parent " + s.parent + " is not a species of the job");
    }
    // Comparing each species with the first is enough for all of them to share one value.
    if (retardation(s) != retardation(species[0])) {
      refuse("species " + s.name + " has another retardation than " + species[0].name +
             ": the species are solved as one chain only when all move at one speed");
    }
  }
}

// Parents before children; a species whose parents come back to it is refused.
std::vector<std::size_t> chainOrder(std::span<const Species> species, std::vector<std::size_t>& parent) {
  const std::size_t n = species.size();
  parent.assign(n, n);
  // indexOf gives n for a species without a parent; checkValues has already refused unknown parent
  // names.
  for (std::size_t i = 0; i < n; ++i) parent[i] = indexOf(species, species[i].parent);
  std::vector<std::size_t> order;
  std::vector<bool> placed(n, false);
  // Each pass places every species whose parent is placed. A pass that places none leaves only
  // species on or below a loop, and the first of them is refused.
  while (order.size() < n) {
    const std::size_t before = order.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!placed[i] && (parent[i] == n || placed[parent[i]])) placed[i] = true, order.push_back(i);
    }
    if (order.size() == before) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!placed[i]) refuse("species " + species[i].name + " is its own ancestor: the parents form a loop");
      }
    }
  }
  return order;
}

}  // namespace

Chain makeChain(std::span<const Species> given, double defaultDecay, double defaultRetardation) {
  Species alone;
  alone.name = "concentration";
  alone.decay = defaultDecay;
  const std::vector<Species> single{alone};
  const std::span<const Species> species = given.empty() ? std::span<const Species>(single) : given;
  checkValues(species, defaultRetardation);
  const std::size_t n = species.size();
  std::vector<std::size_t> parent;
  Chain chain;
  chain.order = chainOrder(species, parent);
  chain.weight.assign(n, std::vector<double>(n, 0.0));
  for (const std::size_t i : chain.order) {
    chain.weight[i][i] = 1.0;
    const std::size_t p = parent[i];
    if (p == n) continue;
    const double ki = species[i].decay, kp = species[p].decay;
    for (std::size_t j = 0; j < n; ++j) {
      // Only the parent and the species with a nonzero weight in the parent's row (its ancestors)
      // contribute. Species i itself is skipped, because weight[p][i] is 0.
      if (chain.weight[p][j] == 0.0 && j != p) continue;
      if (species[j].decay == ki) {
        refuse("species " + species[i].name + " decays at the rate of its ancestor " + species[j].name +
               ": a chain needs a distinct rate for each species along it");
      }
      // For example, with B the child of A, yield 1, decay 1 for A and 3 for B, weight[B][A] =
      // 1*1*1/(3-1) = 0.5. The check above keeps the divisor nonzero.
      chain.weight[i][j] = species[i].yield * kp * chain.weight[p][j] / (ki - species[j].decay);
    }
  }
  chain.rateOf.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t r = 0;
    while (r < chain.rates.size() && chain.rates[r] != species[i].decay) ++r;
    if (r == chain.rates.size()) chain.rates.push_back(species[i].decay);
    chain.rateOf[i] = r;
  }
  return chain;
}

void rateWeights(const Chain& chain, std::span<const double> levels, std::span<double> into) {
  const std::size_t n = chain.order.size(), rates = chain.rates.size();
  std::vector<double> g(n, 0.0);
  // Chain order makes every ancestor's g ready before it is subtracted. With the example above and
  // levels 2 for A and 0 for B, g is 2 for A and 0 - 0.5*2 = -1 for B.
  for (const std::size_t i : chain.order) {
    double sum = levels[i];
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i && chain.weight[i][j] != 0.0) sum -= chain.weight[i][j] * g[j];
    }
    g[i] = sum;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t r = 0; r < rates; ++r) {
      double w = 0.0;
      bool first = true;
      for (std::size_t j = 0; j < n; ++j) {
        // Row i's own term is always taken; other species count only when they are ancestors with
        // rate r. For B this gives 0.5*2 = 1 at A's rate and -1 at its own.
        if (chain.rateOf[j] != r || (j != i && chain.weight[i][j] == 0.0)) continue;
        const double term = chain.weight[i][j] * g[j];
        w = first ? term : w + term;
        first = false;
      }
      into[i * rates + r] = w;
    }
  }
}

}  // namespace plumex::detail
