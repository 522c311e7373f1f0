// TextOutput and the text writer.
//
// A TextOutput is a text file (each record is its characters followed by CR LF;
// the first character is data) or the console, a carriage-control device: the
// first character of each console record is not shown but decides how the line
// advances (blank: new line; '+': back to column 1; '0': one empty line first;
// '1': new page; '2'..'9': n+1 line ends; '&': continue the line; any other:
// new line, character dropped). A console record's own line end stays pending
// until the next record begins; closing the console writes a final CR LF.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "records/layout.hpp"
#include "records/output_file.hpp"

namespace plumex::records {

// One value for a data field: a real for E/D, an integer for I, a text for A.
using FieldValue = std::variant<double, std::int32_t, std::string_view>;

class TextOutput {
 public:
  static TextOutput openFile(std::string name);   // job file, opening rules
  static TextOutput console();                     // standard output
  static TextOutput memoryFile(std::string name = "memory");     // tests
  static TextOutput memoryConsole();                             // tests

  // Writes one complete record: a file record gets CR LF after it; a console
  // record has its first character taken as carriage control.
  void writeRecord(std::string_view record);
  // Flushes and closes; the console writes its final CR LF first.
  void close();
  void flush();

  bool isConsole() const { return console_; }
  bool isOpen() const { return file_.isOpen(); }
  bool lineEndPending() const { return pending_; }
  // Writes the pending console line end, if any (stop with a message).
  void endPendingLine();
  // Writes raw bytes to the console (stop message, error report).
  void writeRaw(std::string_view bytes);

  const std::string& name() const { return file_.name(); }
  std::int64_t records() const { return file_.records(); }
  const std::string& contents() const { return file_.contents(); }  // memory only

 private:
  TextOutput(OutputFile file, bool console) : file_(std::move(file)), console_(console) {}
  OutputFile file_;
  bool console_ = false;
  bool pending_ = false;
  std::string scratch_;
};

// One write call: renders the values through the layout into records of `out`.
void writeRecords(TextOutput& out, const RecordLayout& layout, std::span<const FieldValue> values);
inline void writeRecords(TextOutput& out, const RecordLayout& layout,
                         std::initializer_list<FieldValue> values = {}) {
  writeRecords(out, layout, std::span<const FieldValue>(values.begin(), values.size()));
}

// Renders the values into a text of exactly `length` characters (blank-filled);
// a record longer than `length` ends the run with an input/output failure.
std::string writeText(const RecordLayout& layout, std::span<const FieldValue> values, std::size_t length);

// One free-form console write: a new line holding `text` unchanged, or only the new line.
void writeFreeForm(TextOutput& console, std::optional<std::string_view> text = std::nullopt);

}  // namespace plumex::records
