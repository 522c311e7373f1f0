/*
 * Two constant tables connect the programs' value names to a TOML job, and three lookups scan them
 * in order. kKeys lists only the scalar values that a job sets under a key of its own, in the
 * input file's order. programKeys hands kKeys out whole, and tomlKeyOf searches it. kQuantities
 * also covers list values and time and grid names that have no job key, so programQuantity can
 * give a quantity for names where tomlKeyOf returns an empty view.
 */
#include "jobs/program_names.hpp"

#include <array>

namespace plumex::jobs {
namespace {

constexpr std::array<ProgramKey, 13> kKeys{{
    {"V", "aquifer.velocity"},
    {"ALPHAL", "aquifer.dispersivity.longitudinal"},
    {"ALPHATH", "aquifer.dispersivity.transverse_horizontal"},
    {"ALPHATV", "aquifer.dispersivity.transverse_vertical"},
    {"DSTAR", "aquifer.diffusion"},
    {"THICK", "aquifer.thickness"},
    {"DECAY", "aquifer.decay"},
    {"RETARD", "aquifer.retardation"},
    {"WIDTH", "source.width"},
    {"Z1", "source.bottom"},
    {"Z2", "source.top"},
    {"CO", "source.concentration"},
    {"SRCDECAY", "source.decay"},
}};

struct NameQuantity {
  std::string_view name;
  Quantity quantity;
};

// Names are compared case-sensitively, so "tMIN" and "DELt" are found only with exactly this
// spelling.
constexpr NameQuantity kQuantities[] = {
    {"V", Quantity::Velocity},     {"ALPHAL", Quantity::Length},   {"ALPHATH", Quantity::Length},
    {"ALPHATV", Quantity::Length}, {"DSTAR", Quantity::Diffusion}, {"THICK", Quantity::Length},
    {"DECAY", Quantity::Rate},     {"RETARD", Quantity::Pure},     {"WIDTH", Quantity::Length},
    {"Z1", Quantity::Length},      {"Z2", Quantity::Length},       {"CO", Quantity::Concentration},
    {"SRCDECAY", Quantity::Rate},  {"HTIME", Quantity::Time},      {"HCONC", Quantity::Concentration},
    {"XOBS", Quantity::Length},    {"YOBS", Quantity::Length},     {"ZOBS", Quantity::Length},
    {"tMIN", Quantity::Time},      {"tMAX", Quantity::Time},       {"DELt", Quantity::Time},
    {"TIMES", Quantity::Time},     {"XMIN", Quantity::Length},     {"XMAX", Quantity::Length},
    {"DX", Quantity::Length},      {"YMIN", Quantity::Length},     {"YMAX", Quantity::Length},
    {"DY", Quantity::Length},      {"ZMIN", Quantity::Length},     {"ZMAX", Quantity::Length},
    {"DZ", Quantity::Length},
};

}  // namespace

std::span<const ProgramKey> programKeys() { return kKeys; }

std::string_view tomlKeyOf(std::string_view name) {
  for (const ProgramKey& k : kKeys)
    if (k.name == name) return k.key;
  // A name that is missing from kKeys gets an empty view, even if it is in kQuantities, such as
  // "XOBS".
  return {};
}

std::optional<Quantity> programQuantity(std::string_view name) {
  // Anything from the first '(' on is dropped before the lookup, so "XOBS(2)" is looked up as
  // "XOBS". A name without '(' gets npos from find, and substr then keeps the whole name.
  name = name.substr(0, name.find('('));
  for (const NameQuantity& q : kQuantities)
    if (q.name == name) return q.quantity;
  return std::nullopt;
}

}  // namespace plumex::jobs
