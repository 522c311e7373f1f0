// Pure field renderers: they know nothing of layouts and append to `out`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plumex::records {

// Ew.d / Dw.d with scale factor k. The scaled magnitude is formed in extended
// precision, rounded to double, 0.5 added and the sum truncated (half away from
// zero). A value that does not fit, or is not finite, gives w asterisks.
void renderExponentField(double value, int width, int digits, int scale, char letter,
                         std::string& out);
void renderIntegerField(std::int32_t value, int width, std::string& out);
// Aw (width > 0) or A (width 0: the text's full length).
void renderTextField(std::string_view text, int width, std::string& out);

}  // namespace plumex::records
