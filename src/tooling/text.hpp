// Text the command shows or writes: numbers as text, text from old files made
// valid UTF-8, and values echoed into messages made safe to print.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "api/utf8.hpp"

namespace plumex::tooling {

/// The shortest text that reads back as the same double ("30", "0.005",
/// "1e-07", "-2.5"); "nan", "inf" and "-inf" for the values that are not finite.
std::string shortestText(double value);

/// A number for a message, six significant digits at most ("1.79769e+308",
/// "0.004", "250"): a range or a value a user reads, never 309 digits.
std::string messageNumber(double value);

/// UTF-8 as the library reads it (api/utf8.hpp): isUtf8 (no overlong forms, no
/// surrogates), utf8Text (Latin-1, the code page of older input files, when the
/// bytes are not UTF-8), appendUtf8 (a code point written out).
using detail::appendUtf8;
using detail::isUtf8;
using detail::utf8Text;

/// The characters (code points) of UTF-8 text; a byte that starts none counts as one.
std::size_t characterCount(std::string_view text);

/// A value from a file or the command line, made safe to put into a one-line
/// message or a terminal: control characters as \n, \r, \t or \xHH, bytes
/// that are not UTF-8 as \xHH, and text beyond `limit` characters cut with "...".
std::string printable(std::string_view text, std::size_t limit = 80);

}  // namespace plumex::tooling
