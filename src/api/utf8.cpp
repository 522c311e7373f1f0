/*
 * Checks and writes UTF-8. utf8SequenceLength decodes one sequence at the front of the text and
 * returns 0 for any malformed one, and isUtf8 walks the whole text with it. utf8Text keeps valid
 * text unchanged; otherwise it passes each byte to appendUtf8 as the code point of the same value,
 * so the result is always valid UTF-8.
 */
#include "api/utf8.hpp"

namespace plumex::detail {

std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  char32_t code = 0, least = 0;
  if ((lead & 0xE0) == 0xC0)
    n = 2, code = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    n = 3, code = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    n = 4, code = lead & 0x07, least = 0x10000;
  else
    return 0;
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms decode below `least`: C0 80 gives n = 2 and code 0, which is less than 0x80, so
  // it is rejected.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = utf8SequenceLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string utf8Text(std::string_view bytes) {
  if (isUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  // Each byte becomes one or two bytes (0xE9 gives C3 A9), which is why twice the size is
  // reserved.
  for (const char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

void appendUtf8(std::string& out, char32_t code) {
  if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace plumex::detail
