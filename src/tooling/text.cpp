/*
 * Turns numbers into text with std::to_chars and snprintf. printable() and characterCount() both
 * walk text one UTF-8 sequence at a time, and a byte that starts no valid sequence (length 0)
 * counts as one unit of its own.
 */
#include "tooling/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace plumex::tooling {
namespace {

// Escapes one byte in lower-case hex; for example 0x1B gives \x1b.
void appendHex(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

}  // namespace

std::string shortestText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // to_chars without a precision gives the shortest text that round-trips, and that text fits in
  // these 32 bytes.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string shortestFloatText(float value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

std::string twoDigits(std::size_t n) {
  std::string text = std::to_string(n);
  // Pads only one-digit counts: 7 gives "07", while 123 stays "123".
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

std::string fileNamePart(std::string_view name) {
  std::string part(name);
  for (char& c : part) {
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!kept) c = '_';
  }
  return part;
}

std::string messageNumber(double value) {
  if (!std::isfinite(value)) return shortestText(value);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    const std::size_t n = detail::utf8SequenceLength(text);
    // A length of 0 still advances one byte, so each invalid byte is counted and the loop ends.
    text.remove_prefix(n == 0 ? 1 : n);
    ++count;
  }
  return count;
}

std::string printable(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  while (!text.empty()) {
    // The limit counts shown characters, not bytes, and an escaped byte counts as one; with limit
    // 3, "abcd" gives "abc...".
    if (shown == limit) {
      out += "...";
      break;
    }
    const std::size_t n = detail::utf8SequenceLength(text);
    const auto c = static_cast<unsigned char>(text[0]);
    if (n == 0) {
      appendHex(out, c);
      text.remove_prefix(1);
    } else if (n == 1 && (c < 0x20 || c == 0x7F)) {
      if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t')
        out += "\\t";
      else
        appendHex(out, c);
      text.remove_prefix(1);
    } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {  // C1 controls
      appendHex(out, c);
      appendHex(out, static_cast<unsigned char>(text[1]));
      text.remove_prefix(2);
    } else {
      out += text.substr(0, n);
      text.remove_prefix(n);
    }
    ++shown;
  }
  return out;
}

}  // namespace plumex::tooling
