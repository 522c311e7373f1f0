/*
 * Builds the JSON text of a run's provenance record by hand. jsonNumber and jsonNumbers write
 * doubles, utf8Length checks UTF-8 sequences so that jsonString can escape text, and
 * provenanceJson assembles the record from a Provenance field by field in a fixed order. Which
 * fields appear depends on whether a job file is set, on the program number and on the observation
 * and time counts.
 */
#include "run/provenance.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tooling/text.hpp"

namespace plumex::post {
namespace {

// A double as JSON: the shortest text that reads back the same; JSON has no
// infinity or NaN, so those become null.
std::string jsonNumber(double v) { return std::isfinite(v) ? tooling::shortestText(v) : "null"; }

std::string jsonNumbers(const std::vector<double>& values) {
  std::string out = "[";
  // Numbers are separated by ", ", and non-finite ones become null: {1, 2.5, inf} gives "[1, 2.5,
  // null]".
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + jsonNumber(values[i]);
  return out + "]";
}

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  // Reads the sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
  // 11110xxx is 4; a continuation byte or 0xF8 and above gives 0.
  const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A sequence that runs past the end is refused, and so are lead bytes 0xC0 and 0xC1, whose
  // two-byte forms could only encode code points below 0x80.
  if (n == 0 || i + n > text.size() || (n == 2 && c < 0xC2)) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t n = utf8Length(text, i);
    // Each byte that starts no valid sequence becomes one U+FFFD escape, and the scan moves on by
    // that single byte.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

std::string provenanceJson(const Provenance& p) {
  const ProblemData& v = p.values;
  std::string out = "{\n";
  // Appends one member at two-space indent; only the call with `last` set omits the trailing
  // comma, so "status" must stay the final call.
  const auto field = [&](const char* name, const std::string& json, bool last = false) {
    out += "  " + jsonString(name) + ": " + json + (last ? "\n" : ",\n");
  };
  field("version", jsonString(p.version));
  field("date", jsonString(p.date));
  field("command", jsonString(p.commandLine));
  field("program", std::to_string(p.program));
  // The job, its text, the derived values and the typed values are written only when a job file is
  // recorded.
  if (!p.jobFile.empty()) {
    field("job", "{\"file\": " + jsonString(p.jobFile) + ", \"sha256\": " + jsonString(p.jobFileSha256) + "}");
    field("jobFileText", jsonString(p.jobFileText));
  }
  field("input", "{\"file\": " + jsonString(p.input) + ", \"sha256\": " + jsonString(p.inputSha256) + "}");
  if (!p.jobFile.empty()) {
    std::string derived = "[";
    for (std::size_t i = 0; i < p.derived.size(); ++i) {
      const jobs::DerivedValue& d = p.derived[i];
      derived += std::string(i ? "," : "") + "\n    {\"name\": " + jsonString(d.name) +
                 ", \"value\": " + jsonNumber(d.value) + ", \"unit\": " + jsonString(d.unit) +
                 ", \"formula\": " + jsonString(d.formula) + ", \"inputs\": " + jsonString(d.inputs) + "}";
    }
    // An empty list is written as "[]"; otherwise the closing bracket goes on its own line.
    field("derived", derived + (p.derived.empty() ? "]" : "\n  ]"));
    // Values typed in a unit other than the job's: as typed, and in the job's
    // unit (a job typed in its own units has none, and no such field).
    std::string typed = "[";
    for (std::size_t i = 0; i < p.typed.size(); ++i) {
      const jobs::TypedValue& t = p.typed[i];
      typed += std::string(i ? "," : "") + "\n    {\"key\": " + jsonString(t.key) +
               ", \"typed\": " + jsonString(t.typed) + ", \"value\": " + jsonNumber(t.value) +
               ", \"unit\": " + jsonString(t.unit) + "}";
    }
    if (!p.typed.empty()) field("typed", typed + "\n  ]");
  }
  std::string values = "{\n    \"TITLE\": " + jsonString(v.TITLE);
  const auto number = [&](const char* name, double x) {
    values += ",\n    " + jsonString(name) + ": " + jsonNumber(x);
  };
  const auto list = [&](const char* name, const std::vector<double>& x) {
    values += ",\n    " + jsonString(name) + ": " + jsonNumbers(x);
  };
  number("V", v.V), number("ALPHAL", v.ALPHAL), number("ALPHATH", v.ALPHATH), number("ALPHATV", v.ALPHATV);
  number("DSTAR", v.DSTAR), number("THICK", v.THICK), number("DECAY", v.DECAY), number("RETARD", v.RETARD);
  number("NGAUSS", v.NGAUSS), number("NTERMS", v.NTERMS), number("WIDTH", v.WIDTH), number("Z1", v.Z1);
  number("Z2", v.Z2);
  // CO is written for programs 1 and 2, SRCDECAY only for 2, and the history (NHIST, HTIME, HCONC)
  // for programs 3 and above.
  if (p.program <= 2) number("CO", v.CO);
  if (p.program == 2) number("SRCDECAY", v.SRCDECAY);
  if (p.program >= 3) number("NHIST", v.NHIST), list("HTIME", v.HTIME), list("HCONC", v.HCONC);
  number("NOBS", v.NOBS), list("XOBS", v.XOBS), list("YOBS", v.YOBS), list("ZOBS", v.ZOBS);
  // The time range is written only when there are observation points, and the grid below only when
  // there are output times.
  if (v.NOBS > 0) number("tMIN", v.tMIN), number("tMAX", v.tMAX), number("DELt", v.DELt);
  number("NTIMES", v.NTIMES), list("TIMES", v.TIMES);
  if (v.NTIMES > 0) {
    number("XMIN", v.XMIN), number("XMAX", v.XMAX), number("DX", v.DX);
    number("YMIN", v.YMIN), number("YMAX", v.YMAX), number("DY", v.DY);
    number("ZMIN", v.ZMIN), number("ZMAX", v.ZMAX), number("DZ", v.DZ);
  }
  field("values", values + "\n  }");
  std::string outputs = "[";
  for (std::size_t i = 0; i < p.outputs.size(); ++i) {
    const ProvenanceFile& f = p.outputs[i];
    outputs += std::string(i ? "," : "") + "\n    {\"file\": " + jsonString(f.name) +
               ", \"bytes\": " + std::to_string(f.bytes) + ", \"sha256\": " + jsonString(f.sha256) + "}";
  }
  field("outputs", outputs + "\n  ]");
  field("elapsed_seconds", jsonNumber(p.seconds));
  field("status", jsonString(p.status), true);
  return out + "}\n";
}

}  // namespace plumex::post
