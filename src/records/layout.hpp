// RecordLayout: a record layout in the system's notation, parsed once.
//
// A layout is a parenthesised, comma-separated list of descriptors:
//   nX  'text'  r('c')  kP  Ew.d  Dw.d  Iw  A  Aw  /  r( ... )
// Layouts are program text: each lives as a function-local `static const
// RecordLayout` beside the code that writes it, so no record re-parses it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plumex::records {

enum class DescriptorKind {
  Skip,        // nX
  Literal,     // 'text' (and r('c') expanded into its text)
  Scale,       // kP
  Exponent,    // Ew.d or Dw.d
  Integer,     // Iw
  Text,        // A or Aw (width 0 for A)
  EndRecord,   // /
  GroupOpen,   // r(
  GroupClose,  // )
};

struct FieldDescriptor {
  DescriptorKind kind = DescriptorKind::Literal;
  int repeat = 1;      // GroupOpen: repeat count
  int width = 0;       // Skip: columns; Exponent/Integer/Text: field width
  int digits = 0;      // Exponent: d
  int scale = 0;       // Scale: k
  char letter = 'E';   // Exponent: 'E' or 'D'
  std::string text;    // Literal
  std::size_t match = 0;  // GroupOpen: index of its GroupClose, and back
};

struct RecordLayout {
  std::vector<FieldDescriptor> items;  // without the outer parentheses
  std::size_t reversionIndex = 0;      // where a write continues after the last ')'
};

// Parses a layout; a malformed one throws std::invalid_argument (layouts are
// program text, so this is a programming error, never a user's).
RecordLayout parseLayout(std::string_view notation);

}  // namespace plumex::records
