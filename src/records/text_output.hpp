// TextOutput and the text writer.
//
// A TextOutput is a text file (each record is its characters followed by CR LF;
// the first character is data) or the console, a carriage-control device: the
// first character of each console record is not shown but decides how the line
// advances:
//   ' '         CR LF             new line
//   '+'         CR                back to column 1, the line is overwritten
//   '0'         CR LF CR LF       one empty line first
//   '1'         CR LF FF          new page (form feed, byte 12)
//   '2'..'9'    n+1 x CR LF       n empty lines first
//   '&'         nothing           the record continues the current line
//   other       CR LF             new line; the character is dropped
// A console record that writes no character at all is an empty line (CR LF).
// A console record's own line end stays pending until the next record begins;
// closing the console writes a final CR LF. The console is flushed after every
// record, so each is visible as soon as it ends.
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

class TextOutput;
void writeRecords(TextOutput& out, const RecordLayout& layout, std::span<const FieldValue> values);

class TextOutput {
 public:
  static TextOutput openFile(std::string name);   // job file, opening rules
  static TextOutput console();                     // standard output
  static TextOutput memoryFile(std::string name = "memory");     // tests
  static TextOutput memoryConsole();                             // tests

  // Writes one complete record: a file record gets CR LF after it; a console
  // record has its first character taken as carriage control.
  void writeRecord(std::string_view record);
  // Flushes and closes; the console writes its final CR LF first. A second
  // close does nothing. After the console's close only writeRaw may follow
  // (the input/output error report comes after it).
  void close();
  void flush();

  bool isConsole() const { return console_; }
  bool isOpen() const { return console_ ? !closed_ : file_.isOpen(); }
  bool lineEndPending() const { return pending_; }
  // Writes the pending console line end, if any (stop with a message).
  void endPendingLine();
  // Writes raw bytes to the console and flushes (stop message, error report).
  void writeRaw(std::string_view bytes);

  const std::string& name() const { return file_.name(); }
  std::int64_t records() const { return file_.records(); }
  const std::string& contents() const { return file_.contents(); }  // memory only

 private:
  friend void writeRecords(TextOutput& out, const RecordLayout& layout,
                           std::span<const FieldValue> values);
  TextOutput(OutputFile file, bool console) : file_(std::move(file)), console_(console) {}
  void writeConsoleRecord(std::string_view record);

  OutputFile file_;
  bool console_ = false;
  bool pending_ = false;
  bool closed_ = false;   // console only: the stdout stream itself stays usable
  std::string scratch_;   // the record in progress of writeRecords, reused
};

// One write call: renders the values through the layout into records of `out`.
// A value whose type does not suit its descriptor, or values left over by a
// layout that consumes none, throw std::invalid_argument (programming errors).
inline void writeRecords(TextOutput& out, const RecordLayout& layout,
                         std::initializer_list<FieldValue> values = {}) {
  writeRecords(out, layout, std::span<const FieldValue>(values.begin(), values.size()));
}

// Renders the values into a text of exactly `length` characters (blank-filled);
// a record longer than `length`, or a second record, ends the run with an
// input/output failure (TextTooLong).
std::string writeText(const RecordLayout& layout, std::span<const FieldValue> values, std::size_t length);
inline std::string writeText(const RecordLayout& layout, std::initializer_list<FieldValue> values,
                             std::size_t length) {
  return writeText(layout, std::span<const FieldValue>(values.begin(), values.size()), length);
}

// One free-form console write: a new line holding `text` unchanged, or only the new line.
void writeFreeForm(TextOutput& console, std::optional<std::string_view> text = std::nullopt);

}  // namespace plumex::records
