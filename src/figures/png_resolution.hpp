// The resolution of a PNG figure: a pHYs chunk right after IHDR, in pixels per
// metre, so that a word processor sizes a figure drawn 16 cm wide at 300 dpi
// (1890 pixels) as 16 cm. PLplot's cairo device writes none, so the chunk is
// put into the finished file before it is checked and put in place.
// Header-only: the Monte Carlo and calibration figures use it without the
// figures' library. Pure functions are safe from any thread.
#pragma once

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "tooling/failure.hpp"

namespace plumex::figures {

/// The CRC-32 of PNG chunks (ISO 3309, polynomial 0xEDB88320, reflected).
inline std::uint32_t pngCrc(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

/// Pixels per metre of `dpi` pixels per inch, rounded: 11811 for 300.
inline std::uint32_t pixelsPerMetre(double dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); }

namespace detail {

inline void appendBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFFu);
}

inline std::uint32_t readBigEndian(std::string_view in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(in[at + k]);
  return v;
}

}  // namespace detail

/// `png` with a pHYs chunk of `dpi` right after IHDR, in place of any pHYs it
/// had; nullopt unless `png` is a whole PNG: the signature, IHDR first, every
/// chunk whole and IEND last.
inline std::optional<std::string> withResolution(std::string_view png, double dpi) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  constexpr std::size_t kIhdrEnd = 8 + 4 + 4 + 13 + 4;  // signature, length, type, data, CRC
  if (png.size() < kIhdrEnd || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR" ||
      detail::readBigEndian(png, 8) != 13) {
    return std::nullopt;
  }
  std::string chunk;
  detail::appendBigEndian(chunk, 9);
  std::string body = "pHYs";
  detail::appendBigEndian(body, pixelsPerMetre(dpi));
  detail::appendBigEndian(body, pixelsPerMetre(dpi));
  body += '\x01';  // the unit is the metre
  chunk += body;
  detail::appendBigEndian(chunk, pngCrc(body));
  std::string out(png.substr(0, kIhdrEnd));
  out += chunk;
  // The chunks after IHDR, less an earlier pHYs.
  for (std::size_t at = kIhdrEnd; at < png.size();) {
    if (png.size() - at < 12) return std::nullopt;
    const std::size_t length = detail::readBigEndian(png, at);
    if (length > png.size() - at - 12) return std::nullopt;
    if (png.substr(at + 4, 4) != "pHYs") out += png.substr(at, 12 + length);
    if (png.substr(at + 4, 4) == "IEND") return at + 12 + length == png.size() ? std::optional(out) : std::nullopt;
    at += 12 + length;
  }
  return std::nullopt;
}

/// Gives the PNG file at `path` (a figure just drawn, not yet in place) the
/// resolution `dpi`. A file that is not a whole PNG (a device that failed, a
/// full disk) is left as it is, for the whole-file writer's check to report.
/// Throws tooling::Failure with status 4 naming `shown` when the file cannot
/// be read or written.
inline void addResolution(const std::filesystem::path& path, double dpi, const std::string& shown) {
  std::string png;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) tooling::ioFailure("cannot read " + shown + ": " + std::strerror(errno));
    png = std::move(bytes).str();
  }
  const std::optional<std::string> out = withResolution(png, dpi);
  if (!out) return;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out->data(), static_cast<std::streamsize>(out->size()));
  file.close();
  if (!file) tooling::ioFailure("cannot write " + shown + ": " + std::strerror(errno));
}

}  // namespace plumex::figures
