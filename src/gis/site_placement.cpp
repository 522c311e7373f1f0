#include "gis/site_placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <toml++/toml.h>

#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::gis {

std::array<double, 6> nodeGeoTransform(const SitePlacement& site, const PlanGrid& grid) {
  const AzimuthTrig t = azimuthTrig(site.azimuth);
  // The raster's outer corner (pixel 0, 0) is half a cell before the first
  // column and half a cell above the top row, whose y is the largest.
  const double yTop = grid.y0 + (grid.ny - 1) * grid.dy;
  const MapPoint corner = mapPoint(site, grid.x0 - 0.5 * grid.dx, yTop + 0.5 * grid.dy);
  // One column is +dx along x; one row is -dy along y.
  return {corner.easting, grid.dx * t.sin, grid.dy * t.cos, corner.northing, grid.dx * t.cos, -grid.dy * t.sin};
}

namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, const toml::source_region& where, const std::string& what) {
  std::string message = path.string();
  if (where.begin.line > 0) message += ":" + std::to_string(where.begin.line);
  throw jobs::JobFileError(tooling::printable(message + ": " + what, std::string::npos));
}

double finiteValue(const std::filesystem::path& path, const toml::table& site, const char* key, bool required,
                   double fallback) {
  const toml::node* node = site.get(key);
  if (node == nullptr) {
    if (required) {
      refuse(path, site.source(), std::string("site.") + key +
                                      " is missing: [site] places the source centre (easting, northing) and the flow "
                                      "direction (azimuth)");
    }
    return fallback;
  }
  const std::optional<double> value = node->value<double>();  // integers convert too
  if (!value || !std::isfinite(*value)) refuse(path, node->source(), std::string("site.") + key + " must be a number");
  return *value;
}

}  // namespace

SitePlacement readSiteFile(const std::filesystem::path& path) {
  // Read as every file of the command is: a regular file only, bounded; its
  // failure (2 missing or no file, 1 too large, 4 unreadable) goes on as it is.
  const std::string text = tooling::readRegularFile(path, "site file");
  toml::table root;
  try {
    root = toml::parse(text, path.string());
  } catch (const toml::parse_error& e) {
    refuse(path, e.source(), std::string(e.description()));
  }
  const toml::table* site = root["site"].as_table();
  if (site == nullptr) refuse(path, toml::source_region{}, "no [site] table");
  for (const auto& [key, node] : *site) {
    static constexpr std::string_view known[] = {"easting", "northing", "azimuth", "epsg", "base_elevation"};
    if (std::find(std::begin(known), std::end(known), key.str()) == std::end(known)) {
      refuse(path, node.source(), "site." + tooling::printable(key.str()) + " is not a site parameter");
    }
  }
  SitePlacement p;
  p.easting = finiteValue(path, *site, "easting", true, 0);
  p.northing = finiteValue(path, *site, "northing", true, 0);
  p.azimuth = finiteValue(path, *site, "azimuth", true, 0);
  p.baseElevation = finiteValue(path, *site, "base_elevation", false, 0);
  if (const toml::node* epsg = site->get("epsg")) {
    const std::optional<std::int64_t> code = epsg->value_exact<std::int64_t>();
    if (!code || *code <= 0 || *code > 999999) {
      refuse(path, epsg->source(), "site.epsg must be a positive whole number (an EPSG code)");
    }
    p.epsg = static_cast<int>(*code);
  }
  return p;
}

}  // namespace plumex::gis
