// UTF-8, once for the library and the command: what a valid sequence is, the
// Latin-1 reading of text that is not UTF-8, and a code point written out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plumex::detail {

/// The length of the valid UTF-8 sequence at the start of `text` (1 to 4), 0
/// when it does not start with one (a stray continuation byte, an overlong
/// form, a surrogate, a code beyond U+10FFFF, a sequence cut short).
std::size_t utf8SequenceLength(std::string_view text);

/// Whether the whole of `text` is valid UTF-8.
bool isUtf8(std::string_view text);

/// `bytes` as UTF-8: unchanged when they are UTF-8, else read as Latin-1 (the
/// single-byte encoding in which every byte is a character).
std::string utf8Text(std::string_view bytes);

/// Appends code point `code` as UTF-8; a surrogate, which no UTF-8 text
/// holds, becomes U+FFFD.
void appendUtf8(std::string& out, char32_t code);

}  // namespace plumex::detail
