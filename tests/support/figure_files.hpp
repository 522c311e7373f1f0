// Reading figures back in the tests: the chunks of a PNG file, checked with a
// CRC computed bit by bit (independently of the table the figures use), and
// the text of an SVG figure of PLplot's plain svg device with its axis titles.
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace plumex::test {

/// The CRC-32 of ISO 3309 bit by bit: reflected, polynomial 0xEDB88320.
inline std::uint32_t bitwiseCrc(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) {
    c ^= static_cast<unsigned char>(b);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

struct PngChunk {
  std::string type, data;
  bool crcHolds = false;
};

/// The chunks of a PNG file in order; empty unless it has the signature and
/// every chunk fits.
inline std::vector<PngChunk> pngChunks(const std::string& png) {
  if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return {};
  std::vector<PngChunk> chunks;
  for (std::size_t at = 8; at < png.size();) {
    if (png.size() - at < 12) return {};
    const std::uint32_t length = bigEndian(png, at);
    if (length > png.size() - at - 12) return {};
    const std::string typed = png.substr(at + 4, 4 + length);
    chunks.push_back({typed.substr(0, 4), typed.substr(4), bitwiseCrc(typed) == bigEndian(png, at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

/// A PNG's size and resolution as a word processor reads them.
struct PngPage {
  std::uint32_t width = 0, height = 0;                // pixels (IHDR)
  std::optional<std::uint32_t> perMetreX, perMetreY;  // pHYs, unit the metre
  bool physAfterIhdr = false;                         // pHYs is the chunk right after IHDR
  bool everyCrcHolds = false;
};

inline PngPage pngPage(const std::string& png) {
  PngPage page;
  const std::vector<PngChunk> chunks = pngChunks(png);
  if (chunks.empty() || chunks[0].type != "IHDR") return page;
  page.width = bigEndian(chunks[0].data, 0);
  page.height = bigEndian(chunks[0].data, 4);
  page.everyCrcHolds = true;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    page.everyCrcHolds = page.everyCrcHolds && chunks[c].crcHolds;
    if (chunks[c].type != "pHYs" || chunks[c].data.size() != 9 || chunks[c].data[8] != 1) continue;
    page.perMetreX = bigEndian(chunks[c].data, 0);
    page.perMetreY = bigEndian(chunks[c].data, 4);
    page.physAfterIhdr = c == 1;
  }
  return page;
}

/// The text of an SVG figure of PLplot's svg device, which writes every
/// character as a reference (&#x4c;) inside <tspan> elements: one line per text.
inline std::string svgText(const std::string& svg) {
  static const std::regex kSpan(R"(<tspan[^>]*>([^<]*)</tspan>)");
  static const std::regex kReference(R"(&#x([0-9a-fA-F]+);)");
  std::string text;
  for (std::sregex_iterator it(svg.begin(), svg.end(), kSpan), end; it != end; ++it) {
    const std::string span = (*it)[1];
    for (std::sregex_iterator c(span.begin(), span.end(), kReference); c != end; ++c) {
      const unsigned code = static_cast<unsigned>(std::stoul((*c)[1], nullptr, 16));
      text += code < 0x80 ? static_cast<char>(code) : '?';
    }
    text += '\n';
  }
  return text;
}

/// The axis titles among the lines of a figure's text: the lines that name
/// a quantity the figures put on an axis (a species' name may come first).
inline std::vector<std::string> axisTitles(const std::string& text) {
  static const std::regex kTitle(
      R"(^(\S+ )?(time|date|concentration|x|y|z|discharge|probability of exceeding|Spearman rank correlation)"
      R"(|observed concentration|fitted concentration|residual|weighted residual|source concentration|misfit)"
      R"(|roughness)([ ,(].*)?$)");
  std::vector<std::string> titles;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    if (std::regex_match(line, kTitle)) titles.push_back(line);
  }
  return titles;
}

/// Whether an axis title states its unit: "(mg/L)" or "[mg/L]" in it.
inline bool carriesUnit(const std::string& title) {
  static const std::regex kUnit(R"(\([^()]+\)|\[[^\]]+\])");
  return std::regex_search(title, kUnit);
}

}  // namespace plumex::test
