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

/// The shortest text that reads back as the same float32 ("0.1" for the float
/// nearest 0.1, where the double of that float needs seventeen digits).
std::string shortestFloatText(float value);

/// A count as at least two digits, the NN of file names: "01" .. "10", "123".
std::string twoDigits(std::size_t n);

/// A name (a species, a well) as a part of a file name: every character other
/// than ASCII letters, digits, '-' and '.' becomes '_' (a byte of UTF-8 each),
/// so "cis-DCE" stays and "vinyl chloride" gives "vinyl_chloride". The
/// products write a species' files under the stem STEM_PART.
std::string fileNamePart(std::string_view name);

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
