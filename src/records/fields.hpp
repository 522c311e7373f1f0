// Pure field renderers: they know nothing of layouts and append to `out`, so a
// caller that reuses its string never allocates per field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace plumex::records {

// Largest d of an exponent field: n <= d + 1 significant digits must fit the
// 64-bit integer that carries them.
constexpr int MAXDIGITS = 18;

// Ew.d / Dw.d with scale factor k (letter 'E' or 'D'). The magnitude is scaled
// to n significant digits in extended precision, rounded to double, 0.5 added
// and the sum truncated (half away from zero on the scaled value). Exponents of
// 100 to 999 are shown as sign and three digits, without the letter. A value
// that does not fit, a k outside -d < k <= d + 1, or a value that is not finite
// gives w asterisks. A d above MAXDIGITS throws std::invalid_argument.
void renderExponentField(double value, int width, int digits, int scale, char letter, std::string& out);
// The same field written over exactly `width` characters at `field`.
//
// Both keep the fields they rendered lately in a small table of their thread's
// own, looked up by value and descriptor, since a run writes the same grid
// coordinates in hundreds of thousands of records.
void renderExponentFieldAt(double value, int width, int digits, int scale, char letter, char* field);

// Copies a rendered field of `width` characters. Fields of 8 to 16 characters
// (E12.3 and its kin) move as two 8-byte words, without a call.
inline void copyField(char* to, const char* from, std::size_t width) {
  if (width >= 8 && width <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + width - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + width - 8, &tail, 8);
  } else {
    std::memcpy(to, from, width);
  }
}
// Iw: right-justified decimal digits, '-' for a negative value; w asterisks when
// the value needs more than w columns.
void renderIntegerField(std::int32_t value, int width, std::string& out);
// Aw (width > 0): the leftmost w characters, or the text after w - length
// blanks; A (width 0): the text's full length.
void renderTextField(std::string_view text, int width, std::string& out);

}  // namespace plumex::records
