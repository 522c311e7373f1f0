// plumex::inputFileText: a Job written as the input file of its program.
//
// Every value is written so that the programs' free-form reader gives back the
// same double, bit for bit. The reader converts exactly when the digits form
// an integer below 2^53 and the power of ten is at most 10^22 (one correctly
// rounded division or product), and correctly rounded otherwise; so the
// shortest text that a correctly rounded conversion reads back as the value is
// read back by the programs as well. Each text is still read back by the
// reader itself before it is written, so that a change of the reader cannot go
// unnoticed.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "plumex/limits.hpp"
#include "plumex/plumex.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"

namespace plumex {
namespace {

constexpr int REMARK_COLUMN = 24;

// The double the programs' reader makes of `text`, or nullopt when it refuses it.
std::optional<double> readBack(const std::string& text) {
  try {
    records::TextInput in = records::TextInput::fromBytes(text + "\r\n", "number");
    double value = std::numeric_limits<double>::quiet_NaN();
    const records::FreeFormItem item = &value;
    records::readFreeForm(in, std::span<const records::FreeFormItem>(&item, 1));
    return value;
  } catch (const records::RunStop&) {
    return std::nullopt;
  }
}

bool sameBits(std::optional<double> a, double b) { return a && std::signbit(*a) == std::signbit(b) && *a == b; }

// A text that the programs' reader reads back to exactly `value`.
// `name` says which value it is, for the message of one that is not finite.
std::string numberText(double value, const std::string& name) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument(name + " = " +
                                (std::isnan(value) ? "nan"
                                 : value > 0       ? "inf"
                                                   : "-inf") +
                                ": an input file holds finite numbers only");
  }
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";  // a real looks like one: 250.0
  if (sameBits(readBack(text), value)) return text;
  throw std::invalid_argument("no input file text reads back as " + text);
}

class InputWriter {
 public:
  std::string text;

  // One record: the values, then a remark naming them.
  void line(std::initializer_list<std::string> values, const std::string& remark) {
    std::string record;
    for (const std::string& v : values) {
      if (!record.empty()) record += "  ";
      record += v;
    }
    if (!remark.empty()) {
      record += std::string(record.size() < REMARK_COLUMN ? REMARK_COLUMN - record.size() : 2, ' ');
      record += remark;
    }
    text += record + "\r\n";
  }
  // `remark` begins with the value's name ("V       average linear velocity").
  void real(double v, const std::string& remark) { line({numberText(v, remark.substr(0, remark.find(' ')))}, remark); }
  void count(std::int32_t n, const std::string& remark) { line({std::to_string(n)}, remark); }
};

std::string entry(const char* name, std::size_t i) { return std::string(name) + "(" + std::to_string(i + 1) + ")"; }

void checkCount(std::int32_t count, std::size_t size, std::size_t wanted, const char* what) {
  if (size != wanted) {
    throw std::invalid_argument(std::string(what) + " = " + std::to_string(count) + " disagrees with " +
                                std::to_string(size) + " entries");
  }
}

