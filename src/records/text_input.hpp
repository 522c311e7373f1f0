// TextInput and the two readers: fixed-width text fields and free-form values.
//
// A record ends at a carriage return (the byte after it is its line feed and is
// dropped unseen). A file's data end at its last byte or at its first byte 26.
// Every read call starts on the record after the last one the previous call
// touched, and skips the rest of the record it ends in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace plumex::records {

class TextInput {
 public:
  // Opens an existing file; a missing file ends the run (input/output failure).
  static TextInput openFile(std::string name);
  // Standard input (no byte-26 rule).
  static TextInput console();
  // In-memory data for tests; `isFile` selects the byte-26 rule.
  static TextInput fromBytes(std::string bytes, std::string name = "memory", bool isFile = true);

  void close();
  const std::string& name() const;
  std::int64_t recordNumber() const;  // record of the last character taken, from 1

  // ... private state chosen by the implementation ...
};

// One read call with one text item of `width` characters.
std::string readTextField(TextInput& in, int width);

// One destination of a free-form read: a real or a 32-bit integer. A null value
// leaves the destination as it was.
using FreeFormItem = std::variant<double*, std::int32_t*>;

// One free-form read call whose items are given one at a time, for lists whose
// length comes from the file: only values actually read are stored by the caller.
class FreeFormRead {
 public:
  explicit FreeFormRead(TextInput& in);   // begins the call
  void item(FreeFormItem destination);    // fills the next item
  // Consumes `count` further real items whose values are not kept (entries beyond
  // a list's capacity); items covered by a repeat count or a slash cost nothing.
  void skipReals(std::int64_t count);
  void finish();                           // skips the rest of the record
  // ... private state chosen by the implementation ...
};

// One read call that fills `items` in order.
void readFreeForm(TextInput& in, std::span<const FreeFormItem> items);

}  // namespace plumex::records
