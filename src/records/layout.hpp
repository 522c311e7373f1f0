// RecordLayout: a record layout in the system's notation, parsed once.
//
// A layout is a parenthesised, comma-separated list of descriptors:
//   nX  'text'  r('c')  kP  Ew.d  Dw.d  Iw  A  Aw  /  r( ... )
// n, r and w are at least 1, d at least 0, k may be negative (-1P). A quote
// inside a literal is written twice ('it''s'). Blanks outside literals are
// ignored. A group holding one literal, r('c'), becomes one literal of r copies.
// Layouts are program text: each lives as a function-local `static const
// RecordLayout` beside the code that writes it, so no record re-parses it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plumex::records {

// Deepest nesting of groups inside the outer parentheses.
constexpr int MAXGROUPDEPTH = 8;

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
  int repeat = 1;         // GroupOpen: repeat count
  int width = 0;          // Skip: columns; Exponent/Integer/Text: field width
  int digits = 0;         // Exponent: d
  int scale = 0;          // Scale: k
  char letter = 'E';      // Exponent: 'E' or 'D'
  std::string text;       // Literal
  std::size_t match = 0;  // GroupOpen: index of its GroupClose, and back
};

struct RecordLayout {
  std::vector<FieldDescriptor> items;  // without the outer parentheses
  // Where a write continues after the last ')' while values remain: the last
  // group opened at the outermost level (its GroupOpen, so the group runs its
  // full repeat count again), else 0, the start of the layout.
  std::size_t reversionIndex = 0;
};

// Parses a layout; a malformed one throws std::invalid_argument (layouts are
// program text, so this is a programming error, never a user's).
RecordLayout parseLayout(std::string_view notation);

}  // namespace plumex::records
