// Fuzzes the readers of `plumex fit`: the bytes before the first NUL are the
// fit file's text (readFitFileText), those after it the observations' CSV text
// (parseObservations; an input without a NUL is both). Observations that are
// read have their wells placed (resolveWells, the wells of a small job) and
// their domain checked (checkDomain, THICK = 20). Nothing may crash; every
// refusal is a tooling::Failure of status 1 (refused) whose message is one printable
// line of UTF-8 that begins with its file's name, never with a line 0.
// Accepted fit files hold what the reader allows: starts from 1 to 100000, a
// program 0 to 4, a finite log floor > 0, at most 500 increasing finite
// history starts >= 0, alternate rounds from 0 to 20. Accepted observations
// hold finite numbers: concentrations >= 0 (detection limits > 0), sd > 0
// whose inverse is finite, weights > 0, rows in line order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fit/fit_file.hpp"
#include "fit/observations.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"

using namespace plumex;
using namespace plumex::fit;

namespace {

constexpr double kThick = 20;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkRefusal(const tooling::Failure& error, const std::string& file) {
  const std::string_view message = error.what();
  check(tooling::isUtf8(message));
  for (const char c : message) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  // A job file given where the fit file belongs is a usage slip, said as such.
  if (message.starts_with(file + " is a job file;")) {
    check(error.status() == tooling::USAGESTATUS);
    return;
  }
  check(error.status() == tooling::REFUSEDSTATUS);
  check(message.starts_with(file + ":") && !message.starts_with(file + ":0:"));
}

void checkAccepted(const FitFile& f) {
  check(!f.job.empty() && !f.observations.empty());
  check(f.program >= 0 && f.program <= 4);
  check(f.starts >= 1 && f.starts <= 100000);
  check(!f.logFloor || (std::isfinite(*f.logFloor) && *f.logFloor > 0));
  for (const EstimateEntry& e : f.estimates) check(e.line > 0);
  if (!f.history) return;
  const HistoryEntry& h = *f.history;
  check(h.line > 0 && h.alternate >= 0 && h.alternate <= 20);
  check(h.starts.size() <= static_cast<std::size_t>(MAXSTEPS));
  for (std::size_t i = 0; i < h.starts.size(); ++i)
    check(std::isfinite(h.starts[i]) && h.starts[i] >= 0 && (i == 0 || h.starts[i] > h.starts[i - 1]));
}

bool finitePoint(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void checkAccepted(const Observations& o) {
  check(!o.rows.empty());
  int line = 0;
  for (const Observation& r : o.rows) {
    check(r.line > line);
    line = r.line;
    check(std::isfinite(r.time) && std::isfinite(r.value) && r.value >= 0 && (!r.nonDetect || r.value > 0));
    check(!r.well.empty() || finitePoint(r.point));
    if (o.spread == Spread::sd) check(std::isfinite(r.sd) && r.sd > 0 && std::isfinite(1 / r.sd));
    if (o.spread == Spread::weight) check(std::isfinite(r.weight) && r.weight > 0);
  }
}

void readObservations(std::string_view text) {
  static const std::vector<std::string> names{"MW-1", "MW-2", "MW 3, north", "3"};
  static const std::vector<Point> wells{{50, 0, 10}, {150, 10, 5}, {300, -20, 19.5}, {80, 5, 20}};
  try {
    Observations o = parseObservations(text, "monitoring.csv");
    checkAccepted(o);
    resolveWells(o, names, wells);
    for (const Observation& r : o.rows) check(finitePoint(r.point));
    checkDomain(o, kThick);
    for (const Observation& r : o.rows) check(r.point.x >= 0 && r.point.z >= 0 && r.point.z <= kThick && r.time > 0);
  } catch (const tooling::Failure& error) {
    checkRefusal(error, "monitoring.csv");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  try {
    checkAccepted(readFitFileText("site.fit.toml", bytes.substr(0, nul)));
  } catch (const tooling::Failure& error) {
    checkRefusal(error, "site.fit.toml");
  }
  readObservations(nul == std::string_view::npos ? bytes : bytes.substr(nul + 1));
  return 0;
}
