// TextInput and the two readers: fixed-width text fields and free-form values.
//
// A record ends at CR LF, at a lone LF or at a lone CR. A file's data end at its
// last byte or at its first byte 26.
// Every read call starts on the record after the last one the previous call
// touched, and skips the rest of the record it ends in.
//
// The character reader under both readers: inside a record each byte is
// delivered as it is; a line end (CR LF, LF or CR) ends the record, the LF after
// a CR being taken only when the next record begins, so that the console never
// waits for it; the end of the data inside a record ends that record, and only
// the next attempt to begin a record meets the end of the data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace plumex::records {

enum class IoFailureKind;

class TextInput {
 public:
  // Opens an existing file; a missing file ends the run (input/output failure).
  static TextInput openFile(std::string name);
  // Standard input (no byte-26 rule). Bytes are taken one at a time, so nothing
  // beyond the line being read is consumed from the console.
  static TextInput console();
  // In-memory data for tests; `isFile` selects the byte-26 rule.
  static TextInput fromBytes(std::string bytes, std::string name = "memory", bool isFile = true);

  void close();
  const std::string& name() const;
  std::int64_t recordNumber() const;  // record of the last character taken, from 1

  // What the character reader delivers besides bytes 0..255.
  static constexpr int RECORDEND = -1;

 private:
  friend std::string readTextField(TextInput& in, int width);
  friend class FreeFormRead;

  // Begins the next record, skipping what is left of the current one; when the
  // data have ended, the run ends with *end of file*.
  void beginRecord();
  // The current character (RECORDEND once the record has ended), not consumed.
  int peek();
  // Consumes the current character; does nothing at the end of the record.
  void advance();
  // Ends the run with an input/output failure of `kind` in the current record.
  [[noreturn]] void fail(IoFailureKind kind) const;

  // Byte level: -1 at the end of the data.
  int peekByte();
  void takeByte();

  std::string name_;
  std::string data_;  // whole file (up to its first byte 26) or test bytes
  std::size_t pos_ = 0;
  bool console_ = false;
  int consoleSlot_ = -2;  // console lookahead byte: -2 none taken, -1 end of data
  bool open_ = true;
  bool inRecord_ = false;     // a record has begun and its end not yet passed
  bool recordEnded_ = false;  // the end-of-record mark
  bool dropNext_ = false;     // a carriage return ended the record: drop a LF after it
  std::int64_t record_ = 0;
};

// One read call with one text item of `width` characters: the start of the next
// record exactly as it is, ended early by its line end and filled with blanks; the rest of the record is skipped.
std::string readTextField(TextInput& in, int width);

// One destination of a free-form read: a real or a 32-bit integer. A null value
// leaves the destination as it was.
using FreeFormItem = std::variant<double*, std::int32_t*>;

// One free-form read call whose items are given one at a time, for lists whose
// length comes from the file: only values actually read are stored by the caller.
class FreeFormRead {
 public:
  explicit FreeFormRead(TextInput& in);  // begins the call
  void item(FreeFormItem destination);   // fills the next item
  // Consumes `count` further real items whose values are not kept (entries beyond
  // a list's capacity); items covered by a repeat count or a slash cost nothing.
  void skipReals(std::int64_t count);
  void finish();  // skips the rest of the record

 private:
  // Reads the next value into `value`; false for a null value. Sets the repeat
  // state when the value carries a repeat count.
  bool readValue(double& value);
  void skipWhite();
  void store(FreeFormItem destination, double value) const;

  TextInput& in_;
  bool callStart_ = true;        // as if a comma had just been read
  bool slash_ = false;           // a slash ended the call: every item left is null
  std::int64_t repeatLeft_ = 0;  // items still covered by the last repeat count
  bool repeatNull_ = false;
  double repeatValue_ = 0;
};

// One read call that fills `items` in order.
void readFreeForm(TextInput& in, std::span<const FreeFormItem> items);

}  // namespace plumex::records