std::size_t listed(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

void writeTitle(InputWriter& out, const std::string& title) {
  std::string t = title;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // The programs' title is 80 columns of bytes: a character beyond ASCII takes two to four.
  if (t.size() > TITLEWIDTH) {
    throw std::invalid_argument("the title holds " + std::to_string(t.size()) + " bytes, more than the " +
                                std::to_string(TITLEWIDTH) + " of an input file");
  }
  if (t.find_first_of("\r\n\x1a") != std::string::npos) {
    throw std::invalid_argument("the title holds a line end or a byte 26");
  }
  out.text += t + "\r\n";
}

void writeSource(InputWriter& out, const Job& job) {
  const ProblemData& p = job.values;
  if (job.program == 1 || job.program == 2) {
    out.real(p.CO, job.program == 1 ? "CO      source concentration" : "CO      initial source concentration");
    if (job.program == 2) out.real(p.SRCDECAY, "SRCDECAY source decay constant");
    return;
  }
  checkCount(p.NHIST, p.HTIME.size(), listed(p.NHIST), "NHIST");
  checkCount(p.NHIST, p.HCONC.size(), listed(p.NHIST), "NHIST");
  out.count(p.NHIST, job.program == 3 ? "NHIST   history points" : "NHIST   history steps");
  for (std::size_t i = 0; i < p.HTIME.size(); ++i) {
    out.line({numberText(p.HTIME[i], entry("HTIME", i)), numberText(p.HCONC[i], entry("HCONC", i))},
             entry("HTIME", i) + " " + entry("HCONC", i));
  }
}

void writeObservations(InputWriter& out, const ProblemData& p) {
  for (const auto* list : {&p.XOBS, &p.YOBS, &p.ZOBS}) checkCount(p.NOBS, list->size(), listed(p.NOBS), "NOBS");
  out.count(p.NOBS, "NOBS    observation points");
  if (p.NOBS <= 0) return;
  for (std::size_t j = 0; j < p.XOBS.size(); ++j) {
    out.line({numberText(p.XOBS[j], entry("XOBS", j)), numberText(p.YOBS[j], entry("YOBS", j)),
              numberText(p.ZOBS[j], entry("ZOBS", j))},
             entry("XOBS", j) + " " + entry("YOBS", j) + " " + entry("ZOBS", j));
  }
  out.line({numberText(p.tMIN, "tMIN"), numberText(p.tMAX, "tMAX"), numberText(p.DELt, "DELt")}, "tMIN tMAX DELt");
}

// All times in one record. The library's reader keeps every time, the
// programs' the first MAXTIMES: a job that holds only those of a larger count
// has the rest written as zeros, which the programs pass over.
void writeDistributions(InputWriter& out, const ProblemData& p) {
  const std::size_t count = listed(p.NTIMES);
  constexpr auto kept = static_cast<std::size_t>(MAXTIMES);
  const bool cut = count > kept && p.TIMES.size() == kept;
  checkCount(p.NTIMES, p.TIMES.size(), cut ? kept : count, "NTIMES");
  out.count(p.NTIMES, "NTIMES  distribution times");
  if (p.NTIMES <= 0) return;
  std::string times;
  for (std::size_t k = 0; k < count; ++k) {
    if (!times.empty()) times += "  ";
    times += k < p.TIMES.size() ? numberText(p.TIMES[k], entry("TIMES", k)) : "0.0";
  }
  out.line({times}, "TIMES");
  out.line({numberText(p.XMIN, "XMIN"), numberText(p.XMAX, "XMAX"), numberText(p.DX, "DX")}, "XMIN XMAX DX");
  out.line({numberText(p.YMIN, "YMIN"), numberText(p.YMAX, "YMAX"), numberText(p.DY, "DY")}, "YMIN YMAX DY");
  out.line({numberText(p.ZMIN, "ZMIN"), numberText(p.ZMAX, "ZMAX"), numberText(p.DZ, "DZ")}, "ZMIN ZMAX DZ");
}

}  // namespace

std::string inputFileText(const Job& job) {
  if (job.program < 1 || job.program > 4) throw std::invalid_argument("the program must be 1, 2, 3 or 4");
  const ProblemData& p = job.values;
  InputWriter out;
  writeTitle(out, p.TITLE);
  out.real(p.V, "V       average linear velocity");
  out.real(p.ALPHAL, "ALPHAL  longitudinal dispersivity");
  out.real(p.ALPHATH, "ALPHATH horizontal transverse dispersivity");
  out.real(p.ALPHATV, "ALPHATV vertical transverse dispersivity");
  out.real(p.DSTAR, "DSTAR   effective diffusion coefficient");
  out.real(p.THICK, "THICK   aquifer thickness");
  out.real(p.DECAY, "DECAY   first-order decay constant");
  out.real(p.RETARD, "RETARD  retardation factor");
  out.count(p.NGAUSS, "NGAUSS  Gauss points");
  out.count(p.NTERMS, "NTERMS  terms of the vertical series");
  out.real(p.WIDTH, "WIDTH   width of the source patch");
  out.real(p.Z1, "Z1      bottom of the source patch");
  out.real(p.Z2, "Z2      top of the source patch");
  writeSource(out, job);
  writeObservations(out, p);
  writeDistributions(out, p);
  return out.text;
}

}  // namespace plumex
