// The programs' names of a job's values ("V", "RETARD", "XOBS(2)") and what
// they are in a TOML job: the key that sets the value, and its quantity (which
// fixes its unit). One table, for every product that shows or takes a value by
// either name (the fit's [estimate], the report's input table).
//
// Thread-safe (constant tables).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "jobs/units.hpp"

namespace plumex::jobs {

/// A scalar value of the programs' input file that a TOML job sets under a key
/// of its own.
struct ProgramKey {
  std::string_view name;  // "V"
  std::string_view key;   // "aquifer.velocity"
};

/// Every such value, in the input file's order.
std::span<const ProgramKey> programKeys();

/// The TOML key of the programs' value `name` ("V" -> "aquifer.velocity"); an
/// empty view for a name without one (a list such as "XOBS(2)", "NGAUSS").
std::string_view tomlKeyOf(std::string_view name);

/// The quantity of the programs' value `name`, with or without an index
/// ("XOBS(2)" is a Length); nullopt for a count ("NGAUSS") or an unknown name.
std::optional<Quantity> programQuantity(std::string_view name);

}  // namespace plumex::jobs
